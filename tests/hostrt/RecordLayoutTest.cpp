// The host records' layouts: fixed to the byte at 32 bits, natural with 8-byte references at
// 64 bits.
#include <gtest/gtest.h>

#include <cstddef>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

namespace {

// One expected field position. The field text is used only to name the entry when a check fails.
struct Offset {
    const char* field;
    std::size_t actual;
    std::size_t at32;
    std::size_t at64;
};

// The # operator turns the arguments into text, so TestInfo and TREAD_ID give the label
// "TestInfo.TREAD_ID" beside the offset the compiler really uses.
#define QEL_FIELD(type, field, at32, at64) \
    Offset { #type "." #field, offsetof(type, field), at32, at64 }

constexpr bool k32 = sizeof(void*) == 4;

// References double in size between the two builds while 32-bit integers don't. PRINT_MODEL
// follows 55 references, at 55 * 4 = 220 or 55 * 8 = 440, but OUTPUT_MODE comes 4 bytes later in
// both.
TEST(RecordLayout, OffsetsMatchTheHostAbi) {
    const Offset offsets[] = {
        QEL_FIELD(TestInfo, INHOSPITAL_ID, 0, 0),
        QEL_FIELD(TestInfo, TREAD_ID, 4, 8),
        QEL_FIELD(TestInfo, PATIENT_NAME, 12, 24),
        QEL_FIELD(TestInfo, PICTURE_FILE, 44, 88),
        QEL_FIELD(TestInfo, EXAM_TIME, 132, 264),
        QEL_FIELD(TestInfo, DIAGNOSIS, 188, 376),
        QEL_FIELD(TestInfo, HOSPITAL_NAME, 216, 432),
        QEL_FIELD(TestInfo, PRINT_MODEL, 220, 440),
        QEL_FIELD(TestInfo, OUTPUT_MODE, 224, 444),
        QEL_FIELD(TestInfo, BESPEAK_ID, 232, 456),
        QEL_FIELD(TEcgRecord, PageList, 4, 8),
        QEL_FIELD(TEcgRecord, SampleRate, 8, 16),
        QEL_FIELD(TEcgRecord, StartTime, 16, 24),
        QEL_FIELD(TEcgRecord, UnitsPerMv, 32, 40),
        QEL_FIELD(TEcgRecord, HeartRate, 44, 56),
        QEL_FIELD(TEcgRecord, RV5, 84, 136),
        QEL_FIELD(TEcgRecord, POn, 92, 152),
        QEL_FIELD(TEcgRecord, TOff, 112, 172),
        QEL_FIELD(TEcgRecord, Leads, 160, 224),
        QEL_FIELD(TEcgRecord, AvgBeats, 164, 232),
        QEL_FIELD(TEcgRecord, MeasureTables, 168, 240),
        QEL_FIELD(TLeadBuffer, Length, 4, 8),
        QEL_FIELD(TMeasureTable, Title, 4, 8),
        QEL_FIELD(TMeasureTable, Columns, 8, 16),
        QEL_FIELD(TMeasureTable, Rows, 16, 32),
    };
    for (const Offset& o : offsets) EXPECT_EQ(o.actual, k32 ? o.at32 : o.at64) << o.field;
    // The sizes catch fields added at the end, which no offset would show: BESPEAK_ID at 232 plus
    // 4 bytes makes 236, and at 456 plus 8 makes 464. MeasureTables closes TEcgRecord the same
    // way, 168 + 4 = 172 and 240 + 8 = 248.
    EXPECT_EQ(sizeof(TestInfo), k32 ? 236u : 464u);
    EXPECT_EQ(sizeof(TEcgRecord), k32 ? 172u : 248u);
    EXPECT_EQ(sizeof(TLeadBuffer), k32 ? 8u : 16u);
}

}  // namespace
