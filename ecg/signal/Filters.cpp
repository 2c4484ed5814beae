#include "signal/Filters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <optional>

namespace qelecg {
namespace {

struct Biquad {
    double b0, b1, b2, a1, a2;  // a0 = 1
};

// The audio cookbook's biquads (R. Bristow-Johnson), with Q 1/sqrt 2 for Butterworth.
Biquad Design(double hz, int rate, double q, int kind) {
    const double w = 2 * std::numbers::pi * hz / rate, c = std::cos(w),
                 alpha = std::sin(w) / (2 * q), a0 = 1 + alpha;
    Biquad f{};
    if (kind == 0) {  // low-pass
        f = {(1 - c) / 2, 1 - c, (1 - c) / 2, -2 * c, 1 - alpha};
    } else if (kind == 1) {  // high-pass
        f = {(1 + c) / 2, -(1 + c), (1 + c) / 2, -2 * c, 1 - alpha};
    } else {  // notch
        f = {1, -2 * c, 1, -2 * c, 1 - alpha};
    }
    return {f.b0 / a0, f.b1 / a0, f.b2 / a0, f.a1 / a0, f.a2 / a0};
}

// One pass, direct form II transposed, started in the steady state of an input that before
// x[0] was the line x0 + slope * k (k < 0, in samples): a line leaves no transient.
void Run(const Biquad& f, std::vector<double>& x, double x0, double slope) {
    // The steady response to x0 + slope * k is gain * (x0 + slope * k) + lag * slope.
    const double a = 1 + f.a1 + f.a2, gain = (f.b0 + f.b1 + f.b2) / a,
                 lag = (gain * (f.a1 + 2 * f.a2) - (f.b1 + 2 * f.b2)) / a;
    const auto in = [&](double k) { return x0 + slope * k; };
    const auto out = [&](double k) { return gain * in(k) + lag * slope; };
    double z2 = f.b2 * in(-1) - f.a2 * out(-1);
    double z1 = f.b1 * in(-1) - f.a1 * out(-1) + f.b2 * in(-2) - f.a2 * out(-2);
    for (double& v : x) {
        const double u = v, y = f.b0 * u + z1;
        z1 = f.b1 * u - f.a1 * y + z2;
        z2 = f.b2 * u - f.a2 * y;
        v = y;
    }
}

// Samples until the filter's free response has fallen to `left` of itself.
std::size_t Settling(const Biquad& f, double left) {
    const double radius = std::sqrt(std::max(f.a2, 1e-12));  // of the poles, complex here
    return static_cast<std::size_t>(
        std::ceil(std::log(left) / std::log(std::min(radius, 0.999999))));
}

double Median(std::vector<double> v) {
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

struct Line {
    double level;  // at the end sample
    double slope;  // per sample, away from the record
};

// The baseline at an end: the medians of the last second and of the one before it, so that a
// beat, a held value or a step over the last few hundred ms does not move it.
Line Baseline(std::span<const double> x, int rate, bool last) {
    const std::size_t n = x.size(),
                      w = std::max<std::size_t>(1, std::min<std::size_t>(rate, n / 2));
    const auto at = [&](std::size_t k) { return last ? x[n - 1 - k] : x[k]; };
    std::vector<double> nearEnd(w), before(w);
    for (std::size_t k = 0; k < w; ++k) nearEnd[k] = at(k), before[k] = at(w + k);
    const double m0 = Median(nearEnd), m1 = Median(before), slope = (m0 - m1) / double(w);
    return {m0 + slope * (double(w) - 1) / 2, slope};
}

// How far the mean lies above the median, the typical second's: what the beats add to the level
// the high-pass takes away. Without it the ends, continued by the baseline alone, would lift the
// strip's ends by half of that (35 µV of 70 on the test's beat train).
double BeatExcess(std::span<const double> x, int rate) {
    const std::size_t w = static_cast<std::size_t>(rate);
    if (x.size() < 3 * w) return 0;
    std::vector<double> excess;
    for (std::size_t from = 0; from + w <= x.size(); from += w) {
        const std::span<const double> second = x.subspan(from, w);
        double sum = 0;
        for (double v : second) sum += v;
        excess.push_back(sum / double(w) - Median({second.begin(), second.end()}));
    }
    return Median(excess);
}

void Reverse(std::vector<double>& x) { std::reverse(x.begin(), x.end()); }

// Forward and backward. The first pass starts in the steady state of the start's baseline line
// and runs on over the end's line until it has settled; the second starts settled there. A line
// is all a long filter sees beyond the ends, so a record ending on an R wave, a held value or a
// step near its end gives no transient. Odd reflection about the end sample, as the short filters
// do, carried HR06002's held R wave back over its strip (V4 1.5 mV lower in its last second than
// in its first; 8 µV so); a mirror would have doubled the held part.
std::vector<double> BaselinePadded(std::span<const double> x, const Biquad& f, int rate) {
    const std::size_t n = x.size();
    if (n < 4) return {x.begin(), x.end()};
    const double excess = BeatExcess(x, rate);
    Line start = Baseline(x, rate, false), end = Baseline(x, rate, true);
    start.level += excess, end.level += excess;
    const std::size_t pad = Settling(f, 0.1);
    std::vector<double> y(x.begin(), x.end());
    y.reserve(n + pad);
    for (std::size_t k = 1; k <= pad; ++k) y.push_back(end.level + end.slope * double(k));
    Run(f, y, start.level, -start.slope);
    Reverse(y);
    Run(f, y, y[0], y[1] - y[0]);
    Reverse(y);
    y.resize(n);
    return y;
}

// The short filters continue the end sample's value and slope by odd reflection, 2 x[0] - x[k]
// before and 2 x[n-1] - x[n-1-k] after, as far as they ring or what there is.
std::vector<double> ZeroPhase(std::span<const double> x, const Biquad& f) {
    const std::size_t n = x.size();
    if (n < 2) return {x.begin(), x.end()};
    const std::size_t pad = std::min(n - 1, Settling(f, 1e-4));
    std::vector<double> y;
    y.reserve(n + 2 * pad);
    for (std::size_t k = pad; k >= 1; --k) y.push_back(2 * x[0] - x[k]);
    y.insert(y.end(), x.begin(), x.end());
    for (std::size_t k = 1; k <= pad; ++k) y.push_back(2 * x[n - 1] - x[n - 1 - k]);
    Run(f, y, y[0], 0);
    Reverse(y);
    Run(f, y, y[0], 0);
    Reverse(y);
    return {y.begin() + static_cast<std::ptrdiff_t>(pad),
            y.begin() + static_cast<std::ptrdiff_t>(pad + n)};
}

std::string Hz(double hz) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", hz);
    return text;
}

}  // namespace

std::optional<FilterSettings> FilterPreset(std::string_view name) {
    if (name == "diagnostic") return FilterSettings{};
    if (name == "muscle") return FilterSettings{true, 0.5, 40, 0};
    if (name == "none") return FilterSettings{false, 0, 0, 0};
    return std::nullopt;
}

std::string Describe(const FilterSettings& f) {
    if (!f.enabled) return "none";
    std::string text = Hz(f.highPassHz) + "-" + Hz(f.lowPassHz) + " Hz";
    if (f.notchHz > 0) text += ", " + std::to_string(f.notchHz) + " Hz notch";
    return text;
}

std::string PageNote(const FilterSettings& f) {
    if (!f.enabled) return "未滤波";
    std::string text = Hz(f.highPassHz) + "–" + Hz(f.lowPassHz) + " Hz";
    if (f.notchHz > 0) text += "  ~" + std::to_string(f.notchHz) + " Hz";
    return text;
}

std::vector<double> HighPass(std::span<const double> x, double hz, int rate) {
    return BaselinePadded(x, Design(hz, rate, std::numbers::sqrt2 / 2, 1), rate);
}

std::vector<double> LowPass(std::span<const double> x, double hz, int rate) {
    return ZeroPhase(x, Design(hz, rate, std::numbers::sqrt2 / 2, 0));
}

std::vector<double> Notch(std::span<const double> x, double hz, int rate) {
    return ZeroPhase(x, Design(hz, rate, 30, 2));
}

Recording Filtered(const Recording& rec, const FilterSettings& f) {
    if (!f.enabled || rec.sampleRate <= 0) return rec;
    const double nyquist = rec.sampleRate / 2.0;
    Recording out = rec;
    for (std::vector<std::int16_t>& lead : out.leads) {
        if (lead.empty()) continue;
        std::vector<double> x(lead.begin(), lead.end());
        if (f.highPassHz > 0) x = HighPass(x, f.highPassHz, rec.sampleRate);
        if (f.notchHz > 0 && f.notchHz < nyquist) x = Notch(x, f.notchHz, rec.sampleRate);
        if (f.lowPassHz > 0 && f.lowPassHz < nyquist) x = LowPass(x, f.lowPassHz, rec.sampleRate);
        for (std::size_t i = 0; i < x.size(); ++i)
            lead[i] = static_cast<std::int16_t>(std::clamp(std::lround(x[i]), -32768L, 32767L));
    }
    return out;
}

}  // namespace qelecg
