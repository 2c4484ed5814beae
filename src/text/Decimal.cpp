/*
 * Reads decimal numbers from text and prints numbers in a general format, whatever the locale.
 * ParseDecimal lets IsDecimalShape decide what counts as a number and uses std::from_chars only
 * for the value. FormatGeneral gets the rounded digits and the exponent from snprintf and places
 * the decimal point itself.
 */
#include "text/Decimal.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/TextRules.h"

namespace qelprt {
namespace {

constexpr int kDigits = 15;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The shape the host writes: [sign] digits [. digits] [e|E [sign] digits], with at least one digit
// before the exponent.
bool IsDecimalShape(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        std::size_t exponentDigits = 0;
        while (i < s.size() && IsDigit(s[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return false;
    }
    return i == s.size();
}

}  // namespace

std::optional<long double> ParseDecimal(std::string_view text) {
    std::string_view s = Trim(text);
    if (!IsDecimalShape(s)) return std::nullopt;
    // from_chars takes no leading plus sign, so the sign is cut off here and applied at the end.
    // front() is valid because the shape check demands a digit.
    bool negative = s.front() == '-';
    if (s.front() == '+' || s.front() == '-') s.remove_prefix(1);
    long double value = 0;
    auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::string FormatGeneral(long double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0) return "0";
    // The 15 significant digits and the decimal exponent of the first one.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*Le", kDigits - 1, value);
    std::string text(buffer);
    const std::size_t e = text.find('e');
    // Read after the rounding, so a carry is already in it: 9.9999999999999999 prints as
    // 1.00000000000000e+01 and gives 1, not 0.
    const int exponent = std::atoi(text.c_str() + e + 1);
    std::string digits;
    // Copying digits only also drops the decimal separator, which snprintf takes from the locale.
    for (std::size_t i = 0; i < e; ++i)
        if (IsDigit(text[i])) digits += text[i];
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const std::string sign = value < 0 ? "-" : "";

    if (exponent < -5 || exponent >= kDigits) {
        std::string mantissa = digits.substr(0, 1);
        if (digits.size() > 1) mantissa += "." + digits.substr(1);
        return sign + mantissa + "E" + std::to_string(exponent);
    }
    // 0.00012 has the exponent -4 and the digits 12: three zeros after the point, then 12.
    if (exponent < 0) return sign + "0." + std::string(-exponent - 1, '0') + digits;
    // 1234.5 has the exponent 3, so four digits stand before the point; 1500 keeps only the digits
    // 15 and is padded with two zeros.
    const std::size_t whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) return sign + digits + std::string(whole - digits.size(), '0');
    return sign + digits.substr(0, whole) + "." + digits.substr(whole);
}

std::string FormatInteger(long long value) { return std::to_string(value); }

}  // namespace qelprt
