#include "measure/Measure.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <numeric>

namespace qelecg {
namespace {

using Signal = std::vector<double>;
using Leads = std::array<std::span<const std::int16_t>, kStandardLeads>;

// The leads that carry independent information; the other limb leads are sums of I and II.
constexpr std::array<int, 8> kIndependent = {I, II, V1, V2, V3, V4, V5, V6};

int Samples(double seconds, int rate) {
    return std::max(1, static_cast<int>(std::lround(seconds * rate)));
}

// Mean over `width` samples centred on each sample; near the ends over those that exist.
Signal MovingAverage(const Signal& x, int width) {
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(x.size());
    std::vector<double> sum(x.size() + 1, 0.0);
    for (std::ptrdiff_t i = 0; i < n; ++i) sum[i + 1] = sum[i] + x[i];
    Signal y(x.size());
    const std::ptrdiff_t left = width / 2, right = width - 1 - width / 2;
    for (std::ptrdiff_t i = 0; i < n; ++i) {
        const std::ptrdiff_t a = std::max<std::ptrdiff_t>(0, i - left);
        const std::ptrdiff_t b = std::min<std::ptrdiff_t>(n, i + right + 1);
        y[i] = (sum[b] - sum[a]) / static_cast<double>(b - a);
    }
    return y;
}

// x[n + d] - x[n - d], 0 where either lies outside.
Signal Difference(const Signal& x, int d) {
    Signal y(x.size(), 0.0);
    for (std::size_t i = d; i + d < x.size(); ++i) y[i] = x[i + d] - x[i - d];
    return y;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const std::size_t mid = v.size() / 2;
    std::nth_element(v.begin(), v.begin() + mid, v.end());
    double m = v[mid];
    if (v.size() % 2 == 0) m = (m + *std::max_element(v.begin(), v.begin() + mid)) / 2;
    return m;
}

std::array<Signal, kStandardLeads> ToSignals(const Leads& leads) {
    std::array<Signal, kStandardLeads> x;
    for (int k = 0; k < kStandardLeads; ++k) x[k].assign(leads[k].begin(), leads[k].end());
    return x;
}

// The band-passed slope of each independent lead: a 20 ms mean (which nulls 50 Hz mains at
// the usual rates) then a difference over 16 ms. It keeps the QRS and drops wander, P and T.
std::array<Signal, kIndependent.size()> QrsSlopes(const std::array<Signal, kStandardLeads>& x,
                                                  int rate) {
    std::array<Signal, kIndependent.size()> d;
    const int smooth = Samples(1.0 / 50, rate);
    const int half = Samples(0.008, rate);
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        d[j] = Difference(MovingAverage(x[kIndependent[j]], smooth), half);
    return d;
}

// The R peaks, found on the leads' QRS slopes.
std::vector<std::size_t> Detect(const std::array<Signal, kIndependent.size()>& slopes, int rate) {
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

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        ab += a[i] * b[i], aa += a[i] * a[i], bb += b[i] * b[i];
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// The complex of one beat over the independent leads, each lead's mean removed.
std::vector<double> QrsVector(const std::array<Signal, kStandardLeads>& x, std::size_t r,
                              int before, int after) {
    std::vector<double> v;
    for (int lead : kIndependent) {
        const std::size_t start = v.size();
        for (std::size_t i = r - before; i <= r + after; ++i) v.push_back(x[lead][i]);
        const double mean = std::accumulate(v.begin() + start, v.end(), 0.0) /
                            static_cast<double>(v.size() - start);
        for (std::size_t i = start; i < v.size(); ++i) v[i] -= mean;
    }
    return v;
}

// Beats of the dominant form: those like the beat most like all others.
std::vector<std::size_t> DominantBeats(const std::array<Signal, kStandardLeads>& x,
                                       const std::vector<std::size_t>& beats, int rate) {
    if (beats.size() < 3) return beats;
    const int before = Samples(0.05, rate), after = Samples(0.08, rate);
    std::vector<std::vector<double>> v;
    for (std::size_t r : beats) v.push_back(QrsVector(x, r, before, after));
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
    for (std::size_t j = 0; j < beats.size(); ++j)
        if (c[best][j] >= 0.8) kept.push_back(beats[j]);
    return kept;
}

// Shifts each beat by up to 20 ms to match the median complex best, on the band-passed slopes.
void AlignBeats(const std::array<Signal, kIndependent.size()>& slopes,
                std::vector<std::size_t>& beats, std::size_t n, int rate) {
    const std::ptrdiff_t half = Samples(0.05, rate), shift = Samples(0.02, rate);
    std::vector<std::size_t> usable;
    for (std::size_t r : beats)
        if (r >= static_cast<std::size_t>(half + shift) && r + half + shift < n)
            usable.push_back(r);
    if (usable.size() < 2) return;
    std::array<std::vector<double>, kIndependent.size()> median;
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        for (std::ptrdiff_t k = -half; k <= half; ++k) {
            std::vector<double> values;
            for (std::size_t r : usable) values.push_back(slopes[j][r + k]);
            median[j].push_back(Median(std::move(values)));
        }
    for (std::size_t& r : beats) {
        if (r < static_cast<std::size_t>(half + shift) || r + half + shift >= n) continue;
        double best = -1e300;
        std::ptrdiff_t bestShift = 0;
        for (std::ptrdiff_t s = -shift; s <= shift; ++s) {
            double sum = 0;
            for (std::size_t j = 0; j < kIndependent.size(); ++j)
                for (std::ptrdiff_t k = -half; k <= half; ++k)
                    sum += slopes[j][r + s + k] * median[j][k + half];
            if (sum > best) best = sum, bestShift = s;
        }
        r = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(r) + bestShift);
    }
}

using Template = std::array<Signal, kStandardLeads>;

Template MedianBeat(const std::array<Signal, kStandardLeads>& x,
                    const std::vector<std::size_t>& beats, int before, int length,
                    const std::vector<std::array<double, kStandardLeads>>& offsets) {
    Template t;
    std::vector<double> values(beats.size());
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        t[lead].resize(static_cast<std::size_t>(length));
        for (int k = 0; k < length; ++k) {
            for (std::size_t b = 0; b < beats.size(); ++b)
                values[b] = x[lead][beats[b] - before + k] - offsets[b][lead];
            t[lead][k] = Median(values);
        }
    }
    return t;
}

// The spatial velocity of a template: the summed slopes of the independent leads.
Signal Velocity(const Template& t, int rate) {
    const std::size_t n = t[0].size();
    Signal v(n, 0.0);
    for (int lead : kIndependent)
        for (std::size_t i = 1; i + 1 < n; ++i) v[i] += std::fabs(t[lead][i + 1] - t[lead][i - 1]);
    return MovingAverage(v, Samples(0.01, rate));
}

// The spatial magnitude of a smoothed template, for the P and T waves.
Signal Magnitude(const Template& t, double smoothSeconds, int rate) {
    const std::size_t n = t[0].size();
    Signal m(n, 0.0);
    for (int lead : kIndependent) {
        Signal s = MovingAverage(t[lead], Samples(smoothSeconds, rate));
        for (std::size_t i = 0; i < n; ++i) m[i] += s[i] * s[i];
    }
    for (double& v : m) v = std::sqrt(v);
    return m;
}

struct Qrs {
    int on = 0, off = 0;
};

// QRS onset and offset: where the spatial velocity stays below `share` of its peak for 16 ms.
std::optional<Qrs> QrsAt(const Signal& v, int r, double share, int rate) {
    const int n = static_cast<int>(v.size());
    const int a = std::max(0, r - Samples(0.06, rate)),
              b = std::min(n - 1, r + Samples(0.06, rate));
    const int peak =
        static_cast<int>(std::max_element(v.begin() + a, v.begin() + b + 1) - v.begin());
    const double threshold = share * v[peak];
    if (v[peak] <= 0) return std::nullopt;
    const int sustain = Samples(0.016, rate);
    auto quiet = [&](int from, int step) {
        for (int j = 0; j < sustain; ++j) {
            const int i = from + step * j;
            if (i < 0 || i >= n || v[i] >= threshold) return false;
        }
        return true;
    };
    Qrs q;
    const int earliest = std::max(0, r - Samples(0.2, rate));
    for (q.on = peak; q.on >= earliest && !quiet(q.on, -1); --q.on) {
    }
    const int latest = std::min(n - 1, r + Samples(0.25, rate));
    for (q.off = peak; q.off <= latest && !quiet(q.off, +1); ++q.off) {
    }
    if (q.on < earliest || q.off > latest) return std::nullopt;
    const double ms = 1000.0 * (q.off - q.on) / rate;
    if (ms < 40 || ms > 250) return std::nullopt;
    return q;
}

// How the QRS ends are found on the spatial velocity: where it stays below `low` of its peak,
// the ends moved `inward`, or below `high` where that moves the ends by more than a fifth of the
// complex.
struct QrsRule {
    double low, high, inward;
};

// At a twentieth of the peak, so that a small Q wave or the slurred end of an S belongs to the
// complex; at a tenth where the baseline around it is too restless for that, which shows as
// ends that move by more than a small wave's width.
constexpr QrsRule kFullBand{0.05, 0.1, 0.0};
// A recording that holds nothing above 50 Hz (sampled at 100 Hz) reaches the velocity through the
// resampler's low-pass, which spreads each sharp end of the complex and rings around it: measured
// on the synthetic ECGs decimated to 100 Hz, a twentieth lies about 4 ms outside each end and a
// tenth takes the spread for a restless baseline. So the twentieth's ends move 4 ms inward and the
// restless test uses 0.13 (0.12 to 0.14 hold the table; 0.15 loses wide complexes).
constexpr QrsRule kTo50Hz{0.05, 0.13, 0.004};

std::optional<Qrs> FindQrs(const Template& t, int r, int rate, const QrsRule& rule) {
    const Signal v = Velocity(t, rate);
    const auto high = QrsAt(v, r, rule.high, rate);
    auto low = QrsAt(v, r, rule.low, rate);
    if (!high || !low) return high;
    const int inward = static_cast<int>(std::lround(rule.inward * rate));
    low->on += inward, low->off -= inward;
    // A wide complex has wider small waves at its ends.
    const int moved = std::max(Samples(0.012, rate), (high->off - high->on) / 5);
    if (high->on - low->on <= moved && low->off - high->off <= moved) return low;
    return high;
}

// The P wave before the QRS, found by its slopes so that a baseline that differs before and
// after it does not matter: the strongest slope activity in the window, from where its slope
// rises above a fifth of its steepest to where it falls below that again.
struct PWave {
    int on = 0, off = 0;
    double height = 0;  // µV over the independent leads together
};

// `notBefore`: where the previous beat's T wave ends, when that is known (else 0).
std::optional<PWave> FindP(const Template& t, const Qrs& q, double rrSeconds, int notBefore,
                           int rate) {
    const int k = Samples(0.01, rate);
    const int n = static_cast<int>(t[0].size());
    std::array<Signal, kIndependent.size()> s;
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        s[j] = MovingAverage(MovingAverage(t[kIndependent[j]], Samples(0.02, rate)),
                             Samples(0.02, rate));
    Signal pv(static_cast<std::size_t>(n), 0.0);
    for (const Signal& lead : s)
        for (int i = k; i + k < n; ++i) pv[i] += std::fabs(lead[i + k] - lead[i - k]) / (2.0 * k);
    const Signal activity = MovingAverage(pv, Samples(0.06, rate));

    // After the previous beat's T wave. PR intervals reach 0.4 s in first-degree block.
    const int start =
        std::max({k, notBefore, q.on - Samples(std::min(0.45, 0.45 * rrSeconds), rate)});
    // The search template may stop at the R peak, which a wide or odd complex begins after.
    const int end = std::min(q.on - Samples(0.02, rate), n - 1);
    const int margin = Samples(0.03, rate), limb = Samples(0.07, rate);
    if (end - margin <= start + margin) return std::nullopt;
    auto argmax = [](const Signal& v, int a, int b) {
        return static_cast<int>(std::max_element(v.begin() + a, v.begin() + b + 1) - v.begin());
    };
    const int centre = argmax(activity, start + margin, end - margin);
    int rise = argmax(pv, std::max(start, centre - limb), centre);
    int fall = argmax(pv, centre, std::min(end, centre + limb));
    // Of a notched or biphasic wave, the outer slopes delimit it: where an outer peak is nearly
    // as steep (within a tenth) it is taken, so that a near tie does not cut the wave.
    constexpr double outer = 0.9;
    for (int i = std::max(start, centre - limb) + 1; i < rise; ++i)
        if (pv[i] >= outer * pv[rise] && pv[i] >= pv[i - 1] && pv[i] >= pv[i + 1]) {
            rise = i;
            break;
        }
    for (int i = std::min(end, centre + limb) - 1; i > fall; --i)
        if (pv[i] >= outer * pv[fall] && pv[i] >= pv[i - 1] && pv[i] >= pv[i + 1]) {
            fall = i;
            break;
        }
    // A wave wider than the activity's 60 ms has a flat top, where noise may put the centre on
    // one slope; then both searches find that slope, and the other is the larger peak of the
    // slope beside it, either side.
    if (const int apart = Samples(0.02, rate); fall - rise < apart) {
        const int one = pv[rise] >= pv[fall] ? rise : fall;
        auto peakIn = [&](int a, int b) -> std::optional<int> {
            if (b <= a) return std::nullopt;
            const int i = argmax(pv, a, b);
            if (i == a || i == b) return std::nullopt;  // the same slope's flank, no peak
            return i;
        };
        const auto before = peakIn(std::max(start, one - limb), one - apart);
        const auto after = peakIn(one + apart, std::min(end, one + limb));
        if (before && (!after || pv[*before] >= pv[*after]))
            rise = *before, fall = one;
        else if (after)
            rise = one, fall = *after;
    }
    // A quarter of the way from the slope beside the wave (a sloping baseline has one) to the
    // steepest slope of the wave.
    const double floorOn = *std::min_element(pv.begin() + start, pv.begin() + rise + 1);
    const double floorOff = *std::min_element(pv.begin() + fall, pv.begin() + end + 1);
    const double thresholdOn = floorOn + 0.25 * (pv[rise] - floorOn);
    const double thresholdOff = floorOff + 0.25 * (pv[fall] - floorOff);
    int on = rise, off = fall;
    while (on > start && pv[on] > thresholdOn) --on;
    while (off < end && pv[off] > thresholdOff) ++off;
    // A wave that begins at the window's edge is not delimited: the window holds no P wave.
    if (on <= start || pv[on] > thresholdOn || pv[off] > thresholdOff || off <= on)
        return std::nullopt;

    // Its height above the line joining its ends, over the leads together.
    double height = 0;
    for (int i = on; i <= off; ++i) {
        double sum = 0;
        for (const Signal& lead : s) {
            const double line = lead[on] + (lead[off] - lead[on]) * (i - on) / double(off - on);
            sum += (lead[i] - line) * (lead[i] - line);
        }
        height = std::max(height, std::sqrt(sum));
    }
    const double duration = 1000.0 * (off - on) / rate, pr = 1000.0 * (q.on - on) / rate;
    if (height < 30.0 || duration < 40 || duration > 180 || pr < 70 || pr > 400)
        return std::nullopt;
    return PWave{on, off, height};
}

// How far single beats stray from the average beat over a wave: the RMS over the independent
// leads together of each smoothed beat's difference from the template, both taken from the line
// joining their values at the wave's ends, so that baseline wander does not count. A P wave must
// stand well above it; fibrillation waves, unrelated to the QRS, average out and do not.
double BeatScatter(const std::array<Signal, kStandardLeads>& x,
                   const std::vector<std::size_t>& beats, int before, const Template& t, int from,
                   int to, int rate) {
    const int smooth = Samples(0.02, rate);
    const int margin = smooth;
    const int a = std::max(0, from - margin),
              b = std::min(static_cast<int>(t[0].size()) - 1, to + margin);
    auto detrended = [&](Signal v) {
        v = MovingAverage(v, smooth);
        const double v0 = v[from - a], v1 = v[to - a];
        for (int i = from; i <= to; ++i)
            v[i - a] -= v0 + (v1 - v0) * (i - from) / double(to - from);
        return v;
    };
    std::array<Signal, kIndependent.size()> mean;
    for (std::size_t j = 0; j < kIndependent.size(); ++j)
        mean[j] =
            detrended(Signal(t[kIndependent[j]].begin() + a, t[kIndependent[j]].begin() + b + 1));
    // The median beat's RMS, so that a few early beats whose P wave differs do not decide.
    std::vector<double> perBeat;
    for (std::size_t beat : beats) {
        double sum = 0;
        for (std::size_t j = 0; j < kIndependent.size(); ++j) {
            Signal v(static_cast<std::size_t>(b - a + 1));
            for (int i = a; i <= b; ++i) v[i - a] = x[kIndependent[j]][beat - before + i];
            v = detrended(std::move(v));
            for (int i = from; i <= to; ++i)
                sum += (v[i - a] - mean[j][i - a]) * (v[i - a] - mean[j][i - a]);
        }
        perBeat.push_back(std::sqrt(sum / (to - from + 1)));
    }
    return Median(std::move(perBeat));
}

// The T wave's end by the tangent method on the smoothed magnitude: the tangent at the steepest
// point of the falling limb, followed to the isoelectric level.
std::optional<int> FindTEnd(const Template& t, const Qrs& q, double rrSeconds, int rate) {
    const Signal m = Magnitude(t, 0.04, rate);
    const int n = static_cast<int>(m.size());
    const int k = Samples(0.01, rate);
    // The T wave ends before the next beat's P wave.
    const int start = q.off + Samples(0.04, rate);
    const int end = std::min(n - 1 - k, q.on + Samples(std::min(0.6, 0.8 * rrSeconds), rate));
    if (end <= start) return std::nullopt;
    const int iso0 = std::max(0, q.on - Samples(0.02, rate));
    double iso = 0;
    for (int i = iso0; i <= q.on; ++i) iso += m[i];
    iso /= (q.on - iso0 + 1);
    const int peak =
        static_cast<int>(std::max_element(m.begin() + start, m.begin() + end + 1) - m.begin());
    if (m[peak] - iso < 50.0 || peak - start < Samples(0.02, rate) || peak >= end)
        return std::nullopt;
    int steepest = peak;
    double slope = 0;
    for (int i = std::max(peak, k); i <= std::min(end, peak + Samples(0.3, rate)); ++i) {
        const double s = (m[i + k] - m[i - k]) / (2.0 * k);
        if (s < slope) slope = s, steepest = i;
    }
    if (slope >= 0) return std::nullopt;
    const double tEnd = steepest + (iso - m[steepest]) / slope;
    if (!std::isfinite(tEnd) || tEnd <= peak || tEnd > n - 1) return std::nullopt;
    const int tOff = static_cast<int>(std::lround(tEnd));
    const double qt = 1000.0 * (tOff - q.on) / rate;
    if (qt < 200 || qt > 700 || qt > 900 * rrSeconds) return std::nullopt;
    return tOff;
}

// The frontal axis of the net area between two marks in I and aVF, degrees from -89 to 270.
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

int Milliseconds(int samples, int rate) {
    return static_cast<int>(std::lround(1000.0 * samples / rate));
}

}  // namespace

