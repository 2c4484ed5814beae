/*
 * Turns exam time and birthday into the printed age; if either does not parse, the text stays
 * empty, and RunJob takes that as the sign to use the request's AgeYears.
 */
#include <string>

#include "job/TQelPrtDllClass.h"
#include "text/DateTime.h"
#include "text/GbkLiterals.h"

namespace qelprt {

std::string MakeAgeText(std::string_view examTime, std::string_view birthday) {
    auto exam = ParseDateTime(examTime);
    auto birth = ParseDateTime(birthday);
    if (!exam || !birth) return {};
    return AgeTextOfYears(WholeYearsBetween(*exam, *birth));
}

std::string AgeTextOfYears(std::int32_t years) {
    if (years == 0) return std::string(gbk::kUnderOneYear);
    return std::to_string(years) + std::string(gbk::kYearsSuffix);
}

}  // namespace qelprt
