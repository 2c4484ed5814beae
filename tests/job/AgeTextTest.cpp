/*
 * Ages are worked out from two date texts, and these tests fix both the arithmetic and which texts
 * count as dates. The first two groups call the age and date functions directly with tables of
 * cases. The last test goes through a whole job, which computes the age when it is constructed and
 * puts it in its own copy of the host's record. A date that can't be read leads to an empty age,
 * not to an error.
 */
#include <gtest/gtest.h>

#include "job/TQelPrtDllClass.h"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"
#include "text/DateTime.h"

namespace qelprt {
namespace {

const std::string kSui = "\xCB\xEA";  // 岁

// The two dates are passed on as the host would write them; an empty expected text means no age
// can be given.
struct AgeCase {
    const char* exam;
    const char* birthday;
    std::string expected;
};

class AgeText : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeText, CountsWholeYearsOfThreeHundredSixtyFiveAndAQuarterDays) {
    EXPECT_EQ(MakeAgeText(GetParam().exam, GetParam().birthday), GetParam().expected);
}

// The span is divided by 365.25 and cut to whole years, whichever date comes first. From
// 2020-01-01 to 2022-07-01 is 366 + 365 + 181 = 912 days, or 2.49 years, shown as 2. At 06:00 on
// 2021-03-01 exactly 365.25 days have passed, so the age becomes 1. A missing, day-first or
// impossible date gives an empty text.
INSTANTIATE_TEST_SUITE_P(Dates, AgeText,
                         ::testing::Values(
                             // 365 days, no 29 February between: under one year.
                             AgeCase{"2021-03-01", "2020-03-01", "< 1 " + kSui},
                             // 366 days across 29 February 2020.
                             AgeCase{"2020-03-01", "2019-03-01", "1 " + kSui},
                             // A birthday after the examination counts the same.
                             AgeCase{"2020-01-01", "2022-07-01", "2 " + kSui},
                             AgeCase{"2022-07-01", "2020-01-01", "2 " + kSui},
                             // The time of day counts: one second short of 365.25 days.
                             AgeCase{"2021-03-01 05:59:59", "2020-03-01", "< 1 " + kSui},
                             AgeCase{"2021-03-01 06:00", "2020-03-01", "1 " + kSui},
                             AgeCase{"2026-12-22 09:30:00", "1950/06/15", "76 " + kSui},
                             AgeCase{"2026.12.22", "1950.6.5", "76 " + kSui},
                             AgeCase{"2026-12-22", "", ""}, AgeCase{"", "1950-06-15", ""},
                             AgeCase{"2026-12-22", "15/06/1950", ""},
                             AgeCase{"2026-12-22", "1950-02-30", ""}));

struct DateCase {
    const char* text;
    bool readable;
};

class DateTimeText : public ::testing::TestWithParam<DateCase> {};

TEST_P(DateTimeText, IsReadOnlyInTheHostsForms) {
    EXPECT_EQ(ParseDateTime(GetParam().text).has_value(), GetParam().readable) << GetParam().text;
}

// Both date separators must be the same, the year needs four digits, and a time needs at least
// hours and minutes. Real calendar days are required: 2000 is a leap year because 400 divides it,
// 1900 is not, so only the first has a 29 February. Spaces around the whole text are allowed.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeText,
    ::testing::Values(DateCase{"2020-01-05", true}, DateCase{"2020/1/5", true},
                      DateCase{"2020.01.05", true}, DateCase{"2020-01-05 8:05", true},
                      DateCase{"2020-01-05 08:05:30", true}, DateCase{" 2020-01-05 ", true},
                      DateCase{"2000-02-29", true}, DateCase{"1900-02-29", false},
                      DateCase{"2020-01/05", false}, DateCase{"2020-13-01", false},
                      DateCase{"2020-00-10", false}, DateCase{"2020-01-32", false},
                      DateCase{"20-01-05", false}, DateCase{"2020-01-05T08:05", false},
                      DateCase{"2020-01-05 24:00", false}, DateCase{"2020-01-05 08:60", false},
                      DateCase{"2020-01-05 08", false}, DateCase{"2020-01-05 08:05:", false},
                      DateCase{"2020-01-05x", false}, DateCase{"", false},
                      DateCase{"0000-01-01", false}));

TEST(AgeTextOfTheJob, ReplacesWhateverTheHostPutInAge) {
    // A folder that doesn't exist keeps a settings file on the test machine from changing the
    // result.
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    test::HostRecords records;
    records.info.AGE = records.Utf8("45 岁");
    records.info.EXAM_TIME = records.Bytes("2026-12-22 10:00");
    test::CallLog log;
    {
        // The host's text says 45, but these dates are almost 27 years apart, so 26 can only come
        // from the calculation.
        records.info.BIRTHDAY = records.Bytes("2000-01-01");
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        EXPECT_EQ(std::string(job.Info.AGE), "26 " + kSui);
    }
    {
        // Without a birthday the host's own age is dropped too: the job ends up with a null AGE
        // and not with the old 45.
        records.info.BIRTHDAY = nullptr;
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        EXPECT_EQ(job.Info.AGE, nullptr);
    }
}

}  // namespace
}  // namespace qelprt