Measurements Measure(const Leads& leads, int rate, int recordedRate) {
    Measurements out;
    const QrsRule& rule = recordedRate > 0 && recordedRate <= kNarrowBandRate ? kTo50Hz : kFullBand;
    if (rate < kMinMeasuredRate) return out;
    const std::array<Signal, kStandardLeads> x = ToSignals(leads);
    const std::size_t n = x[0].size();
    const auto slopes = QrsSlopes(x, rate);
    out.rPeaks = Detect(slopes, rate);
    if (out.rPeaks.size() >= 2) {
        AlignBeats(slopes, out.rPeaks, n, rate);
        std::vector<double> rr;
        for (std::size_t i = 1; i < out.rPeaks.size(); ++i)
            rr.push_back(1000.0 * static_cast<double>(out.rPeaks[i] - out.rPeaks[i - 1]) / rate);
        // Aligning may move two peaks onto one sample at a rate too low for the refractory
        // period to part them: then no rate, rather than a division by 0.
        if (const double median = Median(rr); median > 0) {
            out.rrMs = median;
            out.heartRate = static_cast<int>(std::lround(60000.0 / median));
        }
    }

    const int before = Samples(kBeatBeforeSeconds, rate);
    const int length = before + Samples(kBeatAfterSeconds, rate);
    std::vector<std::size_t> whole;
    for (std::size_t r : out.rPeaks)
        if (r >= static_cast<std::size_t>(before) && r - before + length <= n) whole.push_back(r);
    const std::vector<std::size_t> beats = DominantBeats(x, whole, rate);
    if (beats.empty()) return out;
    out.beatsAveraged = beats.size();
    out.rIndex = before;

    // First without baseline correction to find the QRS onset, then each beat set to 0 on the
    // PR segment just before it, so amplitudes are measured from the isoelectric line.
    std::vector<std::array<double, kStandardLeads>> offsets(beats.size(),
                                                            std::array<double, kStandardLeads>{});
    Template t = MedianBeat(x, beats, before, length, offsets);
    const auto unleveled = FindQrs(t, before, rate, rule);
    const int onsetGuess = unleveled ? unleveled->on : before - Samples(0.05, rate);
    const int isoFrom = std::max(0, onsetGuess - Samples(0.02, rate));
    const int isoTo = std::max(isoFrom, onsetGuess - Samples(0.004, rate));
    for (std::size_t b = 0; b < beats.size(); ++b)
        for (int lead = 0; lead < kStandardLeads; ++lead) {
            double sum = 0;
            for (int k = isoFrom; k <= isoTo; ++k) sum += x[lead][beats[b] - before + k];
            offsets[b][lead] = sum / (isoTo - isoFrom + 1);
        }
    t = MedianBeat(x, beats, before, length, offsets);
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        std::vector<std::int16_t>& beat = out.averageBeats[lead];
        beat.resize(static_cast<std::size_t>(length));
        for (int k = 0; k < length; ++k)
            beat[k] =
                static_cast<std::int16_t>(std::clamp(std::lround(t[lead][k]), -32768L, 32767L));
    }

    const auto qrs = FindQrs(t, before, rate, rule);
    const int qrsFrom = qrs ? qrs->on : std::max(0, before - Samples(0.06, rate));
    const int qrsTo = qrs ? qrs->off : std::min(length - 1, before + Samples(0.08, rate));
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        auto [lo, hi] = std::minmax_element(t[lead].begin() + qrsFrom, t[lead].begin() + qrsTo + 1);
        out.amplitudes[lead].r = std::max(0.0, *hi) / kUnitsPerMv;
        out.amplitudes[lead].s = std::min(0.0, *lo) / kUnitsPerMv;
    }
    out.sv1Mv = -out.amplitudes[V1].s;
    out.rv5Mv = out.amplitudes[V5].r;
    if (!qrs) return out;

    out.hasQrs = true;
    out.qrsOn = qrs->on;
    out.qrsOff = qrs->off;
    out.qrsMs = Milliseconds(qrs->off - qrs->on, rate);
    out.qrsAxis = Axis(t, qrs->on, qrs->off, rate);
    const int st = qrs->off + Samples(0.06, rate);
    if (st < length)
        for (int lead = 0; lead < kStandardLeads; ++lead)
            out.amplitudes[lead].st = t[lead][st] / kUnitsPerMv;

    // Without a rhythm, windows are as for 60 bpm.
    const double rr = out.rrMs ? *out.rrMs / 1000.0 : 1.0;
    const std::optional<int> tEnd = FindTEnd(t, *qrs, rr, rate);
    if (tEnd) {
        out.hasT = true;
        out.tOff = *tEnd;
        out.qtMs = Milliseconds(*tEnd - qrs->on, rate);
        out.tAxis = Axis(t, qrs->off, *tEnd, rate);
        if (out.rrMs)
            out.qtcMs = static_cast<int>(std::lround(*out.qtMs / std::sqrt(*out.rrMs / 1000.0)));
    }

    // The P wave is searched on a median of the same beats that reaches further back, so that a
    // long PR with its wave's slopes and the smoothing around them fits; marks are then moved
    // into the average beat. Only the beats that have that much before them count, and only when
    // they are at least half of them; otherwise the average beat itself is searched.
    int shift = std::max(0, Samples(kPSearchBeforeSeconds, rate) - before);
    std::vector<std::size_t> pBeats;
    std::vector<std::array<double, kStandardLeads>> pOffsets;
    for (std::size_t b = 0; b < beats.size(); ++b)
        if (beats[b] >= static_cast<std::size_t>(before + shift))
            pBeats.push_back(beats[b]), pOffsets.push_back(offsets[b]);
    if (shift == 0 || 2 * pBeats.size() < beats.size()) {
        shift = 0;
        pBeats = beats;
        pOffsets = offsets;
    }
    // Up to the R peak: the P wave and its scatter lie before the QRS.
    const Template pt =
        shift == 0 ? t : MedianBeat(x, pBeats, before + shift, before + shift + 1, pOffsets);
    const Qrs pq{qrs->on + shift, qrs->off + shift};
    const int previousT = tEnd ? *tEnd + shift - Samples(rr, rate) + Samples(0.01, rate) : 0;
    auto p = FindP(pt, pq, rr, previousT, rate);
    // A mark before the average beat's first sample cannot be given: then no P wave, rather
    // than marks and a PR that disagree (a mark of 0 means "not found").
    if (p && p->on - shift >= 1 &&
        p->height >= BeatScatter(x, pBeats, before + shift, pt, p->on, p->off, rate)) {
        out.hasP = true;
        out.pOn = p->on - shift;
        out.pOff = p->off - shift;
        out.prMs = Milliseconds(pq.on - p->on, rate);
        out.pAxis = Axis(pt, p->on, p->off, rate);
    }
    return out;
}

}  // namespace qelecg
