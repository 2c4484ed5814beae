// The trace filters on signals of known spectra: what each passes, what it stops, and that no
// wave moves in time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "ecg/Helpers.h"
#include "formats/Readers.h"
#include "signal/Filters.h"

namespace qelecg {
namespace {

constexpr int kRate = 500;

std::vector<double> Sine(double hz, double seconds, double amplitude = 1000) {
    std::vector<double> x(static_cast<std::size_t>(seconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / kRate);
    return x;
}

// The amplitude of the `hz` component over the middle half (the ends aside).
double Amplitude(const std::vector<double>& x, double hz) {
    double re = 0, im = 0;
    const std::size_t from = x.size() / 4, to = 3 * x.size() / 4;
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / kRate;
        re += x[i] * std::cos(phase), im += x[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

// A recording of one lead at kRate.
template <typename Samples>
Recording OneLead(int lead, const Samples& x) {
    Recording rec;
    rec.sampleRate = kRate;
    rec.sampleCount = x.size();
    rec.leads[lead].assign(x.begin(), x.end());
    return rec;
}

enum Kind { kHigh, kLow, kNotch };

struct Band {
    Kind kind;
    double cornerHz;
    double toneHz;
    double minGain, maxGain;  // of the tone's amplitude
};

class Filter : public ::testing::TestWithParam<Band> {};

TEST_P(Filter, PassesAndStopsWhatItShould) {
    const Band b = GetParam();
    // Whole periods of slow tones: 40 s.
    const std::vector<double> x = Sine(b.toneHz, 40);
    const std::vector<double> y = b.kind == kHigh  ? HighPass(x, b.cornerHz, kRate)
                                  : b.kind == kLow ? LowPass(x, b.cornerHz, kRate)
                                                   : Notch(x, b.cornerHz, kRate);
    ASSERT_EQ(y.size(), x.size());
    const double gain = Amplitude(y, b.toneHz) / Amplitude(x, b.toneHz);
    EXPECT_GE(gain, b.minGain) << b.toneHz << " Hz";
    EXPECT_LE(gain, b.maxGain) << b.toneHz << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    KnownSpectra, Filter,
    ::testing::Values(
        // Baseline removal: the ECG's band passes, wander goes; -6 dB at the corner (two passes).
        Band{kHigh, 0.05, 1.0, 0.99, 1.01}, Band{kHigh, 0.05, 0.05, 0.45, 0.55},
        Band{kHigh, 0.05, 0.01, 0.0, 0.05}, Band{kHigh, 0.5, 0.1, 0.0, 0.05},
        Band{kHigh, 0.5, 5.0, 0.98, 1.01},
        // Low-pass: the QRS band passes, what lies well above the corner is stopped.
        Band{kLow, 150, 20, 0.99, 1.01}, Band{kLow, 40, 10, 0.98, 1.01},
        Band{kLow, 40, 40, 0.45, 0.55}, Band{kLow, 40, 150, 0.0, 0.02},
        Band{kLow, 100, 200, 0.0, 0.1},
        // Notch: mains goes, its neighbours stay.
        Band{kNotch, 50, 50, 0.0, 0.01}, Band{kNotch, 60, 60, 0.0, 0.01},
        Band{kNotch, 50, 40, 0.97, 1.01}, Band{kNotch, 50, 10, 0.99, 1.01}));

TEST(Filters, AnOffsetIsRemovedWithoutATransientAndNoWaveMoves) {
    // A 2 mV offset with a narrow pulse every second.
    std::vector<double> x(10 * kRate, 2000.0);
    for (std::size_t beat = 250; beat < x.size(); beat += kRate)
        for (int k = -10; k <= 10; ++k)
            x[beat + k] += 1000 * std::exp(-0.5 * (k / 4.0) * (k / 4.0));
    FilterSettings f;
    f.notchHz = 50;
    const Recording rec = OneLead(II, x);
    const Recording y = Filtered(rec, f);
    // Between the pulses the level is 0 from the first second on: the offset is gone.
    for (std::size_t i : {100u, 700u, 2700u, 4700u}) EXPECT_NEAR(y.leads[II][i], 0, 60) << i;
    // Zero phase: each pulse's peak stays on its sample.
    for (std::size_t beat = 250; beat < x.size(); beat += kRate) {
        const auto at =
            std::max_element(y.leads[II].begin() + beat - 20, y.leads[II].begin() + beat + 20) -
            y.leads[II].begin();
        EXPECT_EQ(static_cast<std::size_t>(at), beat);
    }
    EXPECT_TRUE(y.leads[I].empty());
    EXPECT_EQ(Filtered(rec, *FilterPreset("none")).leads[II], rec.leads[II]);
}

// A beat every second, its R peak at `rPeak` s into each: P, QRS and T as Gaussian humps, µV.
std::vector<double> BeatTrain(double seconds, double rPeak) {
    std::vector<double> x(static_cast<std::size_t>(seconds * kRate));
    const auto hump = [](double t, double at, double height, double width) {
        return height * std::exp(-0.5 * ((t - at) / width) * ((t - at) / width));
    };
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = double(i) / kRate;
        for (double r = rPeak - 1; r < seconds + 1; r += 1)
            x[i] += hump(t, r - 0.16, 100, 0.025) + hump(t, r - 0.02, -100, 0.006) +
                    hump(t, r, 1500, 0.01) + hump(t, r + 0.03, -300, 0.008) +
                    hump(t, r + 0.3, 300, 0.045);
    }
    return x;
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The level of each whole second: the median of its samples, which lie mostly between beats.
template <typename Samples>
std::vector<double> LevelPerSecond(const Samples& x, int rate) {
    std::vector<double> levels;
    for (std::size_t from = 0; from + std::size_t(rate) <= x.size(); from += std::size_t(rate))
        levels.push_back(Median(std::vector<double>(x.begin() + std::ptrdiff_t(from),
                                                    x.begin() + std::ptrdiff_t(from + rate))));
    return levels;
}

enum class End { kFirst, kLast };

struct Ending {
    const char* name;
    End end;
    // What the record does at that end: held at its R peak, a step, a slope.
    enum { kHeld, kStep, kSlope, kSlopeAndHeld } shape;
};

class Ends : public ::testing::TestWithParam<Ending> {};

TEST_P(Ends, LeaveTheBaselineFlatAcrossTheStrip) {
    const Ending e = GetParam();
    const bool last = e.end == End::kLast;
    // An R peak 100 ms from the end in question, as where a recorder stops on a held value.
    std::vector<double> x = BeatTrain(10, last ? 0.9 : 0.1);
    const std::size_t n = x.size(), hold = kRate / 10;
    const auto at = [&](std::size_t k) -> double& { return last ? x[n - 1 - k] : x[k]; };
    const double peak = at(hold);
    for (std::size_t k = 0; k < n; ++k) {
        const double t = double(k) / kRate;  // from the end in question
        if ((e.shape == Ending::kHeld || e.shape == Ending::kSlopeAndHeld) && k < hold)
            at(k) = peak;
        if (e.shape == Ending::kStep && k < 2 * hold) at(k) += 800;
        // 0.5 mV over the strip.
        if (e.shape == Ending::kSlope || e.shape == Ending::kSlopeAndHeld) at(k) += 50 * (10 - t);
    }
    for (double offset : {0.0, 2000.0}) {
        std::vector<double> in = x;
        for (double& v : in) v += offset;
        const std::vector<double> y = HighPass(in, 0.05, kRate);
        const std::vector<double> levels = LevelPerSecond(y, kRate);
        // The baseline removal takes the offset and the slope; what remains is flat.
        const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
        EXPECT_LT(*high - *low, 50)
            << e.name << ", offset " << offset << ": from " << *low << " to " << *high << " µV";
        // And the whole filter chain the same way.
        FilterSettings f;
        f.notchHz = 50;
        const std::vector<double> chain =
            LevelPerSecond(Filtered(OneLead(V5, in), f).leads[V5], kRate);
        const auto [lowChain, highChain] = std::minmax_element(chain.begin(), chain.end());
        EXPECT_LT(*highChain - *lowChain, 50) << e.name << ", offset " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(
    HeldStepAndSlope, Ends,
    ::testing::Values(Ending{"held at the end", End::kLast, Ending::kHeld},
                      Ending{"held at the start", End::kFirst, Ending::kHeld},
                      Ending{"step at the end", End::kLast, Ending::kStep},
                      Ending{"step at the start", End::kFirst, Ending::kStep},
                      Ending{"slope", End::kLast, Ending::kSlope},
                      Ending{"slope from the start", End::kFirst, Ending::kSlope},
                      Ending{"slope and hold at the end", End::kLast, Ending::kSlopeAndHeld},
                      Ending{"slope and hold at the start", End::kFirst, Ending::kSlopeAndHeld}),
    [](const auto& info) {
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(Filters, AWaveIsTheSameWhereverTheRecordEnds) {
    // The filter inside the record does not change with its ends: a beat train cut at a beat,
    // between beats and on a held peak gives the same samples in its middle.
    const std::vector<double> x = BeatTrain(12, 0.5);
    const std::vector<double> whole = HighPass(x, 0.05, kRate);
    for (std::size_t cut : {5400u, 5500u, 5750u}) {
        std::vector<double> part(x.begin(), x.begin() + std::ptrdiff_t(cut));
        const std::vector<double> y = HighPass(part, 0.05, kRate);
        for (std::size_t i = 2 * kRate; i < 3 * kRate; ++i)
            ASSERT_NEAR(y[i], whole[i], 30) << "cut at " << cut << ", sample " << i;
    }
}

// HR06002 (PTB-XL) ends on 100 ms held at an R-wave value in every lead; its chest leads must not
// slope over the strip because of it.
TEST(Filters, TheHeldEndOfARealRecordLeavesItsChestLeadsFlat) {
    const Recording rec = formats::ReadRecording((test::EcgDir() / "HR06002.hea").string());
    ASSERT_EQ(rec.sampleRate, 500);
    const Recording printed = Filtered(rec, *FilterPreset("diagnostic"));
    for (int lead : {V4, V5, V6}) {
        const std::vector<double> levels = LevelPerSecond(printed.leads[lead], rec.sampleRate);
        ASSERT_EQ(levels.size(), 10u);
        EXPECT_LT(std::abs(levels.back() - levels.front()), 100)
            << kLeadNames[lead] << ": " << levels.front() << " µV in the first second, "
            << levels.back() << " in the last";
    }
}

TEST(Filters, PresetsAndTheirNames) {
    EXPECT_EQ(Describe(*FilterPreset("diagnostic")), "0.05-150 Hz");
    EXPECT_EQ(Describe(*FilterPreset("muscle")), "0.5-40 Hz");
    EXPECT_EQ(Describe(*FilterPreset("none")), "none");
    FilterSettings notch;
    notch.notchHz = 60;
    EXPECT_EQ(Describe(notch), "0.05-150 Hz, 60 Hz notch");
    EXPECT_FALSE(FilterPreset("loud"));
}

}  // namespace
}  // namespace qelecg
