/* The host's ECG data object as the report library reads it.
 *
 * Offsets in the comments are those of the 32-bit host ABI, where every reference is 4 bytes; on
 * 64-bit targets the same declarations give the natural layout with 8-byte references. Words named
 * ReservedNNN are never read. Strings are host strings (qelprt/hoststring.h): GBK, null for empty.
 *
 * TObjectList and TStrings are the host's list classes reduced to count and items; hosts make them
 * with the functions of qelprt/hostrt.h. AvgBeats is a dynamic array: a reference to the first
 * entry with the entry count in the 32-bit word before it (QelArrayNew).
 *
 * What the library reads
 *
 * Leads is a plain reference: QelPrintTask and QelPrintTaskEx cannot know how many entries it
 * has, and read these (entry k is lead index k; both fields of an entry are read):
 *   before the first page       entries 0..11, to check StartTime (below)
 *   format 0, 4                 entries 0..11
 *   format 1 (six by two)       entries 0..11, and RhythmLead when it is 0..11 or 13..17
 *   format 2 (three rhythms)    entries 0..11
 *   format 3 (one rhythm)       entries 0..11, and RhythmLead when it is 0..17 (12 is V3R here)
 *   format 5 (average beats)    none
 * A RhythmLead outside 0..17 reads nothing and draws no rhythm strip. QelPrintTaskOpt
 * takes the number of entries (QelPrintOptions.LeadCount) and reads no entry at or past it.
 * A missing lead, that is no Leads at all, an entry with null Samples, or an index at or past
 * LeadCount, is drawn as its name without a trace and without a calibration pulse; the pulse at
 * the head of a row of several leads is drawn where the row holds one of them. Strips and
 * pulses are cut to the page's wave area and the 6 mm of pulses left of it.
 *
 * Samples of a strip: a strip of `duration` seconds starting `offset` seconds into the page
 * reads from sample nearest((StartTime + offset) x SampleRate) (halves to even) for
 * nearest(SampleRate x duration) samples:
 *   format 0                    every lead 0 .. 7.6 s
 *   formats 1, 2, 3             strips within 0 .. 10 s (columns of 5 s or 2.5 s, rhythm 10 s)
 *   format 4                    every lead 0 .. 10 s
 * so no page reads more than the samples of the 10 s after StartTime, that is from sample
 * nearest(StartTime x SampleRate) up to, not including, nearest((StartTime + 10) x
 * SampleRate). Where an entry's Length is set (> 0), no sample at or past Length / 2 is read:
 * the trace stops where the samples stop, and a strip that begins at or past them has no trace.
 * Where Length is 0 the host promises the whole window; a negative Length holds no samples.
 *
 * Values no page can be drawn from end the report with QELPRT_E_DATA naming the field, before
 * anything is drawn or written: a PageList that holds none of the digits 0..5 (other characters
 * are ignored), an empty PageList with a PrintFormat outside 0..5, a SampleRate or UnitsPerMv
 * of 0 or below, and, where a page of formats 0..4 is printed, a Gain of 0 or below. Any Gain
 * above 0 is drawn at that many mm/mV (15 as below).
 *
 * StartTime must be finite, not negative, and, with a SampleRate above 0, before the end of
 * the standard leads' samples: nearest(StartTime x SampleRate) below Length / 2 of at least
 * one of the entries 0..11 that has Samples, where a Length of 0 counts as 2^30 - 1 samples
 * (so does a record without any such entry). Otherwise the report ends with QELPRT_E_DATA
 * naming the value, before anything is drawn or written.
 *
 * AvgBeats: entries 0 .. min(count, 18) - 1; of entry k, the first Length / 2 samples (none
 * when Length / 2 <= 0 or Samples is null: the box and name are drawn without a beat or marks),
 * cut to the beat's box. The marks POn .. TOff are positions only: no sample is read at them.
 * The average beats and their marks are at SampleRate, the rate of the lead buffers: the
 * average-beat page draws a beat and places each mark at (samples / SampleRate) s. The headers,
 * however, print the P width as (POff - POn) x 2 ms, counting a sample as 2 ms: it is right
 * only at 500 samples a second, so a host at another rate resamples the beats (and gives the
 * marks) at 500 Hz, with SampleRate 500 for the lead buffers too.
 * MeasureTables: Count entries of Items; of each table Title, Columns (Count strings) and Rows
 * (Count entries, each a TStrings of Count strings). Null lists, null Items and null entries
 * are skipped. */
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
    int32_t Length;         /* 4: in bytes, so Length / 2 samples; 0: not stated (lead buffers) */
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
    float StartTime;     /*  16: seconds from the buffers' start to the first printed sample, >= 0 */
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
    QelString SV1;         /*  80: decimal number text, mV; empty: none, SV1+RV5 left empty */
    QelString RV5;         /*  84: decimal number text, mV; empty: none, SV1+RV5 left empty */
    QelString Reserved088;
    int32_t POn;    /*  92: marks, samples from the first sample of an average beat */
    int32_t POff;   /*  96: P width printed (POff - POn) x 2 ms, right at 500 Hz; both 0: none */
    int32_t QRSOn;  /* 100 */
    int32_t QRSOff; /* 104 */
    int32_t Reserved108;
    int32_t TOff; /* 112 */
    int32_t Reserved116[11];
    const TLeadBuffer* Leads;    /* 160: entry k for lead index k; see above for how many */
    const TLeadBuffer* AvgBeats; /* 164: dynamic array, entry k for lead index k; null: none */
    TObjectList* MeasureTables;  /* 168: TObjectList of TMeasureTable */
} TEcgRecord;

#endif
