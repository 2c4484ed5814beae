/* The host's ECG data object as the report library reads it.
 *
 * Offsets in the comments are those of the 32-bit host ABI, where every reference is 4 bytes; on
 * 64-bit targets the same declarations give the natural layout with 8-byte references. Words named
 * ReservedNNN are never read. Strings are host strings (qelprt/hoststring.h): GBK, null for empty.
 *
 * TObjectList and TStrings are the host's list classes reduced to count and items; hosts make them
 * with the functions of qelprt/hostrt.h. AvgBeats is a dynamic array: a reference to the first
 * entry with the entry count in the 32-bit word before it (QelArrayNew). */
#ifndef QELPRT_HOST_ECGCLASS_H
#define QELPRT_HOST_ECGCLASS_H

#include <stdint.h>

#include "qelprt/hoststring.h"

typedef struct TObjectList {
    int32_t Count;
    void** Items;
} TObjectList;

typedef struct TStrings {
    int32_t Count;
    QelString* Items;
} TStrings;

/* 8 bytes at 32 bits. */
typedef struct TLeadBuffer {
    const int16_t* Samples; /* 0: signed samples, 1/UnitsPerMv mV, positive upward */
    int32_t Length;         /* 4: in bytes; read for average beats only (Length / 2 samples) */
} TLeadBuffer;

typedef struct TMeasureTable {
    const void* Reserved000;
    QelString Title;     /*  4 */
    TStrings* Columns;   /*  8: column headings */
    int32_t Reserved012; /* 12 */
    TObjectList* Rows;   /* 16: TObjectList of TStrings, one per row */
} TMeasureTable;

typedef struct TEcgRecord {
    const void* Reserved000; /*   0: the host object's class reference */
    QelString PageList;      /*   4: format digits "0".."5"; empty: PrintFormat */
    int32_t SampleRate;      /*   8: samples per second */
    int32_t Reserved012;
    float StartTime;     /*  16: seconds from the buffers' start to the first printed sample */
    int32_t PrintFormat; /*  20 */
    int32_t RhythmLead;  /*  24: lead index 0..17; 12 means none on the six-by-two page */
    int32_t Gain;        /*  28: mm/mV, or 15: 10 mm/mV for leads 0..5, 5 mm/mV for the others */
    int32_t UnitsPerMv;  /*  32 */
    int32_t Reserved036;
    int32_t Reserved040;
    QelString HeartRate; /*  44 */
    QelString Reserved048;
    QelString PRInterval;  /*  52 */
    QelString QRSDuration; /*  56 */
    QelString QT;          /*  60 */
    QelString QTc;         /*  64 */
    QelString PAxis;       /*  68 */
    QelString QRSAxis;     /*  72 */
    QelString TAxis;       /*  76 */
    QelString SV1;         /*  80: decimal number text, mV */
    QelString RV5;         /*  84: decimal number text, mV */
    QelString Reserved088;
    int32_t POn;    /*  92: marks, samples from the first sample of an average beat */
    int32_t POff;   /*  96 */
    int32_t QRSOn;  /* 100 */
    int32_t QRSOff; /* 104 */
    int32_t Reserved108;
    int32_t TOff; /* 112 */
    int32_t Reserved116[11];
    const TLeadBuffer* Leads;    /* 160: entry k for lead index k */
    const TLeadBuffer* AvgBeats; /* 164: dynamic array, entry k for lead index k; null: none */
    TObjectList* MeasureTables;  /* 168: TObjectList of TMeasureTable */
} TEcgRecord;

#endif
