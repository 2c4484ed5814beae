// Dates of the age text: the input's two halves are the examination time and the birthday.
// A date that parses lies in years 1 to 9999; the age text is there exactly when both parse.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "job/TQelPrtDllClass.h"
#include "text/DateTime.h"

namespace {

using qelprt::fuzz::Check;

// Days from 0001-01-01 to 10000-01-01.
constexpr double kDaysToYear10000 = 3652059;

// Checks the range and repeatability of a date that parses, then hands the result on, so the age
// checks below can rely on both; a text that does not parse passes as nullopt.
std::optional<double> Parsed(std::string_view text) {
    const std::optional<double> days = qelprt::ParseDateTime(text);
    if (days) {
        Check(std::isfinite(*days) && *days >= 0 && *days < kDaysToYear10000,
              "a parsed date lies in years 1 to 9999");
        Check(qelprt::ParseDateTime(text) == days, "parsing is repeatable");
    }
    return days;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // An odd size gives the birthday the extra byte: 5 bytes split into 2 and 3.
    const std::string_view exam = input.substr(0, size / 2);
    const std::string_view birth = input.substr(size / 2);
    const std::optional<double> e = Parsed(exam);
    const std::optional<double> b = Parsed(birth);
    const std::string age = qelprt::MakeAgeText(exam, birth);
    Check(age.empty() == !(e && b), "an age text exactly when both texts are dates");
    const qelprt::AgeOfDates said = qelprt::MakeAge(exam, birth);
    Check(said.text == age, "the age and its warning come with the same age text");
    const bool noBirthday = qelprt::ReadDateTime(birth).reading == qelprt::DateReading::Empty;
    // No warning is due for an empty birthday, whatever the examination text, or for two dates in
    // order, equal ones included. A birthday that is not empty but does not parse must warn, and
    // so must a good one beside an unreadable examination time.
    Check(said.warning.empty() == (noBirthday || (e && b && *b <= *e)),
          "a warning exactly when a birthday gives no age or lies after the examination");
    if (e && b) {
        // The arguments go in unsorted, so a birthday after the examination must still give a
        // count that is not negative.
        const std::int32_t years = qelprt::WholeYearsBetween(*e, *b);
        Check(years >= 0 && years < 10000, "an age of whole years within the calendar");
        Check(years == qelprt::WholeYearsBetween(*b, *e), "the age does not depend on the order");
        Check(qelprt::MakeAgeText(birth, exam) == age, "swapped dates give the same age text");
    }
    return 0;
}
