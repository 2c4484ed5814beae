// The measurements against synthetic ECGs whose wave boundaries are known: at 250, 500 and
// 1000 Hz, with noise and baseline wander, within the tolerances standards set for
// electrocardiographs' interval measurement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "HostReport.h"
#include "Measure.h"
#include "Synthetic.h"
#include "signal/Resample.h"

namespace qelprint {
namespace {

// Builds an ECG from known wave boundaries for each table row, resamples it to the workstation
// rate, measures the window chosen from 0 s and compares the results with the numbers the signal
// was built from. A row travels from the instantiation through GetParam into SyntheticEcg, so the
// expected values and the signal share one source. These three limits are the largest differences
// accepted, in ms or bpm.
constexpr int kToleranceMs = 10;    // PR, P width, QRS
constexpr int kQtToleranceMs = 25;  // QT
constexpr int kRateToleranceBpm = 1;

struct Case {
    int rate;
    double bpm, prMs, pMs, qrsMs, qtMs;
    bool hasP = true;
};

// GoogleTest accepts letters, digits and underscores in a parameter name. %g prints whole numbers
// without a decimal point, so the first row becomes Hz500_bpm72_PR160_P100_QRS90_QT380; a
// fractional value would put a dot into the name.
std::string Name(const ::testing::TestParamInfo<Case>& info) {
    const Case& c = info.param;
    char text[96];
    std::snprintf(text, sizeof text, "Hz%d_bpm%g_PR%g_P%g_QRS%g_QT%g%s", c.rate, c.bpm, c.prMs,
                  c.pMs, c.qrsMs, c.qtMs, c.hasP ? "" : "_noP");
    return text;
}

class Accuracy : public ::testing::TestWithParam<Case> {};

TEST_P(Accuracy, IntervalsWithinTheStandardsTolerances) {
    const Case& c = GetParam();
    SyntheticEcg e;
    e.rate = c.rate;
    e.heartRate = c.bpm;
    e.rrVariation = 0;
    e.prMs = c.prMs;
    e.pMs = c.pMs;
    e.qrsMs = c.qrsMs;
    e.qtMs = c.qtMs;
    e.hasP = c.hasP;
    e.noiseMv = 0.015;
    e.wanderMv = 0.1;
    // As the report measures: resampled to 500 Hz, the first ten seconds.
    const Recording rec = Resampled(MakeSyntheticRecording(e), kWorkstationRate);
    const Measurements m = Measure(WindowLeads(rec, ChooseWindow(rec, 0)), rec.sampleRate);

    // The optionals are dereferenced below, so a missing value has to end the test here.
    ASSERT_TRUE(m.heartRate);
    ASSERT_TRUE(m.qrsMs);
    ASSERT_TRUE(m.qtMs);
    // The factor holds because the recording was resampled to 500 Hz: 50 samples between onset and
    // offset are 100 ms.
    const int pWidth = (m.pOff - m.pOn) * 2;  // as the report prints it, 2 ms a sample
    // One table row per case, printed before the comparisons so that it appears for a failing case
    // too. A missing PR shows as -1.
    std::printf("| %d | %g | %g | %s | %s | %g | %d | %g | %d | %g | %d |\n", c.rate, c.bpm, c.prMs,
                c.hasP ? std::to_string(m.prMs.value_or(-1)).c_str() : "none",
                c.hasP ? (std::to_string(pWidth) + " / " + std::to_string(int(c.pMs))).c_str()
                       : (m.hasP ? "found" : "none"),
                c.qrsMs, *m.qrsMs, c.qtMs, *m.qtMs, c.bpm, *m.heartRate);
    EXPECT_NEAR(*m.heartRate, c.bpm, kRateToleranceBpm);
    EXPECT_NEAR(*m.qrsMs, c.qrsMs, kToleranceMs);
    EXPECT_NEAR(*m.qtMs, c.qtMs, kQtToleranceMs);
    // Without a P wave the right answer is no P and no PR at all, not a PR of zero.
    if (!c.hasP) {
        EXPECT_FALSE(m.hasP);
        EXPECT_FALSE(m.prMs);
        return;
    }
    ASSERT_TRUE(m.hasP);
    ASSERT_TRUE(m.prMs);
    EXPECT_NEAR(*m.prMs, c.prMs, kToleranceMs);
    EXPECT_NEAR(pWidth, c.pMs, kToleranceMs);
}

// The fastest row is the tightest: at 180 bpm a beat lasts 333 ms, and PR 120 plus QT 200 fill 320
// of them.
INSTANTIATE_TEST_SUITE_P(
    SyntheticEcgs, Accuracy,
    ::testing::Values(Case{500, 72, 160, 100, 90, 380}, Case{250, 72, 160, 100, 90, 380},
                      Case{1000, 72, 160, 100, 90, 380}, Case{500, 40, 200, 120, 100, 480},
                      Case{1000, 45, 320, 100, 90, 500}, Case{250, 60, 120, 80, 80, 400},
                      Case{500, 90, 180, 100, 160, 420}, Case{1000, 120, 140, 90, 110, 320},
                      Case{250, 150, 130, 80, 80, 260}, Case{500, 180, 120, 60, 70, 200},
                      Case{1000, 100, 240, 110, 140, 340}, Case{250, 70, 280, 100, 120, 400},
                      Case{500, 75, 0, 0, 90, 380, false}, Case{1000, 130, 0, 0, 120, 340, false},
                      Case{250, 50, 0, 0, 100, 460, false}),
    Name);

}  // namespace
}  // namespace qelprint
