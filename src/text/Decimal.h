// Decimal numbers in the host's measurement texts, and the general number format.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qelprt {

// An optional sign, digits with an optional decimal point, an optional exponent ("1.2", "-.5",
// "2E-3"), blanks around it allowed; extended precision. Nothing for any other text, empty text
// included. Independent of the locale.
std::optional<long double> ParseDecimal(std::string_view text);

// General format with up to 15 significant digits: trailing zeros dropped, no decimal point for a
// whole value, fixed-point unless the magnitude is below 0.00001 (zero aside) or needs more than
// 15 digits before the point, then scientific ("1.5E-6", "1E15").
std::string FormatGeneral(long double value);

// The decimal digits of an integer, with a minus sign when negative.
std::string FormatInteger(long long value);

}  // namespace qelprt
