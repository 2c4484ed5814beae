// The report's one rounding rule and its one narrowing rule, used by every drawing routine.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace qelprt {

// The nearest Int32, a half going to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2),
// whatever the floating-point rounding mode. Values beyond Int32 are clamped and NaN gives 0, so
// a hostile record can distort a drawing but never overflow.
inline std::int32_t Nearest(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kMin = std::numeric_limits<std::int32_t>::min();
    constexpr double kMax = std::numeric_limits<std::int32_t>::max();
    if (v <= kMin) return std::numeric_limits<std::int32_t>::min();
    if (v >= kMax) return std::numeric_limits<std::int32_t>::max();
    double floor = std::floor(v);
    double fraction = v - floor;
    double rounded = floor;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded += 1.0;
    return static_cast<std::int32_t>(rounded);
}

// A value brought to Single: the nearest 32-bit float.
inline float ToSingle(double v) { return static_cast<float>(v); }

}  // namespace qelprt
