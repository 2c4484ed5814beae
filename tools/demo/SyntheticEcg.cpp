#include "SyntheticEcg.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qeldemo {
namespace {

struct Wave {
    double at;      // seconds after the beat's start
    double width;   // standard deviation, seconds
    double height;  // mV in lead II
};

// One beat in lead II; the other leads scale and tilt it.
constexpr std::array<Wave, 5> kBeat = {{
    {0.20, 0.025, 0.15},    // P
    {0.335, 0.008, -0.10},  // Q
    {0.36, 0.010, 1.20},    // R
    {0.385, 0.009, -0.25},  // S
    {0.62, 0.045, 0.30},    // T
}};

// Per lead: factor on P/T and on QRS; negative flips the complex.
constexpr std::array<std::array<double, 2>, 12> kLeadShape = {{
    {0.6, 0.7},
    {1.0, 1.0},
    {0.4, 0.3},
    {-0.8, -0.85},
    {0.1, 0.2},
    {0.7, 0.65},
    {0.3, -0.6},
    {0.6, -0.2},
    {0.8, 0.5},
    {0.9, 1.1},
    {0.8, 1.3},
    {0.7, 1.0},
}};

constexpr double kBeatSeconds = 60.0 / 72.0;

double BeatValue(double t, int lead) {
    double mv = 0;
    for (std::size_t w = 0; w < kBeat.size(); ++w) {
        double d = (t - kBeat[w].at) / kBeat[w].width;
        bool qrs = w >= 1 && w <= 3;
        mv += kBeat[w].height * kLeadShape[lead][qrs ? 1 : 0] * std::exp(-0.5 * d * d);
    }
    return mv;
}

std::int16_t ToUnits(double mv, int unitsPerMv) {
    return static_cast<std::int16_t>(std::clamp(std::lround(mv * unitsPerMv), -32768L, 32767L));
}

}  // namespace

SyntheticEcg MakeSyntheticEcg(double seconds) {
    SyntheticEcg ecg;
    const int n = static_cast<int>(seconds * ecg.sampleRate);
    const int beat = static_cast<int>(kBeatSeconds * ecg.sampleRate);
    ecg.leads.assign(12, std::vector<std::int16_t>(n));
    ecg.averages.assign(12, std::vector<std::int16_t>(beat));
    for (int lead = 0; lead < 12; ++lead) {
        for (int i = 0; i < n; ++i) {
            double t = std::fmod(static_cast<double>(i) / ecg.sampleRate, kBeatSeconds);
            // A slow baseline wander, as on a real recording.
            double wander = 0.03 * std::sin(2 * M_PI * 0.3 * i / ecg.sampleRate + lead);
            ecg.leads[lead][i] = ToUnits(BeatValue(t, lead) + wander, ecg.unitsPerMv);
        }
        for (int i = 0; i < beat; ++i)
            ecg.averages[lead][i] =
                ToUnits(BeatValue(static_cast<double>(i) / ecg.sampleRate, lead), ecg.unitsPerMv);
    }
    auto sample = [&](double s) { return static_cast<int>(s * ecg.sampleRate); };
    ecg.pOn = sample(0.15);
    ecg.pOff = sample(0.25);
    ecg.qrsOn = sample(0.32);
    ecg.qrsOff = sample(0.41);
    ecg.tOff = sample(0.74);
    return ecg;
}

}  // namespace qeldemo
