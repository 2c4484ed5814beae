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

// One pass, direct form II transposed, started in the steady state of its first input.
void Run(const Biquad& f, std::vector<double>& x) {
    if (x.empty()) return;
    const double gain = (f.b0 + f.b1 + f.b2) / (1 + f.a1 + f.a2);
    const double y0 = gain * x[0];
    double z2 = f.b2 * x[0] - f.a2 * y0, z1 = y0 - f.b0 * x[0];
    for (double& v : x) {
        const double in = v, out = f.b0 * in + z1;
        z1 = f.b1 * in - f.a1 * out + z2;
        z2 = f.b2 * in - f.a2 * out;
        v = out;
    }
}

std::vector<double> ZeroPhase(std::span<const double> x, const Biquad& f, int rate) {
    const std::size_t n = x.size();
    if (n < 2) return {x.begin(), x.end()};
    // Odd reflection: 2 x[0] - x[k] before, 2 x[n-1] - x[n-1-k] after, 3 s or what there is.
    const std::size_t pad = std::min<std::size_t>(n - 1, static_cast<std::size_t>(3 * rate));
    std::vector<double> y;
    y.reserve(n + 2 * pad);
    for (std::size_t k = pad; k >= 1; --k) y.push_back(2 * x[0] - x[k]);
    y.insert(y.end(), x.begin(), x.end());
    for (std::size_t k = 1; k <= pad; ++k) y.push_back(2 * x[n - 1] - x[n - 1 - k]);
    Run(f, y);
    std::reverse(y.begin(), y.end());
    Run(f, y);
    std::reverse(y.begin(), y.end());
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

std::vector<double> HighPass(std::span<const double> x, double hz, int rate) {
    return ZeroPhase(x, Design(hz, rate, std::numbers::sqrt2 / 2, 1), rate);
}

std::vector<double> LowPass(std::span<const double> x, double hz, int rate) {
    return ZeroPhase(x, Design(hz, rate, std::numbers::sqrt2 / 2, 0), rate);
}

std::vector<double> Notch(std::span<const double> x, double hz, int rate) {
    return ZeroPhase(x, Design(hz, rate, 30, 2), rate);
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
