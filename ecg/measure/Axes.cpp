// An axis from the net areas of a wave in I and aVF.
#include "measure/Axes.h"

#include <cmath>
#include <numbers>

namespace qelecg::measure {

std::optional<int> Axis(const Template& t, int from, int to, int rate) {
    double areaI = 0, areaF = 0;
    for (int i = from; i <= to; ++i) areaI += t[I][i], areaF += t[aVF][i];
    areaI /= rate, areaF /= rate;  // µV s
    // aVF = (√3 / 2) E sin θ, I = E cos θ.
    const double y = areaF * 2 / std::sqrt(3.0), x = areaI;
    if (std::hypot(x, y) < 0.5) return std::nullopt;
    int degrees = static_cast<int>(std::lround(std::atan2(y, x) * 180 / std::numbers::pi));
    if (degrees <= -90) degrees += 360;
    return degrees;
}

}  // namespace qelecg::measure
