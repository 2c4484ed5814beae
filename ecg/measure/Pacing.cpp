// Pacemaker spikes: narrow, steep and large, in several leads at once.
#include "measure/Pacing.h"

#include <algorithm>
#include <cmath>

namespace qelecg::measure {
namespace {

// The spike's half width: a pacemaker pulse lasts 0.1 to 2 ms, and recorders widen it a little.
constexpr double kHalfWidth = 0.002;
// How far a sample stands out from the mean of its neighbours kHalfWidth either side, µV: a
// spike stands out by millivolts, the sharpest R wave of a resting ECG by some hundreds of µV
// (at most 0.53 mV in 100 cardiologist-annotated records at 500 Hz).
constexpr double kExcursion = 1000;
// Samples closer than this belong to one spike.
constexpr double kOneSpike = 0.01;
// Samples replaced either side of a spike.
constexpr double kCut = 0.004;

}  // namespace

std::vector<std::size_t> FindPacingSpikes(const std::array<Signal, kStandardLeads>& x, int rate) {
    const std::size_t n = x[0].size();
    const auto k = static_cast<std::size_t>(Samples(kHalfWidth, rate));
    const auto apart = static_cast<std::size_t>(Samples(kOneSpike, rate));
    std::vector<std::size_t> spikes;
    double height = 0;
    for (std::size_t i = k; i + k < n; ++i) {
        // The second largest excursion over the leads.
        double first = 0, second = 0;
        for (const Signal& lead : x) {
            const double e = std::fabs(lead[i] - (lead[i - k] + lead[i + k]) / 2);
            if (e > first)
                second = first, first = e;
            else if (e > second)
                second = e;
        }
        if (second < kExcursion) continue;
        if (!spikes.empty() && i - spikes.back() < apart) {
            if (second > height) spikes.back() = i, height = second;
            continue;
        }
        spikes.push_back(i);
        height = second;
    }
    return spikes;
}

void RemoveSpikes(std::array<Signal, kStandardLeads>& x, const std::vector<std::size_t>& spikes,
                  int rate) {
    const std::size_t n = x[0].size();
    const auto cut = static_cast<std::size_t>(Samples(kCut, rate));
    for (std::size_t s : spikes) {
        const std::size_t a = s >= cut ? s - cut : 0, b = std::min(n - 1, s + cut);
        for (Signal& lead : x)
            for (std::size_t i = a + 1; i < b; ++i)
                lead[i] = lead[a] + (lead[b] - lead[a]) * static_cast<double>(i - a) /
                                        static_cast<double>(b - a);
    }
}

}  // namespace qelecg::measure
