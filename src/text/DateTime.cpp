/*
 * Reads a date text with one cursor moving left to right. The length of the leading run of digits
 * picks the form: 4, 8, 12 or 14 digits begin with the year, 1 or 2 with a day or month. The form
 * readers and the clock readers share one Scanner by reference, so each goes on where the last one
 * stopped and the order of their calls is the grammar. A clock reader succeeds only at the end of
 * the text; its empty result becomes Unreadable in Day, which checks ranges and calendar before it
 * counts the days.
 */
#include "text/DateTime.h"

#include <cmath>

namespace qelprt {
namespace {

constexpr std::string_view kNian = "\xC4\xEA";  // 年
constexpr std::string_view kYue = "\xD4\xC2";   // 月
constexpr std::string_view kRi = "\xC8\xD5";    // 日

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Between minDigits and maxDigits decimal digits.
    std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits) {
        // Takes at most maxDigits and leaves further digits for the next call: Number(1, 2) on
        // "123" gives 12 and stops before "3". With too few digits the cursor goes back to where
        // it was. Callers ask for four digits at most, so the int cannot overflow.
        const std::size_t start = pos_;
        int value = 0;
        while (pos_ < text_.size() && pos_ - start < maxDigits && IsDigit(text_[pos_]))
            value = value * 10 + (text_[pos_++] - '0');
        if (pos_ - start < minDigits) {
            pos_ = start;
            return std::nullopt;
        }
        return value;
    }
    bool Take(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    bool Take(std::string_view word) {
        if (text_.substr(pos_, word.size()) != word) return false;
        pos_ += word.size();
        return true;
    }
    // Gives back which character matched, so that a caller can demand the same separator a second
    // time.
    std::optional<char> TakeOneOf(std::string_view set) {
        if (pos_ >= text_.size() || set.find(text_[pos_]) == std::string_view::npos)
            return std::nullopt;
        return text_[pos_++];
    }
    bool TakeDigits() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) ++pos_;
        return pos_ > start;
    }
    // The digits from here on, without taking them.
    std::size_t DigitsAhead() const {
        std::size_t n = 0;
        while (pos_ + n < text_.size() && IsDigit(text_[pos_ + n])) ++n;
        return n;
    }
    bool AtEnd() const { return pos_ == text_.size(); }

