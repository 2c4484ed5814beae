/*
 * Turns the examination and birth dates into the age printed on the report, or into a warning that
 * says why none is printed. MakeAge reads both texts, gathers the objections that Unread words for
 * them, and passes the whole years to AgeTextOfYears. The job's constructor uses both halves of
 * the result, while MakeAgeText keeps the text alone.
 */
#include <string>

#include "canvas/Gbk.h"
#include "job/TQelPrtDllClass.h"
#include "text/DateTime.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

std::string Quoted(std::string_view gbk) { return "\"" + GbkToUtf8(gbk) + "\""; }

// Why a date given gives no age; empty for a date that was read.
std::string Unread(std::string_view field, std::string_view gbk, DateReading reading) {
    const std::string head = std::string(field) + " " + Quoted(gbk);
    switch (reading) {
        case DateReading::Unreadable:
            return head +
                   " is not a date in a form the library reads (1979-05-01, 19790501, "
                   "01.05.1979, 1979年5月1日, each with or without a time)";
        case DateReading::NoSuchDay:
            return head + " is no day of the calendar";
        case DateReading::Ambiguous:
            return head +
                   " may be read day first or month first; give the year first "
                   "(1979-05-01)";
        // A date that was read ends here, and MakeAge takes the empty text as no objection.
        default:
            return {};
    }
}

}  // namespace

AgeOfDates MakeAge(std::string_view examTime, std::string_view birthday) {
    const DateTimeText exam = ReadDateTime(examTime);
    const DateTimeText birth = ReadDateTime(birthday);
    // Tested first, so a record without a birthday gives neither age nor warning, whatever
    // EXAM_TIME holds.
    if (birth.reading == DateReading::Empty) return {};
    if (exam.reading == DateReading::Empty)
        return {{}, "EXAM_TIME is empty: no age printed from BIRTHDAY " + Quoted(birthday)};
    std::string why = Unread("BIRTHDAY", birthday, birth.reading);
    const std::string examWhy = Unread("EXAM_TIME", examTime, exam.reading);
    // Two bad dates share one warning, joined by "; " only when the birthday has already added its
    // part.
    if (!examWhy.empty()) why += (why.empty() ? "" : "; ") + examWhy;
    if (!why.empty()) return {{}, why + ": no age printed"};
    AgeOfDates age{AgeTextOfYears(WholeYearsBetween(exam.days, birth.days)), {}};
    // Here alone text and warning are both set: the age stays and the warning explains it.
    if (birth.days > exam.days)
        age.warning = "BIRTHDAY " + Quoted(birthday) + " lies after EXAM_TIME " + Quoted(examTime) +
                      ": the age printed counts the years between them";
    return age;
}

std::string MakeAgeText(std::string_view examTime, std::string_view birthday) {
    return MakeAge(examTime, birthday).text;
}

std::string AgeTextOfYears(std::int32_t years) {
    if (years == 0) return std::string(gbk::kUnderOneYear);
    return std::to_string(years) + std::string(gbk::kYearsSuffix);
}

}  // namespace qelprt
