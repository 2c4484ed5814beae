/*
 * Checks how an examination time and a birthday become the age text of a report, from single dates
 * up to a whole job. Tables feed ParseDateTime the forms of date it must take or refuse,
 * MakeAgeText the pairs whose age is known, and MakeAge the pairs that also call for a warning.
 * The last test builds a TQelPrtDllClass and looks at the AGE it ends up with. Age texts are
 * compared as GBK bytes, warnings as UTF-8.
 */
#include <gtest/gtest.h>

#include "job/TQelPrtDllClass.h"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"
#include "text/DateTime.h"

namespace qelprt {
namespace {

// Spelled as GBK bytes because the age text is compared byte by byte; the same character typed
// into this UTF-8 source would not match.
const std::string kSui = "\xCB\xEA";  // 岁

// The examination comes first and the birthday second, as in the arguments of MakeAgeText. An
// empty expected text means that no age can be given.
struct AgeCase {
    const char* exam;
    const char* birthday;
    std::string expected;
};

class AgeText : public ::testing::TestWithParam<AgeCase> {};

TEST_P(AgeText, CountsWholeYearsOfThreeHundredSixtyFiveAndAQuarterDays) {
    EXPECT_EQ(MakeAgeText(GetParam().exam, GetParam().birthday), GetParam().expected);
}

// A year counts as 365.25 days, or 365 days and 6 hours, and the result is rounded down. From 1
// January 2020 to 1 July 2022 is 912 days, about 2.5 years, so 2. A result below one year reads "<
// 1" and not 0, and a date that is missing or unreadable gives an empty text.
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
                             AgeCase{"2026-12-22", "1950-02-30", ""},
                             // The forms hospital systems send.
                             AgeCase{"20261222", "19790501", "47 " + kSui},
                             AgeCase{"202612220930", "19790501", "47 " + kSui},
                             AgeCase{"2026-12-22T09:30:00", "1979-05-01T00:00:00", "47 " + kSui},
                             AgeCase{"2026-12-22T09:30:00.250+08:00", "1979-05-01", "47 " + kSui},
                             AgeCase{"22.12.2026", "01.05.1979", "47 " + kSui},
                             AgeCase{"2026\xC4\xEA"
                                     "12\xD4\xC2"
                                     "22\xC8\xD5 9:30",
                                     "1979\xC4\xEA"
                                     "5\xD4\xC2"
                                     "1\xC8\xD5",
                                     "47 " + kSui}));

// Dates given that give no age say why; a birthday after the examination is printed as the
// years between them, and said too.
TEST(AgeWarning, SaysWhyTheDatesGiveNoAge) {
    struct Case {
        const char* exam;
        const char* birthday;
        std::string text;
        std::string warning;
    };
    // A row with both dates unusable expects both reasons in one warning, the birthday's first. An
    // empty birthday expects no warning, since there is nothing to work an age out from, but an
    // empty examination time next to a birthday does. Dates in the wrong order still give an age:
    // 2020 to 2049 is 29.5 years, printed as 29.
    const Case cases[] = {
        {"2026-12-22", "1961-02-30", "",
         "BIRTHDAY \"1961-02-30\" is no day of the calendar: no age printed"},
        {"2026-12-22", "01/05/1979", "",
         "BIRTHDAY \"01/05/1979\" may be read day first or month first; give the year first "
         "(1979-05-01): no age printed"},
        {"2026-12-22", "May 1979", "",
         "BIRTHDAY \"May 1979\" is not a date in a form the library reads (1979-05-01, 19790501, "
         "01.05.1979, 1979年5月1日, each with or without a time): no age printed"},
        {"soon", "19610230", "",
         "BIRTHDAY \"19610230\" is no day of the calendar; EXAM_TIME \"soon\" is not a date in "
         "a form the library reads (1979-05-01, 19790501, 01.05.1979, 1979年5月1日, each with or "
         "without a time): no age printed"},
        {"", "1979-05-01", "", "EXAM_TIME is empty: no age printed from BIRTHDAY \"1979-05-01\""},
        {"1979\xC4\xEA"
         "2\xD4\xC2"
         "30\xC8\xD5",
         "1950-01-01", "", "EXAM_TIME \"1979年2月30日\" is no day of the calendar: no age printed"},
        {"2020-01-01", "2049-07-01", "29 " + kSui,
         "BIRTHDAY \"2049-07-01\" lies after EXAM_TIME \"2020-01-01\": the age printed counts "
         "the years between them"},
        {"2020-01-01", "1979-05-01", "40 " + kSui, ""},
        {"2020-01-01", "", "", ""},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        const AgeOfDates age = MakeAge(c.exam, c.birthday);
        EXPECT_EQ(age.text, c.text) << c.exam << " / " << c.birthday;
        // Dates handed over in GBK are quoted in UTF-8 here, so this text and the age text above
        // it differ in encoding.
        EXPECT_EQ(age.warning, c.warning) << c.exam << " / " << c.birthday;
    }
}

