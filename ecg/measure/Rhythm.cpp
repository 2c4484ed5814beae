// Atrial waves that recur within one cycle: flutter waves, not a P wave.
#include "measure/Rhythm.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelecg::measure {
namespace {

// Flutter cycles of 230 to 400 a minute.
constexpr double kShortestCycle = 0.15, kLongestCycle = 0.26;
// The earlier wave must follow the found one's shape this closely, and be of a size between
// half and twice its own.
constexpr double kLikeShape = 0.8, kSmallestSize = 0.5, kLargestSize = 2.0;
// A peak of likeness: 20 ms either side it is lower by this.
constexpr double kPeakSide = 0.02, kPeakDrop = 0.05;

// The successive differences of the RR intervals, as a root mean square over the mean interval,
// from which on a rhythm is irregular: regular sinus rhythms, with their breathing, stay below
// 0.1; fibrillation and flutter with varying block lie well above.
constexpr double kIrregular = 0.1;
constexpr std::size_t kFewestIntervals = 4;

// The wave over the independent leads, each lead's mean over the wave removed.
Signal WaveVector(const Template& t, int from, int to) {
    Signal v;
    for (int lead : kIndependent) {
        const std::size_t start = v.size();
        for (int i = from; i <= to; ++i) v.push_back(t[lead][i]);
        double mean = 0;
        for (std::size_t i = start; i < v.size(); ++i) mean += v[i];
        mean /= static_cast<double>(v.size() - start);
        for (std::size_t i = start; i < v.size(); ++i) v[i] -= mean;
    }
    return v;
}

}  // namespace

bool AtrialWaveRecurs(const Template& t, int on, int off, int rate) {
    if (off <= on) return false;
    const Signal wave = WaveVector(t, on, off);
    double energy = 0;
    for (double s : wave) energy += s * s;
    if (energy <= 0) return false;
    // The likeness at each lag, and 20 ms beyond the range either side to tell a peak from a rise.
    const int side = Samples(kPeakSide, rate);
    const int first = Samples(kShortestCycle, rate) - side,
              last = Samples(kLongestCycle, rate) + side;
    std::vector<double> likeness, sizes;
    for (int lag = first; lag <= last && on - lag >= 0; ++lag) {
        const Signal earlier = WaveVector(t, on - lag, off - lag);
        double cross = 0, own = 0;
        for (std::size_t i = 0; i < wave.size(); ++i)
            cross += wave[i] * earlier[i], own += earlier[i] * earlier[i];
        likeness.push_back(own > 0 ? cross / std::sqrt(own * energy) : 0);
        sizes.push_back(std::sqrt(own / energy));
    }
    // The atrial cycle shows as a peak of likeness inside the range, not a rise towards its end.
    const auto w = static_cast<std::size_t>(side);
    for (std::size_t i = w; i + w < likeness.size(); ++i) {
        const auto highest =
            std::max_element(likeness.begin() + (i - w), likeness.begin() + (i + w + 1));
        if (likeness[i] >= kLikeShape && *highest == likeness[i] &&
            likeness[i] - likeness[i - w] >= kPeakDrop &&
            likeness[i] - likeness[i + w] >= kPeakDrop && sizes[i] >= kSmallestSize &&
            sizes[i] <= kLargestSize)
            return true;
    }
    return false;
}

bool IrregularVentricles(const std::vector<std::size_t>& peaks) {
    std::vector<double> rr;
    for (std::size_t i = 2; i + 1 < peaks.size(); ++i)
        rr.push_back(static_cast<double>(peaks[i] - peaks[i - 1]));
    if (rr.size() < kFewestIntervals) return false;
    double mean = 0, squares = 0;
    for (double v : rr) mean += v;
    mean /= static_cast<double>(rr.size());
    for (std::size_t i = 1; i < rr.size(); ++i)
        squares += (rr[i] - rr[i - 1]) * (rr[i] - rr[i - 1]);
    return std::sqrt(squares / static_cast<double>(rr.size() - 1)) >= kIrregular * mean;
}

}  // namespace qelecg::measure
