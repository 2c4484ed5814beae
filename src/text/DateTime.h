// Dates as hosts write them, in the forms that say one day only:
//   year-month-day with "-", "/" or "." between the parts      1979-05-01, 1979/5/1, 1979.05.01
//   eight digits, year, month, day, as HL7 and DICOM send them  19790501
//   day.month.year with dots                                    01.05.1979
//   the Chinese form, GBK                                       1979年5月1日
// each optionally followed by a time of day: hours:minutes[:seconds[.fraction]] after one blank
// or "T" (ISO 8601: 1979-05-01T00:00:00), or HHMM[SS[.fraction]] right after the eight digits,
// then optionally a zone ("Z", +hh, +hhmm or +hh:mm), which is read but not applied. Day and
// month with "/" or "-" before a four-digit year (01/05/1979) are refused: day-first and
// month-first hosts both write them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qelprt {

enum class DateReading {
    Date,        // read: days holds it
    Empty,       // nothing but blanks
    Unreadable,  // none of the forms above
    NoSuchDay,   // in one of the forms, but a day the calendar has not (1961-02-30)
    Ambiguous    // day and month in an order the text does not tell (01/05/1979)
};

struct DateTimeText {
    DateReading reading = DateReading::Empty;
    double days = 0;  // days since 0001-01-01 00:00, the time of day as a fraction
};

DateTimeText ReadDateTime(std::string_view text);

// Days since 0001-01-01 00:00, with the time of day as a fraction; nothing for text that is
// not such a date (including empty text and impossible dates such as 2023-02-29).
std::optional<double> ParseDateTime(std::string_view text);

// The absolute difference in days divided by 365.25, truncated toward zero.
std::int32_t WholeYearsBetween(double days1, double days2);

}  // namespace qelprt
