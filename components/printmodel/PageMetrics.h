// Page geometry and rounding shared by the print models.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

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

// Throws QelError(QELPRT_E_INTERNAL) "<op>: <mm> mm is beyond the pixel range".
[[noreturn]] void ThrowBeyondPixelRange(std::string_view op, double mm);

// mm in whole device pixels at pixelsPerMm, rounded once, halves to even. Throws
// (ThrowBeyondPixelRange) when that is no int32, a NaN included.
inline std::int32_t MmToWholePixels(std::string_view op, double mm, double pixelsPerMm) {
    const double pixels = RoundHalfToEven(ProductAsDouble(mm, pixelsPerMm));
    if (!(pixels >= std::numeric_limits<std::int32_t>::min() &&
          pixels <= std::numeric_limits<std::int32_t>::max()))
        ThrowBeyondPixelRange(op, mm);
    return static_cast<std::int32_t>(pixels);
}

// n / d rounded half to even, for n >= 0 and d > 0.
inline std::int64_t DivideHalfToEven(std::int64_t n, std::int64_t d) {
    std::int64_t quotient = n / d;
    const std::int64_t twiceRemainder = 2 * (n % d);
    if (twiceRemainder > d || (twiceRemainder == d && quotient % 2 != 0)) ++quotient;
    return quotient;
}

}  // namespace qelprt
