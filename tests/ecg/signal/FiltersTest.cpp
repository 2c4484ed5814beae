// The trace filters on signals of known spectra: what each passes, what it stops, and that no
// wave moves in time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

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
    Recording rec;
    rec.sampleRate = kRate;
    rec.sampleCount = x.size();
    rec.leads[II].assign(x.begin(), x.end());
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
