// Dates as the host writes them: year-month-day with "-", "/" or "." between the parts,
// optionally followed by one blank and hours:minutes[:seconds].
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qelprt {

// Days since 0001-01-01 00:00, with the time of day as a fraction; nothing for text that is
// not such a date (including empty text and impossible dates such as 2023-02-29).
std::optional<double> ParseDateTime(std::string_view text);

// The absolute difference in days divided by 365.25, truncated toward zero.
std::int32_t WholeYearsBetween(double days1, double days2);

}  // namespace qelprt