struct DateCase {
    const char* text;
    bool readable;
};

class DateTimeText : public ::testing::TestWithParam<DateCase> {};

// Looks only at whether a date was read, not at the value that came out; the values are covered by
// the ages above.
TEST_P(DateTimeText, IsReadOnlyInTheHostsForms) {
    EXPECT_EQ(ParseDateTime(GetParam().text).has_value(), GetParam().readable) << GetParam().text;
}

// The rows come in near pairs that mark the limits. 29 February exists in 2000 but not in 1900.
// Both separators must be alike. Digits alone must number 8, 12 or 14, so 7, 9 and 10 are refused.
// A zone offset needs two digits for its hours. Day first is taken only with dots and a four-digit
// year, as slashes and hyphens leave day and month open.
INSTANTIATE_TEST_SUITE_P(
    Forms, DateTimeText,
    ::testing::Values(
        DateCase{"2020-01-05", true}, DateCase{"2020/1/5", true}, DateCase{"2020.01.05", true},
        DateCase{"2020-01-05 8:05", true}, DateCase{"2020-01-05 08:05:30", true},
        DateCase{" 2020-01-05 ", true}, DateCase{"2000-02-29", true}, DateCase{"1900-02-29", false},
        DateCase{"2020-01/05", false}, DateCase{"2020-13-01", false}, DateCase{"2020-00-10", false},
        DateCase{"2020-01-32", false}, DateCase{"20-01-05", false},
        DateCase{"2020-01-05T08:05", true}, DateCase{"2020-01-05T08:05:30Z", true},
        DateCase{"2020-01-05 08:05+0800", true}, DateCase{"2020-01-05T08:05+08", true},
        DateCase{"2020-01-05T08:05+8", false}, DateCase{"2020-01-05T08:05.", false},
        DateCase{"2020-01-05T", false}, DateCase{"20200105", true}, DateCase{"202001050805", true},
        DateCase{"20200105080530", true}, DateCase{"20200105080530.123", true},
        DateCase{"20200105+0800", true}, DateCase{"20200105 08:05", true},
        DateCase{"2020010", false}, DateCase{"202001050", false}, DateCase{"2020010508", false},
        DateCase{"20201305", false}, DateCase{"05.01.2020", true}, DateCase{"5.1.2020 08:05", true},
        DateCase{"30.02.2020", false}, DateCase{"05/01/2020", false}, DateCase{"05-01-2020", false},
        DateCase{"05.01.20", false},
        DateCase{"2020\xC4\xEA"
                 "1\xD4\xC2"
                 "5\xC8\xD5",
                 true},
        DateCase{"2020\xC4\xEA"
                 "01\xD4\xC2"
                 "05\xC8\xD5 08:05:30",
                 true},
        DateCase{"2020\xC4\xEA"
                 "1\xD4\xC2"
                 "5",
                 false},
        DateCase{"2020\xC4\xEA"
                 "1\xD4\xC2"
                 "5\xC8\xD5x",
                 false},
        DateCase{"2020-01-05 24:00", false}, DateCase{"2020-01-05 08:60", false},
        DateCase{"2020-01-05 08", false}, DateCase{"2020-01-05 08:05:", false},
        DateCase{"2020-01-05x", false}, DateCase{"", false}, DateCase{"0000-01-01", false}));

TEST(AgeTextOfTheJob, ReplacesWhateverTheHostPutInAge) {
    // Points at a folder that is not expected to exist, so that settings on the machine have no
    // part in the result.
    test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", "/nonexistent-qelprt-config");
    test::HostRecords records;
    // An age the dates do not give, so it cannot be mistaken for the right one if it is left in
    // place.
    records.info.AGE = records.Utf8("45 岁");
    records.info.EXAM_TIME = records.Bytes("2026-12-22 10:00");
    // Declared outside the two blocks so that it outlives both jobs, whose services are made from
    // it.
    test::CallLog log;
    {
        records.info.BIRTHDAY = records.Bytes("2000-01-01");
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        // From 1 January 2000 to 22 December 2026 is 26 full years. The host's 45 must be gone
        // although the dates are the only other source.
        EXPECT_EQ(std::string(job.Info.AGE), "26 " + kSui);
    }
    {
        // Without a birthday there is no age to work out, and the host's text must not stand in
        // for it: the field ends up null, not "45" and not an empty string.
        records.info.BIRTHDAY = nullptr;
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        EXPECT_EQ(job.Info.AGE, nullptr);
    }
}

}  // namespace
}  // namespace qelprt
