// Choosing, aligning, levelling and taking the median of the dominant beats.
#include "measure/AverageBeat.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace qelecg::measure {
namespace {

// Subtracts no means itself: it relies on QrsVector having centred each lead. A flat vector gives
// 0 rather than a division by zero. `b` must be at least as long as `a`.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The complex of one beat over the independent leads, each lead's mean removed.
std::vector<double> QrsVector(const std::array<Signal, kStandardLeads>& x, std::size_t r,
                              int before, int after) {
    // The leads are laid end to end in one vector, so a single correlation compares the shape in
    // all of them. `r` must have `before` samples ahead of it and `after` behind it, as the
    // unsigned index is not checked.
    std::vector<double> v;
    for (int lead : kIndependent) {
        const std::size_t start = v.size();
        for (std::size_t i = r - before; i <= r + after; ++i) v.push_back(x[lead][i]);
        // Centring each lead on its own stretch keeps a baseline offset in one lead from passing
        // for likeness between beats.
        const double mean = std::accumulate(v.begin() + start, v.end(), 0.0) /
                            static_cast<double>(v.size() - start);
        for (std::size_t i = start; i < v.size(); ++i) v[i] -= mean;
    }
    return v;
}

}  // namespace

std::vector<std::size_t> DominantBeats(const std::array<Signal, kStandardLeads>& x,
                                       const std::vector<std::size_t>& beats, int rate) {
    // Two beats correlate equally with each other, so neither could be called the dominant one.
    if (beats.size() < 3) return beats;
    const int before = Samples(0.05, rate), after = Samples(0.08, rate);
    std::vector<std::vector<double>> v;
    for (std::size_t r : beats) v.push_back(QrsVector(x, r, before, after));
    // The diagonal stays at 1, which adds the same to each beat's sum and later keeps the
    // reference beat itself.
    std::vector<std::vector<double>> c(beats.size(), std::vector<double>(beats.size(), 1.0));
    for (std::size_t i = 0; i < beats.size(); ++i)
        for (std::size_t j = i + 1; j < beats.size(); ++j)
            c[i][j] = c[j][i] = Correlation(v[i], v[j]);
    std::size_t best = 0;
    double bestSum = -1e300;
    for (std::size_t i = 0; i < beats.size(); ++i) {
        double sum = std::accumulate(c[i].begin(), c[i].end(), 0.0);
        if (sum > bestSum) bestSum = sum, best = i;
    }
    std::vector<std::size_t> kept;
    // Likeness is judged against the one reference beat, not between the kept beats. Their order
    // is preserved, and the result holds at least that reference.
    for (std::size_t j = 0; j < beats.size(); ++j)
        if (c[best][j] >= 0.8) kept.push_back(beats[j]);
    return kept;
}

void AlignBeats(const std::array<Signal, kIndependent.size()>& slopes,
                std::vector<std::size_t>& beats, std::size_t n, int rate) {
    // A beat needs both margins on each side, so that the window stays inside the signal at the
    // largest shift: at 500 Hz, 25 + 10 = 35 samples.
    const std::ptrdiff_t half = Samples(0.05, rate), shift = Samples(0.02, rate);
    std::vector<std::size_t> usable;
    for (std::size_t r : beats)
        if (r >= static_cast<std::size_t>(half + shift) && r + half + shift < n)
            usable.push_back(r);
    // The median of a single beat is that beat, which leaves nothing to align to.
    if (usable.size() < 2) return;
    // The reference is built once, before any peak moves, so the result does not depend on the
    // order of the beats.
    std::array<std::vector<double>, kIndependent.size()> median;
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        for (std::ptrdiff_t k = -half; k <= half; ++k) {
            std::vector<double> values;
            for (std::size_t r : usable) values.push_back(slopes[j][r + k]);
            median[j].push_back(Median(std::move(values)));
        }
    for (std::size_t& r : beats) {
        // Beats too near an end stay in the list with their peak unmoved; dropping them is left to
        // WholeBeats.
        if (r < static_cast<std::size_t>(half + shift) || r + half + shift >= n) continue;
        double best = -1e300;
        std::ptrdiff_t bestShift = 0;
        for (std::ptrdiff_t s = -shift; s <= shift; ++s) {
            double sum = 0;
            for (std::size_t j = 0; j < kIndependent.size(); ++j)
                for (std::ptrdiff_t k = -half; k <= half; ++k)
                    sum += slopes[j][r + s + k] * median[j][k + half];
            // The sum is not normalised, so it serves only to compare shifts of the same beat. On
            // a tie the earliest shift wins.
            if (sum > best) best = sum, bestShift = s;
        }
        // The shift may be negative, so the addition is done in signed arithmetic.
        r = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r) + bestShift);
    }
}

std::vector<std::size_t> WholeBeats(const std::vector<std::size_t>& peaks, int before, int length,
                                    std::size_t n) {
    std::vector<std::size_t> whole;
    // The first test must precede the subtraction, which would wrap for an early peak. With
    // `before` 100, `length` 300 and `n` 5000, peaks from 100 to 4800 pass.
    for (std::size_t r : peaks)
        if (r >= static_cast<std::size_t>(before) && r - before + length <= n) whole.push_back(r);
    return whole;
}

// Indexes without checks: the beats must fit as WholeBeats demands, and `offsets` must hold one
// entry per beat in the same order.
Template MedianBeat(const std::array<Signal, kStandardLeads>& x,
                    const std::vector<std::size_t>& beats, int before, int length,
                    const BeatOffsets& offsets) {
    Template t;
    std::vector<double> values(beats.size());
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        t[lead].resize(static_cast<std::size_t>(length));
        for (int k = 0; k < length; ++k) {
            // The levels come off before the median is taken; otherwise baseline wander would
            // decide which beat supplies the middle value.
            for (std::size_t b = 0; b < beats.size(); ++b)
                values[b] = x[lead][beats[b] - before + k] - offsets[b][lead];
            t[lead][k] = Median(values);
        }
    }
    return t;
}

BeatOffsets LevelOffsets(const std::array<Signal, kStandardLeads>& x,
                         const std::vector<std::size_t>& beats, int before, int onset, int rate) {
    BeatOffsets offsets(beats.size(), std::array<double, kStandardLeads>{});
    // At 500 Hz an onset at 100 gives samples 90 to 98, both included. For an onset near the start
    // of the beat the bounds close up to one sample, so the divisor below is at least 1.
    const int isoFrom = std::max(0, onset - Samples(0.02, rate));
    const int isoTo = std::max(isoFrom, onset - Samples(0.004, rate));
    for (std::size_t b = 0; b < beats.size(); ++b)
        for (int lead = 0; lead < kStandardLeads; ++lead) {
            double sum = 0;
            for (int k = isoFrom; k <= isoTo; ++k) sum += x[lead][beats[b] - before + k];
            offsets[b][lead] = sum / (isoTo - isoFrom + 1);
        }
    return offsets;
}

std::array<std::vector<std::int16_t>, kStandardLeads> RoundedBeats(const Template& t) {
    std::array<std::vector<std::int16_t>, kStandardLeads> beats;
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        std::vector<std::int16_t>& beat = beats[lead];
        beat.resize(t[lead].size());
        // Clamping comes before the narrowing cast, so a level of 40000 µV is kept as 32767
        // instead of changing sign.
        for (std::size_t k = 0; k < beat.size(); ++k)
            beat[k] =
                static_cast<std::int16_t>(std::clamp(std::lround(t[lead][k]), -32768L, 32767L));
    }
    return beats;
}

}  // namespace qelecg::measure
