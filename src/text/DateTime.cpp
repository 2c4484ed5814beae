/*
 * Turns a date text into one double, whole days plus the fraction of the day, so that two dates
 * can be compared by plain subtraction. ParseDateTime trims the text and reads it from left to
 * right with a Scanner, whose position is the only state. It gives up at the first part that does
 * not fit, then hands the checked fields to DaysFromCivil. WholeYearsBetween works on two such
 * results.
 */
#include "text/DateTime.h"

#include <cmath>

namespace qelprt {
namespace {

class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    // Between minDigits and maxDigits decimal digits.
    std::optional<int> Number(std::size_t minDigits, std::size_t maxDigits) {
        std::size_t start = pos_;
        int value = 0;
        while (pos_ < text_.size() && pos_ - start < maxDigits && text_[pos_] >= '0' &&
               text_[pos_] <= '9')
            value = value * 10 + (text_[pos_++] - '0');
        // The digits stay consumed on failure; ParseDateTime returns at once then, so nothing is
        // read again.
        if (pos_ - start < minDigits) return std::nullopt;
        return value;
    }
    bool Take(char c) {
        if (pos_ >= text_.size() || text_[pos_] != c) return false;
        ++pos_;
        return true;
    }
    std::optional<char> TakeOneOf(std::string_view set) {
        if (pos_ >= text_.size() || set.find(text_[pos_]) == std::string_view::npos)
            return std::nullopt;
        return text_[pos_++];
    }
    bool AtEnd() const { return pos_ == text_.size(); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool IsLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : kDays[m - 1];
}

// Days from 0001-01-01 in the proleptic Gregorian calendar.
long DaysFromCivil(int y, int m, int d) {
    // Leap days are counted over the full years before y: for 2024-03-01, 2023 * 365 + 505 - 20 +
    // 5 = 738885, and the 31 + 29 days of the earlier months give 738945.
    long years = y - 1;
    long days = years * 365 + years / 4 - years / 100 + years / 400;
    for (int month = 1; month < m; ++month) days += DaysInMonth(y, month);
    return days + d - 1;
}

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<double> ParseDateTime(std::string_view text) {
    Scanner in(TrimBlanks(text));
    auto year = in.Number(4, 4);
    if (!year) return std::nullopt;
    auto separator = in.TakeOneOf("-/.");
    if (!separator) return std::nullopt;
    auto month = in.Number(1, 2);
    if (!month || !in.Take(*separator)) return std::nullopt;
    auto day = in.Number(1, 2);
    // The month range must be tested before DaysInMonth is called, because that uses month - 1 as
    // an array index.
    if (!day || *year < 1 || *month < 1 || *month > 12 || *day < 1 ||
        *day > DaysInMonth(*year, *month))
        return std::nullopt;

    int hour = 0, minute = 0, second = 0;
    if (!in.AtEnd()) {
        auto h = in.Take(' ') ? in.Number(1, 2) : std::nullopt;
        if (!h || !in.Take(':')) return std::nullopt;
        auto m = in.Number(2, 2);
        if (!m) return std::nullopt;
        // Starts at 0 so that missing seconds count as zero, while a colon without two digits
        // after it empties the value and is refused.
        std::optional<int> s = 0;
        if (in.Take(':')) s = in.Number(2, 2);
        if (!s || !in.AtEnd() || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
        hour = *h, minute = *m, second = *s;
    }
    return static_cast<double>(DaysFromCivil(*year, *month, *day)) +
           (hour * 3600 + minute * 60 + second) / 86400.0;
}

std::int32_t WholeYearsBetween(double days1, double days2) {
    return static_cast<std::int32_t>(std::trunc(std::fabs(days1 - days2) / 365.25));
}

}  // namespace qelprt