private:
    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must already be 1 to 12, as it indexes the table unchecked.
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 in the proleptic Gregorian calendar.
long DaysFromCivil(int y, int m, int d) {
    long years = y - 1;
    // Leap days of the completed years only: 0005-01-01 has 4 years behind it, 4 * 365 + 1 = 1461.
    // The current year's leap day comes in through DaysInMonth.
    long days = years * 365 + years / 4 - years / 100 + years / 400;
    for (int month = 1; month < m; ++month) days += DaysInMonth(y, month);
    return days + d - 1;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

struct Clock {
    int hour = 0, minute = 0, second = 0;
};

// ".fraction", then a zone, then the end of the text.
bool FractionZoneAndEnd(Scanner& in) {
    // The fraction's digits are passed over without being kept, so 12:00:00.9 counts as 12:00:00.
    if (in.Take('.') && !in.TakeDigits()) return false;
    if (in.Take('Z')) return in.AtEnd();
    if (in.TakeOneOf("+-")) {
        if (!in.Number(2, 2)) return false;
        // After a colon the zone's minutes are required; without one they may be absent, which
        // admits +08, +0800 and +08:00.
        if (in.Take(':')) return in.Number(2, 2) && in.AtEnd();
        if (!in.AtEnd() && !in.Number(2, 2)) return false;
    }
    return in.AtEnd();
}

// hours:minutes[:seconds] and what may follow, or nothing at all.
std::optional<Clock> ClockWithColons(Scanner& in) {
    Clock clock;
    // A date alone is midnight, a clock of zeros; nullopt is kept for a tail that cannot be read.
    if (in.AtEnd()) return clock;
    if (!in.Take(' ') && !in.Take('T')) return std::nullopt;
    while (in.Take(' ')) {
    }
    const auto h = in.Number(1, 2);
    if (!h || !in.Take(':')) return std::nullopt;
    const auto m = in.Number(2, 2);
    if (!m) return std::nullopt;
    // Starts at 0 so that missing seconds pass, while a second colon without two digits after it
    // empties the value and refuses the text.
    std::optional<int> s = 0;
    if (in.Take(':')) s = in.Number(2, 2);
    if (!s || !FractionZoneAndEnd(in)) return std::nullopt;
    return Clock{*h, *m, *s};
}

// HHMM[SS] right after the date's digits, and what may follow, or nothing at all.
std::optional<Clock> ClockOfDigits(Scanner& in) {
    Clock clock;
    if (in.AtEnd()) return clock;
    const std::size_t digits = in.DigitsAhead();
    if (digits == 0) {
        // Looks past the separator on a copy, because ClockWithColons has to take it from `in`
        // itself.
        Scanner ahead = in;
        if (ahead.Take(' ') || ahead.Take('T')) return ClockWithColons(in);
        if (!FractionZoneAndEnd(in)) return std::nullopt;  // 19790501+0800
        return clock;
    }
    // The unchecked dereferences below rely on this: with 4 or 6 digits ahead, each Number(2, 2)
    // finds its two.
    if (digits != 4 && digits != 6) return std::nullopt;
    clock.hour = *in.Number(2, 2);
    clock.minute = *in.Number(2, 2);
    if (digits == 6) clock.second = *in.Number(2, 2);
    if (!FractionZoneAndEnd(in)) return std::nullopt;
    return clock;
}

DateTimeText Day(int year, int month, int day, const std::optional<Clock>& clock) {
    // An unreadable or out-of-range clock is reported before the calendar is looked at, so
    // 1961-02-30 25:00 is Unreadable, not NoSuchDay.
    if (!clock) return {DateReading::Unreadable};
    if (clock->hour > 23 || clock->minute > 59 || clock->second > 59)
        return {DateReading::Unreadable};
    // The month's range is tested before DaysInMonth is called, which keeps its table index valid.
    if (year < 1 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return {DateReading::NoSuchDay};
    return {DateReading::Date,
            static_cast<double>(DaysFromCivil(year, month, day)) +
                (clock->hour * 3600 + clock->minute * 60 + clock->second) / 86400.0};
}

// The forms that begin with the year.
DateTimeText YearFirst(Scanner& in, int year) {
    if (in.Take(kNian)) {
        const auto month = in.Number(1, 2);
        if (!month || !in.Take(kYue)) return {DateReading::Unreadable};
        const auto day = in.Number(1, 2);
        if (!day || !in.Take(kRi)) return {DateReading::Unreadable};
        // Blanks are optional here, so the hour may follow the day's character directly.
        while (in.Take(' ')) {
        }
        if (in.AtEnd()) return Day(year, *month, *day, Clock{});
        const auto h = in.Number(1, 2);
        if (!h || !in.Take(':')) return {DateReading::Unreadable};
        const auto m = in.Number(2, 2);
        std::optional<int> s = 0;
        if (m && in.Take(':')) s = in.Number(2, 2);
        const bool clockRead = m && s && FractionZoneAndEnd(in);
        return Day(year, *month, *day,
                   clockRead ? std::optional<Clock>(Clock{*h, *m, *s}) : std::nullopt);
    }
    const auto separator = in.TakeOneOf("-/.");
    if (!separator) {
        // 19790501: the month and the day in two digits each.
        if (in.DigitsAhead() < 4) return {DateReading::Unreadable};
        const int month = *in.Number(2, 2);
        const int day = *in.Number(2, 2);
        return Day(year, month, day, ClockOfDigits(in));
    }
    const auto month = in.Number(1, 2);
    // Both separators must match: 1979-05/01 is refused.
    if (!month || !in.Take(*separator)) return {DateReading::Unreadable};
    const auto day = in.Number(1, 2);
    if (!day) return {DateReading::Unreadable};
    return Day(year, *month, *day, ClockWithColons(in));
}

}  // namespace

DateTimeText ReadDateTime(std::string_view text) {
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty()) return {DateReading::Empty};
    Scanner in(trimmed);
    const std::size_t leading = in.DigitsAhead();
    // A run of 8, 12 or 14 digits is the date with no clock, HHMM or HHMMSS attached; only the
    // year is taken here.
    if (leading == 4 || leading == 8 || leading == 12 || leading == 14)
        return YearFirst(in, *in.Number(4, 4));
    if (leading != 1 && leading != 2) return {DateReading::Unreadable};
    const int first = *in.Number(1, 2);
    const auto separator = in.TakeOneOf("-/.");
    if (!separator) return {DateReading::Unreadable};
    const auto second = in.Number(1, 2);
    if (!second || !in.Take(*separator)) return {DateReading::Unreadable};
    if (in.DigitsAhead() != 4) return {DateReading::Unreadable};
    const int year = *in.Number(4, 4);
    // Read before the separator is judged, so that 01/05/1979 with a broken tail is Unreadable
    // rather than Ambiguous. Ranges are not consulted for "-" and "/": 25/12/1979 is Ambiguous
    // too.
    const std::optional<Clock> clock = ClockWithColons(in);
    if (*separator != '.') return {clock ? DateReading::Ambiguous : DateReading::Unreadable};
    return Day(year, *second, first, clock);
}

std::optional<double> ParseDateTime(std::string_view text) {
    const DateTimeText read = ReadDateTime(text);
    if (read.reading != DateReading::Date) return std::nullopt;
    return read.days;
}

std::int32_t WholeYearsBetween(double days1, double days2) {
    // The order of the two dates does not matter. 1461 days give 4, while 365 days give 0.9993 and
    // so 0.
    return static_cast<std::int32_t>(std::trunc(std::fabs(days1 - days2) / 365.25));
}

}  // namespace qelprt
