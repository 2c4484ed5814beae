#include "Synthetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace qelprint {
namespace {

struct Wave {
    double at;    // s from the R peak
    double rise;  // s, the Gaussian's width before its peak
    double fall;  // s, after it
};

// P, Q, R, S, T.
constexpr std::array<Wave, 5> kWaves = {{
    {-0.165, 0.024, 0.024},
    {-0.030, 0.008, 0.008},
    {0.000, 0.010, 0.010},
    {0.032, 0.009, 0.011},
    {0.290, 0.055, 0.038},
}};

// mV of P, Q, R, S, T in the leads that are drawn independently: I, II, V1 .. V6.
constexpr std::array<int, 8> kDrawn = {I, II, V1, V2, V3, V4, V5, V6};
constexpr std::array<std::array<double, 5>, 8> kHeights = {{
    {0.08, -0.05, 0.70, -0.10, 0.20},  // I
    {0.13, -0.08, 1.10, -0.20, 0.30},  // II
    {0.06, 0.00, 0.25, -0.90, 0.05},   // V1
    {0.07, 0.00, 0.50, -1.30, 0.45},   // V2
    {0.07, 0.00, 0.90, -0.80, 0.50},   // V3
    {0.07, -0.05, 1.40, -0.45, 0.45},  // V4
    {0.07, -0.08, 1.60, -0.25, 0.35},  // V5
    {0.06, -0.08, 1.20, -0.10, 0.25},  // V6
}};

// A fixed-seed generator, so the demo's report is the same on every machine.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : state_(seed) {}
    double Uniform() {  // (0, 1)
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        return (static_cast<double>(z >> 11) + 0.5) / 9007199254740992.0;
    }
    double Gaussian() {
        return std::sqrt(-2 * std::log(Uniform())) * std::cos(2 * std::numbers::pi * Uniform());
    }

private:
    std::uint64_t state_;
};

double BeatMv(double t, const std::array<double, 5>& heights) {
    double mv = 0;
    for (std::size_t w = 0; w < kWaves.size(); ++w) {
        const double d = t - kWaves[w].at;
        const double width = d < 0 ? kWaves[w].rise : kWaves[w].fall;
        if (std::fabs(d) < 6 * width) mv += heights[w] * std::exp(-0.5 * (d / width) * (d / width));
    }
    return mv;
}

std::int16_t Microvolts(double mv) {
    return static_cast<std::int16_t>(std::clamp(std::lround(mv * kUnitsPerMv), -32768L, 32767L));
}

}  // namespace

Recording MakeSyntheticRecording(int rate) {
    if (rate <= 0) throw std::invalid_argument("the sample rate must be positive");
    Recording rec;
    rec.name = "demo";
    rec.source = "built-in";
    rec.sampleRate = rate;
    rec.sampleCount = static_cast<std::size_t>(kSyntheticSeconds * rate);

    // R peaks, the RR interval breathing ±4 % over 4.5 s.
    std::vector<double> beats;
    const double rr = 60.0 / kSyntheticHeartRate;
    for (double t = 0.35; t < kSyntheticSeconds + 1;
         t += rr * (1 + 0.04 * std::sin(2 * std::numbers::pi * t / 4.5)))
        beats.push_back(t);

    std::array<std::vector<double>, kStandardLeads> mv;
    Noise noise(20261222);
    for (std::size_t j = 0; j < kDrawn.size(); ++j) {
        std::vector<double>& lead = mv[kDrawn[j]];
        lead.resize(rec.sampleCount);
        const double phase = 0.7 * static_cast<double>(j);
        for (std::size_t i = 0; i < rec.sampleCount; ++i) {
            const double t = static_cast<double>(i) / rate;
            double v = 0;
            for (double r : beats)
                if (std::fabs(t - r) < 1.0) v += BeatMv(t - r, kHeights[j]);
            v += 0.04 * std::sin(2 * std::numbers::pi * 0.23 * t + phase) +
                 0.015 * std::sin(2 * std::numbers::pi * 0.07 * t + 2 * phase);
            v += 0.008 * noise.Gaussian();
            lead[i] = v;
        }
    }
    // Einthoven and Goldberger: the other limb leads follow from I and II.
    for (int k : {III, aVR, aVL, aVF}) mv[k].resize(rec.sampleCount);
    for (std::size_t i = 0; i < rec.sampleCount; ++i) {
        const double i1 = mv[I][i], i2 = mv[II][i];
        mv[III][i] = i2 - i1;
        mv[aVR][i] = -(i1 + i2) / 2;
        mv[aVL][i] = i1 - i2 / 2;
        mv[aVF][i] = i2 - i1 / 2;
    }
    for (int k = 0; k < kStandardLeads; ++k) {
        rec.leads[k].resize(rec.sampleCount);
        std::transform(mv[k].begin(), mv[k].end(), rec.leads[k].begin(), Microvolts);
    }
    return rec;
}

}  // namespace qelprint
