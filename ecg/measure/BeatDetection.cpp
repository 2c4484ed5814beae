// R peak detection on the summed QRS slopes, and the median RR interval and heart rate.
#include "measure/BeatDetection.h"

#include <algorithm>
#include <cmath>

namespace qelecg::measure {
namespace {

// x[n + d] - x[n - d], 0 where either lies outside.
Signal Difference(const Signal& x, int d) {
    Signal y(x.size(), 0.0);
    for (std::size_t i = d; i + d < x.size(); ++i) y[i] = x[i + d] - x[i - d];
    return y;
}

}  // namespace

std::array<Signal, kIndependent.size()> QrsSlopes(const std::array<Signal, kStandardLeads>& x,
                                                  int rate) {
    std::array<Signal, kIndependent.size()> d;
    const int smooth = Samples(1.0 / 50, rate);
    const int half = Samples(0.008, rate);
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        d[j] = Difference(MovingAverage(x[kIndependent[j]], smooth), half);
    return d;
}

std::vector<std::size_t> DetectRPeaks(const std::array<Signal, kIndependent.size()>& slopes,
                                      int rate) {
    const std::size_t n = slopes[0].size();
    if (n < static_cast<std::size_t>(Samples(0.5, rate))) return {};
    Signal g(n, 0.0);
    for (const Signal& d : slopes)
        for (std::size_t i = 0; i < n; ++i) g[i] += std::fabs(d[i]);
    const Signal f = MovingAverage(g, Samples(0.08, rate));

    // Candidates: the largest value within 200 ms either side (a refractory period).
    const std::ptrdiff_t refractory = Samples(0.2, rate);
    std::vector<std::size_t> candidates;
    for (std::ptrdiff_t i = 0; i < static_cast<std::ptrdiff_t>(n); ++i) {
        bool peak = f[i] > 0;
        for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(0, i - refractory);
             peak && j <= std::min<std::ptrdiff_t>(n - 1, i + refractory); ++j)
            peak = j < i ? f[j] < f[i] : f[j] <= f[i];
        if (peak) candidates.push_back(static_cast<std::size_t>(i));
    }

    // The threshold is a share of the typical complex: the median of the candidates above 30 %
    // of the largest, so that neither a few large ectopic beats nor tall T waves decide.
    constexpr double kShare = 0.35, kFloor = 40.0;  // µV, summed over the eight leads
    double largest = 0;
    for (std::size_t c : candidates) largest = std::max(largest, f[c]);
    std::vector<double> strong;
    for (std::size_t c : candidates)
        if (f[c] >= 0.3 * largest) strong.push_back(f[c]);
    const double threshold = std::max(kFloor, kShare * Median(strong));
    std::vector<std::size_t> peaks;
    for (std::size_t c : candidates) {
        if (f[c] < threshold) continue;
        // A T wave soon after a beat has much less slope than the beat.
        if (!peaks.empty() && c - peaks.back() < static_cast<std::size_t>(Samples(0.36, rate)) &&
            f[c] < 0.5 * f[peaks.back()])
            continue;
        peaks.push_back(c);
    }

    // The R peak: the steepest point of the complex, near the candidate.
    const std::size_t near = static_cast<std::size_t>(Samples(0.06, rate));
    for (std::size_t& p : peaks) {
        const std::size_t a = p >= near ? p - near : 0, b = std::min(n - 1, p + near);
        p = static_cast<std::size_t>(std::max_element(g.begin() + a, g.begin() + b + 1) -
                                     g.begin());
    }
    peaks.erase(std::unique(peaks.begin(), peaks.end()), peaks.end());
    // A complex cut by the start or end of the signal has no reliable peak.
    const std::size_t edge = static_cast<std::size_t>(Samples(0.05, rate));
    std::erase_if(peaks, [&](std::size_t p) { return p < edge || p + edge >= n; });
    return peaks;
}

// Beats from which on the outer intervals are left out of the rate.
constexpr std::size_t kBeatsForInnerIntervals = 5;

std::optional<double> MedianRrMs(const std::vector<std::size_t>& peaks, int rate) {
    std::vector<double> rr;
    // The first and last intervals of a strip end on a beat the record may cut, where the filters
    // settle and the detector sees half its window; with enough beats they are left out.
    const std::size_t ends = peaks.size() >= kBeatsForInnerIntervals ? 1 : 0;
    for (std::size_t i = 1 + ends; i + ends < peaks.size(); ++i)
        rr.push_back(1000.0 * static_cast<double>(peaks[i] - peaks[i - 1]) / rate);
    if (const double median = Median(rr); median > 0) return median;
    return std::nullopt;
}

int HeartRate(double rrMs) { return static_cast<int>(std::lround(60000.0 / rrMs)); }

}  // namespace qelecg::measure
