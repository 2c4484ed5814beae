// Resampling to the report's 500 Hz on sines of known frequency: what passes, what is stopped.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "signal/Resample.h"

namespace qelecg {
namespace {

// Sines of the given amplitudes (µV) and frequencies summed, `seconds` long, in leads I and V1.
Recording Sines(int rate, double seconds, std::vector<std::pair<double, double>> parts) {
    Recording rec;
    rec.name = rec.source = "sines";
    rec.sampleRate = rate;
    rec.sampleCount = static_cast<std::size_t>(std::lround(seconds * rate));
    for (int lead : {I, V1}) {
        rec.leads[lead].resize(rec.sampleCount);
        for (std::size_t i = 0; i < rec.sampleCount; ++i) {
            double v = 0;
            for (auto [amplitude, hz] : parts)
                v += amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate);
            rec.leads[lead][i] = static_cast<std::int16_t>(std::lround(lead == V1 ? -v : v));
        }
    }
    return rec;
}

// The amplitude of the `hz` component in the middle of a lead (away from the edges).
double Amplitude(const std::vector<std::int16_t>& x, int rate, double hz) {
    double re = 0, im = 0;
    const std::size_t from = x.size() / 4, to = from + static_cast<std::size_t>(rate);  // 1 s
    for (std::size_t i = from; i < to; ++i) {
        const double phase = 2 * std::numbers::pi * hz * double(i) / rate;
        re += x[i] * std::cos(phase), im += x[i] * std::sin(phase);
    }
    return 2 * std::hypot(re, im) / rate;
}

struct Case {
    int from;
    double passHz;  // kept
    double stopHz;  // above the new Nyquist frequency, or 0
};

class Resampling : public ::testing::TestWithParam<Case> {};

TEST_P(Resampling, KeepsTheBandAndStopsWhatWouldAlias) {
    const Case c = GetParam();
    std::vector<std::pair<double, double>> parts = {{1000, c.passHz}};
    if (c.stopHz > 0) parts.push_back({1000, c.stopHz});
    const Recording in = Sines(c.from, 4, parts);
    const Recording out = Resampled(in, 500);
    EXPECT_EQ(out.sampleRate, 500);
    ASSERT_EQ(out.sampleCount, 2000u);
    ASSERT_EQ(out.leads[I].size(), 2000u);
    EXPECT_TRUE(out.leads[II].empty()) << "a lead not recorded stays so";
    // The wanted sine, sample for sample, at its time: no delay, no change of amplitude.
    for (std::size_t i = 100; i < 1900; ++i) {
        const double want = 1000 * std::sin(2 * std::numbers::pi * c.passHz * double(i) / 500);
        ASSERT_NEAR(out.leads[I][i], want, 3.0) << "sample " << i;
        ASSERT_EQ(out.leads[V1][i], -out.leads[I][i]) << "the leads stay aligned";
    }
    if (c.stopHz > 0) {
        // What the stopped sine would alias to at 500 Hz.
        const double alias = std::fabs(c.stopHz - 500 * std::round(c.stopHz / 500));
        EXPECT_LT(Amplitude(out.leads[I], 500, alias), 3.0) << c.stopHz << " Hz folds to " << alias;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, Resampling,
                         ::testing::Values(Case{1000, 10, 300}, Case{1000, 40, 400},
                                           Case{250, 12, 0}, Case{100, 8, 0}, Case{360, 25, 0}));

TEST(Resampling, A500HzRecordingIsLeftAsItIs) {
    const Recording in = Sines(500, 1, {{500, 7}});
    EXPECT_EQ(Resampled(in, 500).leads[I], in.leads[I]);
}

}  // namespace
}  // namespace qelecg
