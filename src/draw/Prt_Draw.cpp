#include "draw/Prt_Draw.h"

#include <array>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kRateWhenZero = 250;
constexpr std::int32_t kStepGainCode = 15;

using Offsets = std::span<const std::pair<double, double>>;

// Nearest (text/Rounding.h) without a branch on the fraction, which is random from one sample
// to the next: the same result for every value, Nearest itself outside the Int32 range.
inline std::int32_t NearestSample(double v) {
    if (!(v > std::numeric_limits<std::int32_t>::min() &&
          v < std::numeric_limits<std::int32_t>::max()))
        return Nearest(v);
    std::int32_t whole = static_cast<std::int32_t>(v);  // toward zero
    double fraction = v - whole;                        // exact
    if (fraction < 0) {
        // The floor, and v minus it rounded once, as Nearest computes them.
        whole -= 1;
        fraction += 1.0;
    }
    const std::int32_t up = static_cast<std::int32_t>(fraction > 0.5) |
                            (static_cast<std::int32_t>(fraction == 0.5) & (whole & 1));
    return whole + up;
}

// Offsets (right, up) in mm from the pulse's left end on the baseline.
constexpr std::array<std::pair<double, double>, 7> kStepPulse = {
    {{0, 0}, {0, 10}, {2.5, 10}, {2.5, 5}, {5, 5}, {5, 0}, {6, 0}}};

}  // namespace

void DrawTrace(std::int32_t rate, const std::int16_t* samples, std::int32_t count, float X0,
               float Y0, float pixelsPerMmX, float pixelsPerMmY, float speed, float gain,
               float unitsPerMv, TCanvas& canvas) {
    const float x0 = ToSingle(static_cast<double>(X0) * pixelsPerMmX);
    const float y0 = ToSingle(static_cast<double>(Y0) * pixelsPerMmY);
    canvas.MoveTo(Nearest(x0), Nearest(y0));
    if (samples == nullptr) return;
    const double r = rate == 0 ? kRateWhenZero : rate;
    for (std::int32_t k = 0; k < count; ++k) {
        const float dx = ToSingle(k / r * speed * pixelsPerMmX);
        const std::int32_t s = samples[k];
        const float dy = ToSingle(-static_cast<double>(s) / unitsPerMv * gain * pixelsPerMmY);
        canvas.LineTo(NearestSample(static_cast<double>(x0) + dx),
                      NearestSample(static_cast<double>(y0) + dy));
    }
}

void DrawCalibration(std::int32_t gainCode, TCanvas& canvas, float X, float Y, float pixelsPerMmX,
                     float pixelsPerMmY) {
    const double g = gainCode;
    const std::array<std::pair<double, double>, 5> plain = {
        {{0, 0}, {0, g}, {5, g}, {5, 0}, {6, 0}}};
    Offsets points = gainCode == kStepGainCode ? Offsets(kStepPulse) : Offsets(plain);
    bool first = true;
    for (const auto& [a, b] : points) {
        const std::int32_t px = Nearest((X + a) * pixelsPerMmX);
        const std::int32_t py = Nearest((Y - b) * pixelsPerMmY);
        if (first)
            canvas.MoveTo(px, py);
        else
            canvas.LineTo(px, py);
        first = false;
    }
}

std::int32_t LeadGain(std::int32_t gainCode, std::int32_t lead) {
    if (gainCode != kStepGainCode) return gainCode;
    return lead < 6 ? 10 : 5;
}

}  // namespace qelprt
