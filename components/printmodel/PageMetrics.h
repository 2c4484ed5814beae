// Page geometry and rounding shared by the print models.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace qelprt {

// Where BeginDoc and NewPage put the print line, in millimetres from the top of the page.
inline constexpr float kPrintLineStartMm = 5.0f;

inline constexpr double kA4ShortSideMm = 210.0;
inline constexpr double kA4LongSideMm = 297.0;
inline constexpr double kMmPerInch = 25.4;
inline constexpr double kPointsPerInch = 72.0;

// a * b rounded once to double. Where the FPU keeps excess precision (x87, 32-bit builds) a
// plain product could round differently from a 64-bit build; fma rounds exactly once.
inline double ProductAsDouble(double a, double b) {
#if FLT_EVAL_METHOD == 0
    return a * b;
#else
    return std::fma(a, b, 0.0);
#endif
}

// The nearest integer, halves to the even neighbour, whatever the FPU's rounding mode.
inline double RoundHalfToEven(double value) {
    if (value < 0) return -RoundHalfToEven(-value);
    double whole = std::floor(value);
    const double fraction = value - whole;  // exact for value >= 0
    const double halfWhole = whole * 0.5;   // exact
    if (fraction > 0.5 || (fraction == 0.5 && halfWhole != std::floor(halfWhole))) whole += 1.0;
    return whole;
}

// n / d rounded half to even, for n >= 0 and d > 0.
inline std::int64_t DivideHalfToEven(std::int64_t n, std::int64_t d) {
    std::int64_t quotient = n / d;
    const std::int64_t twiceRemainder = 2 * (n % d);
    if (twiceRemainder > d || (twiceRemainder == d && quotient % 2 != 0)) ++quotient;
    return quotient;
}

}  // namespace qelprt
