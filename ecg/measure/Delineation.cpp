// QRS onset and end, T wave end and P wave on the average beats, and the narrow-band QRS rule.
#include "measure/Delineation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

#include "measure/Measure.h"

namespace qelecg::measure {
namespace {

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

// At a twentieth of the peak, so that a small Q wave or the slurred end of an S belongs to the
// complex; at a tenth where the baseline around it is too restless for that, which shows as
// ends that move by more than a small wave's width. The leads' waves move the onset by at most
// 2 ms and the end by at most 20 ms: the narrow band's onset cannot follow further without
// widening the synthetic complexes beyond the table's tolerance.
constexpr MarkRule kFullBand{0.05, 0.1, 0.0, 0.016, 0.002, 0.02, 0.0};
// A recording that holds nothing above 50 Hz (sampled at 100 Hz) reaches the velocity through the
// resampler's low-pass, which spreads each sharp end of the complex and rings around it: measured
// on the synthetic ECGs decimated to 100 Hz, a twentieth lies about 4 ms outside each end and a
// tenth takes the spread for a restless baseline. So the twentieth's ends move 4 ms inward and the
// restless test uses 0.13 (0.12 to 0.14 hold the table; 0.15 loses wide complexes). The leads'
// own QRS ends, taken there, widen the synthetic complexes by up to 20 ms. Their waves, on those
// complexes, begin up to 6 ms before the onset and end 2 to 4 ms after the end, where the
// complexes are already nearly as wide as the table allows; so they are taken 2 ms inside.
constexpr MarkRule kTo50Hz{0.05, 0.13, 0.004, 0.0, 0.002, 0.02, 0.002};

// How long the slope must stay below its threshold before the P wave's onset.
constexpr double kPOnsetQuietSeconds = 0.025;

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
    // The onset is where the slope stays below its threshold for a while: the dip at the top of
    // a notched wave's first hump, or between a biphasic wave's halves, is brief and lies inside
    // the wave. A quiet stretch cut short by the window's edge still counts; where there is none,
    // the first crossing.
    const int quiet = Samples(kPOnsetQuietSeconds, rate);
    int on = start, first = -1, run = 0;
    for (int i = rise; i >= start && run < quiet; --i) {
        if (pv[i] > thresholdOn) {
            run = 0;
            continue;
        }
        if (first < 0) first = i;
        if (run++ == 0) on = i;
    }
    if (run == 0) on = first >= 0 ? first : start;
    int off = fall;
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

}  // namespace

const MarkRule& MarkRuleFor(int recordedRate) {
    return recordedRate > 0 && recordedRate <= kNarrowBandRate ? kTo50Hz : kFullBand;
}

namespace {

std::optional<Qrs> SpatialQrs(const Template& t, int r, int rate, const MarkRule& rule) {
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

// The difference over a sample either side, absolute: a lead's slope at its finest scale.
Signal FineSlope(const Signal& x) {
    const int n = static_cast<int>(x.size());
    Signal d(x.size(), 0.0);
    for (int i = 1; i + 1 < n; ++i) d[i] = std::fabs(x[i + 1] - x[i - 1]) / 2.0;
    return d;
}

// The slope's lowest mean over 20 ms in the PR segment: windows starting from `from` (at least
// `first`) and ending 10 ms before `onset`; 0 where none fits.
double QuietestSlope(const Signal& slope, int first, int onset, int rate) {
    const int width = Samples(0.02, rate);
    const int from = std::max(first, onset - Samples(0.12, rate)),
              to = onset - Samples(0.01, rate) - width;
    double quiet = 0;
    for (int a = from; a <= to; ++a) {
        const double level =
            std::accumulate(slope.begin() + a, slope.begin() + a + width, 0.0) / width;
        quiet = a == from ? level : std::min(quiet, level);
    }
    return quiet;
}

// A lead's QRS ends: where its slope, smoothed over 8 ms, stays below a twentieth of its steepest
// in the complex, or three times its level in the quietest 20 ms before it, for 8 ms; searched
// outward from its first and last slopes above a fifth of the steepest, from 40 ms before to 60 ms
// after the spatial ends. None for a lead whose steepest slope is below 5 µV/ms.
std::optional<Qrs> LeadQrs(const Signal& x, const Qrs& spatial, int rate) {
    const int n = static_cast<int>(x.size());
    const Signal slope = MovingAverage(FineSlope(x), Samples(0.008, rate));
    const int from = std::max(1, spatial.on - Samples(0.04, rate)),
              to = std::min(n - 2, spatial.off + Samples(0.06, rate));
    const double steepest =
        *std::max_element(slope.begin() + spatial.on, slope.begin() + spatial.off + 1);
    if (steepest * rate / 1000.0 < 5.0) return std::nullopt;
    const double quiet = QuietestSlope(slope, 1, spatial.on, rate);
    const double threshold = std::max(0.05 * steepest, 3.0 * quiet);
    int first = -1, last = -1;
    for (int i = from; i <= to; ++i)
        if (slope[i] >= 0.2 * steepest) {
            if (first < 0) first = i;
            last = i;
        }
    if (first < 0) return std::nullopt;
    const int sustain = Samples(0.008, rate);
    const auto still = [&](int at, int step) {
        for (int j = 0; j < sustain; ++j)
            if (const int i = at + step * j; i < 1 || i > n - 2 || slope[i] >= threshold)
                return false;
        return true;
    };
    Qrs q{first, last};
    while (q.on > from && !still(q.on, -1)) --q.on;
    while (q.off < to && !still(q.off, +1)) ++q.off;
    return q;
}

// A lead's slope for its waves: the lead smoothed over 6 ms, the difference over 3 ms either
// side.
Signal WaveSlope(const Signal& x, int rate) {
    const int n = static_cast<int>(x.size());
    const Signal s = MovingAverage(x, Samples(0.006, rate));
    const int k = Samples(0.003, rate);
    Signal d(x.size(), 0.0);
    for (int i = k; i + k < n; ++i) d[i] = std::fabs(s[i + k] - s[i - k]) / (2.0 * k);
    return d;
}

// A lead's QRS ends from its waves, after the per-lead rule of Martinez et al. (2004): its first
// and last slope peaks (a tenth of its steepest inside the spatial complex, a fifth outside it,
// from 40 ms before to 40 ms after it), the onset where the slope falls below a twentieth of the
// first, the end below a twentieth of the last, neither below 3 % of the steepest nor twice the
// slope's level in the quietest 20 ms of the PR segment. The smoothing spreads a sharp end by up
// to 6 ms outward, so the end then moves back inward while the fine slope stays below the same
// threshold. None for a lead whose slope reaches no end within that span, or whose steepest
// slope is below `least`: a small lead's ends follow its noise.
std::optional<Qrs> WaveEnds(const Signal& d, const Signal& fine, const Qrs& spatial, double least,
                            int rate) {
    const int n = static_cast<int>(d.size());
    const int k = Samples(0.003, rate);
    const int from = std::max(k + 1, spatial.on - Samples(0.04, rate)),
              to = std::min(n - k - 2, spatial.off + Samples(0.04, rate));
    const double steepest = *std::max_element(d.begin() + spatial.on, d.begin() + spatial.off + 1);
    if (steepest < least || steepest * rate / 1000.0 < 5.0) return std::nullopt;
    const double quiet = QuietestSlope(d, k + 1, spatial.on, rate);
    int first = -1, last = -1;
    for (int i = from; i <= to; ++i) {
        const double share = i >= spatial.on && i <= spatial.off ? 0.1 : 0.2;
        if (d[i] >= share * steepest && d[i] >= d[i - 1] && d[i] >= d[i + 1]) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return std::nullopt;
    const double floor = std::max(2.0 * quiet, 0.03 * steepest);
    const double onBelow = std::max(0.05 * d[first], floor),
                 offBelow = std::max(0.05 * d[last], floor);
    Qrs q{first, last};
    while (q.on > from && d[q.on] > onBelow) --q.on;
    while (q.off < to && d[q.off] > offBelow) ++q.off;
    if (q.on <= from || q.off >= to) return std::nullopt;
    const int spread = Samples(0.006, rate);
    for (int j = 0; j < spread && q.on < first && fine[q.on + 1] <= onBelow; ++j) ++q.on;
    for (int j = 0; j < spread && q.off > last && fine[q.off - 1] <= offBelow; ++j) --q.off;
    return q;
}

// The spatial ends moved outward, by at most the rule's bounds, to the second earliest onset and
// second latest end of the leads' waves (taken the rule's `wavesInward` inside), over all twelve
// leads (a cardiologist reads the derived ones too); a lead whose steepest slope is below a
// quarter of the steepest lead's is left out.
void WidenToWaves(const Template& t, Qrs& q, const MarkRule& rule, int rate) {
    std::array<Signal, kStandardLeads> d;
    double steepest = 0;
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        d[lead] = WaveSlope(t[lead], rate);
        steepest = std::max(steepest,
                            *std::max_element(d[lead].begin() + q.on, d[lead].begin() + q.off + 1));
    }
    std::vector<int> ons, offs;
    for (int lead = 0; lead < kStandardLeads; ++lead)
        if (const auto w = WaveEnds(d[lead], FineSlope(t[lead]), q, 0.25 * steepest, rate))
            ons.push_back(w->on), offs.push_back(w->off);
    if (ons.size() < 3) return;
    std::sort(ons.begin(), ons.end());
    std::sort(offs.begin(), offs.end(), std::greater<>());
    const auto samples = [rate](double seconds) {
        return static_cast<int>(std::lround(seconds * rate));
    };
    const int inward = samples(rule.wavesInward);
    q.on = std::max(q.on - samples(rule.wavesOnset), std::min(q.on, ons[1] + inward));
    q.off = std::min(q.off + samples(rule.wavesEnd), std::max(q.off, offs[1] - inward));
}

}  // namespace

// The spatial velocity's ends, widened where the independent leads' own ends lie beyond them
// (the second earliest onset and second latest end of those leads, so that one lead alone does
// not): a wave of one or two leads adds little to the velocity. The derived limb leads are left
// out: they repeat I and II. Then outward to the leads' waves.
std::optional<Qrs> FindQrs(const Template& t, int r, int rate, const MarkRule& rule) {
    auto q = SpatialQrs(t, r, rate, rule);
    if (!q) return q;
    if (rule.leadWidens > 0) {
        std::vector<int> ons, offs;
        for (int lead : kIndependent)
            if (const auto l = LeadQrs(t[lead], *q, rate))
                ons.push_back(l->on), offs.push_back(l->off);
        if (ons.size() >= 2) {
            std::sort(ons.begin(), ons.end());
            std::sort(offs.begin(), offs.end(), std::greater<>());
            const int widens = Samples(rule.leadWidens, rate);
            if (ons[1] < q->on - widens) q->on = ons[1];
            if (offs[1] > q->off + widens) q->off = offs[1];
        }
    }
    if (rule.wavesOnset > 0 || rule.wavesEnd > 0) WidenToWaves(t, *q, rule, rate);
    return q;
}

namespace {

// The tangent's slope is taken over 10 ms either side; the spatial magnitude's T wave must stand
// 50 µV above the PR level.
constexpr double kTangentSeconds = 0.01;
constexpr double kSpatialTMinimumMicrovolts = 50;

// The QT intervals a T wave's end may give: none shorter than 200 ms or longer than 700 ms, nor
// longer than nine tenths of the RR interval.
bool PlausibleQt(int tOff, const Qrs& q, double rrSeconds, int rate) {
    const double qt = 1000.0 * (tOff - q.on) / rate;
    return qt >= 200 && qt <= 700 && qt <= 900 * rrSeconds;
}

// Where a T wave may lie in a template of `n` samples: from 40 ms after the QRS to before the next
// beat's P wave; the PR level is taken over the 20 ms before the QRS onset.
struct TWindow {
    int start = 0, end = 0, isoFrom = 0, isoTo = 0;
};

std::optional<TWindow> TWindowOf(int n, const Qrs& q, double rrSeconds, int rate) {
    const int k = Samples(kTangentSeconds, rate);
    TWindow w;
    w.start = q.off + Samples(0.04, rate);
    w.end = std::min(n - 1 - k, q.on + Samples(std::min(0.6, 0.8 * rrSeconds), rate));
    w.isoFrom = std::max(0, q.on - Samples(0.02, rate));
    w.isoTo = q.on;
    if (w.end <= w.start) return std::nullopt;
    return w;
}

// The falling limb of a T wave on one signal: its peak, the largest value or with `eitherSign`
// the largest excursion either way from the PR level, standing `minHeight` µV out, and the
// steepest point within 300 ms after it.
struct FallingLimb {
    int peak = 0, steepest = 0;
    double iso = 0, sign = 1, slope = 0;  // slope: µV a sample at the steepest point, towards iso
};

std::optional<FallingLimb> FindFallingLimb(const Signal& s, const TWindow& w, double minHeight,
                                           bool eitherSign, int rate) {
    const int k = Samples(kTangentSeconds, rate);
    FallingLimb f;
    for (int i = w.isoFrom; i <= w.isoTo; ++i) f.iso += s[i];
    f.iso /= (w.isoTo - w.isoFrom + 1);
    const auto size = [&](int i) { return eitherSign ? std::fabs(s[i] - f.iso) : s[i]; };
    f.peak = w.start;
    for (int i = w.start; i <= w.end; ++i)
        if (size(i) > size(f.peak)) f.peak = i;
    const double height = s[f.peak] - f.iso;
    if ((eitherSign ? std::fabs(height) : height) < minHeight ||
        f.peak - w.start < Samples(0.02, rate) || f.peak >= w.end)
        return std::nullopt;
    f.sign = height > 0 ? 1 : -1;
    f.steepest = f.peak;
    for (int i = std::max(f.peak, k); i <= std::min(w.end, f.peak + Samples(0.3, rate)); ++i) {
        const double d = f.sign * (s[i + k] - s[i - k]) / (2.0 * k);
        if (d < f.slope) f.slope = d, f.steepest = i;
    }
    if (f.slope >= 0) return std::nullopt;
    return f;
}

// The tangent method: the tangent at the limb's steepest point, followed to the PR level; the
// end must lie before `latest`.
std::optional<int> TangentEnd(const Signal& s, const TWindow& w, double minHeight, bool eitherSign,
                              int latest, int rate) {
    const auto f = FindFallingLimb(s, w, minHeight, eitherSign, rate);
    if (!f) return std::nullopt;
    const double end = f->steepest - f->sign * (s[f->steepest] - f->iso) / f->slope;
    if (!std::isfinite(end) || end <= f->peak || end > latest) return std::nullopt;
    return static_cast<int>(std::lround(end));
}

// The trapezium's area: from the limb's steepest point m to a point r 100 ms after it, the end is
// the point t that makes the trapezium (m, s[m]), (t, s[t]), (r, s[t]), (r, s[m]) largest. Unlike
// the tangent, it follows a tail that flattens slowly to the baseline, as cardiologists do.
constexpr double kTrapeziumSeconds = 0.1;

// The trapezium's end lies at most this far after the tangent's: on a limb that meets the
// baseline at its steepest, as a synthetic one may, the area has no clear peak.
constexpr double kTrapeziumAfterTangentSeconds = 0.02;

std::optional<int> TrapeziumEnd(const Signal& s, const TWindow& w, double minHeight, int latest,
                                int rate) {
    const auto f = FindFallingLimb(s, w, minHeight, true, rate);
    if (!f) return std::nullopt;
    const int m = f->steepest, r = std::min(latest, m + Samples(kTrapeziumSeconds, rate));
    double largest = -1;
    int end = -1;
    for (int i = m; i <= r; ++i)
        if (const double area = f->sign * (s[m] - s[i]) * (2.0 * r - i - m); area > largest)
            largest = area, end = i;
    if (end <= f->peak || end >= r) return std::nullopt;
    return end;
}

}  // namespace

std::optional<int> SpatialTEnd(const Template& t, const Qrs& q, double rrSeconds, int rate) {
    const Signal m = Magnitude(t, 0.04, rate);
    const int n = static_cast<int>(m.size());
    const auto w = TWindowOf(n, q, rrSeconds, rate);
    if (!w) return std::nullopt;
    const auto tOff = TangentEnd(m, *w, kSpatialTMinimumMicrovolts, false, n - 1, rate);
    if (!tOff || !PlausibleQt(*tOff, q, rrSeconds, rate)) return std::nullopt;
    return tOff;
}

// A lead's T wave is marked where it stands 80 µV from the PR level, which a flat T does not:
// its tangent would follow the noise.
namespace {
constexpr double kLeadTMinimumMicrovolts = 80;
// The lead smoothed over 20 ms for its tangent, as the spatial magnitude is.
constexpr double kLeadTSmoothSeconds = 0.02;
// The leads' end may lie this far after the spatial one, which is early by some 10 ms against
// cardiologists' marks; further, a lead's end has met a U wave or the next P wave.
constexpr double kLeadTLaterSeconds = 0.1;

}  // namespace

// Lead by lead the trapezium's end, and of the leads' ends
// the second latest, so that one lead's stray end does not set it alone (a global end as
// electrocardiographs give it); the spatial magnitude's end where fewer than three leads have a
// T wave.
std::optional<int> FindTEnd(const Template& t, const Qrs& q, double rrSeconds, int rate) {
    const auto spatial = SpatialTEnd(t, q, rrSeconds, rate);
    if (!spatial) return spatial;
    const auto w = TWindowOf(static_cast<int>(t[0].size()), q, rrSeconds, rate);
    if (!w) return spatial;
    std::vector<int> ends;
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        const Signal sm = MovingAverage(t[lead], Samples(kLeadTSmoothSeconds, rate));
        auto end = TangentEnd(sm, *w, kLeadTMinimumMicrovolts, true, w->end, rate);
        if (end)
            if (const auto area = TrapeziumEnd(sm, *w, kLeadTMinimumMicrovolts, w->end, rate))
                end = std::min(*area, *end + Samples(kTrapeziumAfterTangentSeconds, rate));
        if (end) ends.push_back(*end);
    }
    if (ends.size() < 3) return spatial;
    std::sort(ends.begin(), ends.end());
    const int tOff = ends[ends.size() - 2];
    if (!PlausibleQt(tOff, q, rrSeconds, rate) ||
        tOff > *spatial + Samples(kLeadTLaterSeconds, rate))
        return spatial;
    return tOff;
}

std::optional<PSearch> SearchP(const std::array<Signal, kStandardLeads>& x,
                               const std::vector<std::size_t>& beats, const BeatOffsets& offsets,
                               int before, const Template& t, const Qrs& qrs,
                               const std::optional<int>& tEnd, double rrSeconds, int rate) {
    // The P wave is searched on a median of the same beats that reaches further back, so that a
    // long PR with its wave's slopes and the smoothing around them fits; marks are then moved
    // into the average beat. Only the beats that have that much before them count, and only when
    // they are at least half of them; otherwise the average beat itself is searched.
    int shift = std::max(0, Samples(kPSearchBeforeSeconds, rate) - before);
    std::vector<std::size_t> pBeats;
    BeatOffsets pOffsets;
    for (std::size_t b = 0; b < beats.size(); ++b)
        if (beats[b] >= static_cast<std::size_t>(before + shift))
            pBeats.push_back(beats[b]), pOffsets.push_back(offsets[b]);
    if (shift == 0 || 2 * pBeats.size() < beats.size()) {
        shift = 0;
        pBeats = beats;
        pOffsets = offsets;
    }
    // Up to the R peak: the P wave and its scatter lie before the QRS.
    Template pt =
        shift == 0 ? t : MedianBeat(x, pBeats, before + shift, before + shift + 1, pOffsets);
    const Qrs pq{qrs.on + shift, qrs.off + shift};
    const int previousT = tEnd ? *tEnd + shift - Samples(rrSeconds, rate) + Samples(0.01, rate) : 0;
    auto p = FindP(pt, pq, rrSeconds, previousT, rate);
    // A mark before the average beat's first sample cannot be given: then no P wave, rather
    // than marks and a PR that disagree (a mark of 0 means "not found").
    if (p && p->on - shift >= 1 &&
        p->height >= BeatScatter(x, pBeats, before + shift, pt, p->on, p->off, rate))
        return PSearch{std::move(pt), shift, *p};
    return std::nullopt;
}

}  // namespace qelecg::measure
