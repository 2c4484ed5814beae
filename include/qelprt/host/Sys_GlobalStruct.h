/* TestInfo: the patient, examination and report texts the host passes with every report.
 *
 * Layout, fixed to the byte for the 32-bit host ABI: 236 bytes, 55 string references at offsets
 * 0 to 216 in steps of 4, three Int32 at 220, 224 and 228, one more string at 232, no padding.
 * On 64-bit targets the same declaration gives the natural layout with 8-byte string references
 * (464 bytes). Strings are host strings (qelprt/hoststring.h), GBK, null for empty.
 * Fields named UnusedNNN are carried (and reference-counted) but never read. */
#ifndef QELPRT_HOST_SYS_GLOBALSTRUCT_H
#define QELPRT_HOST_SYS_GLOBALSTRUCT_H

#include <stdint.h>

#include "qelprt/hoststring.h"

typedef struct TestInfo {
    QelString INHOSPITAL_ID;  /*   0 */
    QelString TREAD_ID;       /*   4 */
    QelString HIS_PATIENT_ID; /*   8 */
    QelString PATIENT_NAME;   /*  12 */
    QelString Unused016;
    QelString BIRTHDAY; /*  20 */
    QelString SEX;      /*  24 */
    QelString Unused028;
    QelString Unused032;
    QelString Unused036;
    QelString Unused040;
    QelString PICTURE_FILE; /*  44 */
    QelString Unused048;
    QelString Unused052;
    QelString Unused056;
    QelString Unused060;
    QelString Unused064;
    QelString Unused068;
    QelString HIS_EXAM_ID; /*  72 */
    QelString Unused076;
    QelString Unused080;
    QelString Unused084;
    QelString Unused088;
    QelString BED_NO; /*  92 */
    QelString Unused096;
    QelString Unused100;
    QelString Unused104;
    QelString DEPARTMENT; /* 108 */
    QelString Unused112;
    QelString Unused116;
    QelString Unused120;
    QelString Unused124;
    QelString Unused128;
    QelString EXAM_TIME; /* 132 */
    QelString Unused136;
    QelString Unused140;
    QelString PRINT_TIME; /* 144 */
    QelString Unused148;
    QelString SAVER; /* 152 */
    QelString Unused156;
    QelString CONFIRM_TIME; /* 160 */
    QelString Unused164;
    QelString CONFIRMER; /* 168 */
    QelString Unused172;
    QelString CLINIC_IMPRESSION; /* 176 */
    QelString Unused180;
    QelString Unused184;
    QelString DIAGNOSIS; /* 188 */
    QelString Unused192;
    QelString Unused196;
    QelString Unused200;
    QelString Unused204;
    QelString Unused208;
    QelString AGE;           /* 212: replaced by the derived age text */
    QelString HOSPITAL_NAME; /* 216 */
    int32_t PRINT_MODEL;     /* 220: 0 printer, 1 PDF, 2 PNG pages, 3 SVG pages, 4 trace */
    int32_t OUTPUT_MODE;     /* 224: 0 print, 1 preview, other: neither */
    int32_t Unused228;       /* 228 */
    QelString BESPEAK_ID;    /* 232 */
} TestInfo;

#endif
