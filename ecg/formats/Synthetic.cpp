#include "formats/Synthetic.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <stdexcept>

namespace qelecg {
namespace {

// A wave's span within the beat, in s from the QRS onset, and where its peak lies (0 to 1).
struct Span {
    double from, to, peak = 0.5;
};

// P, Q, R, S, T of a beat with the given intervals (ms). The QRS pieces overlap as a real
// complex does; Q begins at the onset and S ends at the offset.
std::array<Span, 5> Spans(const SyntheticEcg& e) {
    const double pr = e.prMs / 1000, p = e.pMs / 1000, qrs = e.qrsMs / 1000, qt = e.qtMs / 1000;
    const double jt = qt - qrs;
    return {{
        {-pr, -pr + p},
        {0, 0.25 * qrs},
        {0.15 * qrs, 0.7 * qrs},
        {0.6 * qrs, qrs},
        {qrs + 0.3 * jt, qt, 0.6},  // rises slowly, falls steeply to its end
    }};
}

// A hump of height 1 over [0, 1] peaking at `peak`: a quarter sine up, a quarter sine down, so
// it leaves and meets the baseline with a slope, at exact times. A smooth hump (the P wave's)
// is its square: it leaves the baseline without a corner, as a P wave does.
double Hump(double x, double peak, bool smooth) {
    if (x <= 0 || x >= 1) return 0;
    const double v = x < peak ? std::sin(std::numbers::pi / 2 * x / peak)
                              : std::cos(std::numbers::pi / 2 * (x - peak) / (1 - peak));
    return smooth ? v * v : v;
}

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

double BeatMv(double t, const std::array<Span, 5>& spans, const std::array<double, 5>& heights,
              bool hasP) {
    double mv = 0;
    for (std::size_t w = hasP ? 0 : 1; w < spans.size(); ++w)
        mv += heights[w] *
              Hump((t - spans[w].from) / (spans[w].to - spans[w].from), spans[w].peak, w == 0);
    return mv;
}

std::int16_t Microvolts(double mv) {
    return static_cast<std::int16_t>(std::clamp(std::lround(mv * kUnitsPerMv), -32768L, 32767L));
}

}  // namespace

Recording MakeSyntheticRecording(const SyntheticEcg& e) {
    if (e.rate <= 0) throw std::invalid_argument("the sample rate must be positive");
    if (!(e.heartRate > 0) || e.qrsMs <= 0 || e.qtMs <= e.qrsMs || (e.hasP && e.pMs <= 0))
        throw std::invalid_argument("the intervals must be positive, QT longer than QRS");
    Recording rec;
    rec.name = "demo";
    rec.source = "built-in";
    rec.sampleRate = e.rate;
    rec.sampleCount = static_cast<std::size_t>(kSyntheticSeconds * e.rate);

    // QRS onsets, the RR interval breathing over 4.5 s.
    std::vector<double> beats;
    const double rr = 60.0 / e.heartRate;
    for (double t = kSyntheticFirstQrs; t < kSyntheticSeconds + 1;
         t += rr * (1 + e.rrVariation * std::sin(2 * std::numbers::pi * t / 4.5)))
        beats.push_back(t);
    const std::array<Span, 5> spans = Spans(e);

    std::array<std::vector<double>, kStandardLeads> mv;
    Noise noise(e.seed);
    for (std::size_t j = 0; j < kDrawn.size(); ++j) {
        std::vector<double>& lead = mv[kDrawn[j]];
        lead.resize(rec.sampleCount);
        const double phase = 0.7 * static_cast<double>(j);
        for (std::size_t i = 0; i < rec.sampleCount; ++i) {
            const double t = static_cast<double>(i) / e.rate;
            double v = 0;
            for (double q : beats)
                if (t > q + spans[0].from - 0.01 && t < q + spans[4].to + 0.01)
                    v += BeatMv(t - q, spans, kHeights[j], e.hasP);
            v += e.wanderMv * (std::sin(2 * std::numbers::pi * 0.23 * t + phase) +
                               0.375 * std::sin(2 * std::numbers::pi * 0.07 * t + 2 * phase));
            v += e.noiseMv * noise.Gaussian();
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

Recording MakeSyntheticRecording(int rate) {
    SyntheticEcg e;
    e.rate = rate;
    return MakeSyntheticRecording(e);
}

}  // namespace qelecg
