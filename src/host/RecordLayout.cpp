// The host records are shared with the host by layout. At 32 bits the offsets are fixed to the
// byte; at 64 bits the same declarations give the natural layout, checked by the tests.
#include <cstddef>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

#if UINTPTR_MAX == 0xFFFFFFFFu
// The field's name is the assertion message, so a failed build names the field that moved.
#define QEL_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #field)

// 59 slots of 4 bytes: 56 texts plus PRINT_MODEL, OUTPUT_MODE and Unused228.
static_assert(sizeof(TestInfo) == 236);
QEL_AT(TestInfo, INHOSPITAL_ID, 0);
QEL_AT(TestInfo, TREAD_ID, 4);
QEL_AT(TestInfo, HIS_PATIENT_ID, 8);
QEL_AT(TestInfo, PATIENT_NAME, 12);
// The step from 12 to 20 is the slot of Unused016. The unused fields carry their offset in their
// name and must stay declared, or the fields after them would shift.
QEL_AT(TestInfo, BIRTHDAY, 20);
QEL_AT(TestInfo, SEX, 24);
QEL_AT(TestInfo, PICTURE_FILE, 44);
QEL_AT(TestInfo, HIS_EXAM_ID, 72);
QEL_AT(TestInfo, BED_NO, 92);
QEL_AT(TestInfo, DEPARTMENT, 108);
QEL_AT(TestInfo, EXAM_TIME, 132);
QEL_AT(TestInfo, PRINT_TIME, 144);
QEL_AT(TestInfo, SAVER, 152);
QEL_AT(TestInfo, CONFIRM_TIME, 160);
QEL_AT(TestInfo, CONFIRMER, 168);
QEL_AT(TestInfo, CLINIC_IMPRESSION, 176);
QEL_AT(TestInfo, DIAGNOSIS, 188);
QEL_AT(TestInfo, AGE, 212);
QEL_AT(TestInfo, HOSPITAL_NAME, 216);
// Three slots that are not texts, 220 to 228, lie ahead of the last text, so the texts are not one
// unbroken run.
QEL_AT(TestInfo, PRINT_MODEL, 220);
QEL_AT(TestInfo, OUTPUT_MODE, 224);
QEL_AT(TestInfo, Unused228, 228);
QEL_AT(TestInfo, BESPEAK_ID, 232);

// The size is also the step from one entry to the next wherever entries lie in an array.
static_assert(sizeof(TLeadBuffer) == 8);
QEL_AT(TLeadBuffer, Samples, 0);
QEL_AT(TLeadBuffer, Length, 4);

// No size is asserted for this type, so a change after Rows would not be caught here.
QEL_AT(TMeasureTable, Title, 4);
QEL_AT(TMeasureTable, Columns, 8);
QEL_AT(TMeasureTable, Rows, 16);

QEL_AT(TEcgRecord, PageList, 4);
QEL_AT(TEcgRecord, SampleRate, 8);
QEL_AT(TEcgRecord, StartTime, 16);
QEL_AT(TEcgRecord, PrintFormat, 20);
QEL_AT(TEcgRecord, RhythmLead, 24);
QEL_AT(TEcgRecord, Gain, 28);
QEL_AT(TEcgRecord, UnitsPerMv, 32);
QEL_AT(TEcgRecord, HeartRate, 44);
QEL_AT(TEcgRecord, PRInterval, 52);
QEL_AT(TEcgRecord, QRSDuration, 56);
QEL_AT(TEcgRecord, QT, 60);
QEL_AT(TEcgRecord, QTc, 64);
QEL_AT(TEcgRecord, PAxis, 68);
QEL_AT(TEcgRecord, QRSAxis, 72);
QEL_AT(TEcgRecord, TAxis, 76);
QEL_AT(TEcgRecord, SV1, 80);
QEL_AT(TEcgRecord, RV5, 84);
QEL_AT(TEcgRecord, POn, 92);
QEL_AT(TEcgRecord, POff, 96);
QEL_AT(TEcgRecord, QRSOn, 100);
QEL_AT(TEcgRecord, QRSOff, 104);
QEL_AT(TEcgRecord, TOff, 112);
QEL_AT(TEcgRecord, Leads, 160);
QEL_AT(TEcgRecord, AvgBeats, 164);
QEL_AT(TEcgRecord, MeasureTables, 168);
// MeasureTables at 168 fills the last 4 bytes, so even one field added at the end breaks this
// check.
static_assert(sizeof(TEcgRecord) == 172);

// These two are held to their total size alone; swapping equally sized fields inside them would
// still compile.
static_assert(sizeof(TStrings) == 8 && sizeof(TObjectList) == 8);
#endif
