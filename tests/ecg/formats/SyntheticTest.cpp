// The demo's synthetic recording, and what the measurements find in it.
#include <gtest/gtest.h>

#include <cmath>

#include "formats/Synthetic.h"
#include "measure/Measure.h"
#include "report/HostReport.h"

namespace qelecg {
namespace {

TEST(Synthetic, TwelveLeadsOfElevenSecondsAtFiveHundredHertz) {
    const Recording rec = MakeSyntheticRecording();
    EXPECT_EQ(rec.sampleRate, 500);
    EXPECT_EQ(rec.sampleCount, 5500u);
    for (int k = 0; k < kStandardLeads; ++k) EXPECT_EQ(rec.leads[k].size(), 5500u) << kLeadNames[k];
    for (int k = kStandardLeads; k < kLeadCount; ++k) EXPECT_TRUE(rec.leads[k].empty());
}

TEST(Synthetic, LimbLeadsFollowFromIAndII) {
    const Recording rec = MakeSyntheticRecording();
    for (std::size_t i = 0; i < rec.sampleCount; ++i) {
        const double a = rec.leads[I][i], b = rec.leads[II][i];
        // Each lead is rounded to 1 µV on its own.
        ASSERT_NEAR(rec.leads[III][i], b - a, 1.0) << i;
        ASSERT_NEAR(rec.leads[aVR][i], -(a + b) / 2, 1.5) << i;
        ASSERT_NEAR(rec.leads[aVL][i], a - b / 2, 1.5) << i;
        ASSERT_NEAR(rec.leads[aVF][i], b - a / 2, 1.5) << i;
    }
}

TEST(Synthetic, IsTheSameEveryTimeAndHasNoiseAndWander) {
    const Recording a = MakeSyntheticRecording(), b = MakeSyntheticRecording();
    EXPECT_EQ(a.leads, b.leads);
    // Wander: the level between beats drifts; noise: neighbouring samples there differ.
    const auto& v5 = a.leads[V5];
    int differing = 0;
    for (std::size_t i = 1; i < 200; ++i) differing += v5[i] != v5[i - 1];
    EXPECT_GT(differing, 50);
    EXPECT_NE(v5[0], 0);
}

TEST(Synthetic, MeasurementsFindTheModelsWaves) {
    const Recording rec = MakeSyntheticRecording();
    const Measurements m = Measure(WindowLeads(rec, ChooseWindow(rec, 0)), rec.sampleRate);
    ASSERT_TRUE(m.heartRate);
    EXPECT_NEAR(*m.heartRate, 72, 2);
    EXPECT_TRUE(m.hasP && m.hasQrs && m.hasT);
    // The model's waves are humps whose areas are 2/pi x height x duration. Over the 90 ms QRS
    // (Q 22.5 ms, R 49.5 ms, S 36 ms), I has -0.05 x 22.5 + 0.7 x 49.5 - 0.1 x 36 = 29.9 and
    // aVF = II - I/2 has 45.45 - 14.96 = 30.5 (in units of 2/pi mV ms), so the axis is
    // atan2(2 x 30.5 / sqrt 3, 29.9) = 50 degrees. P: I 0.08, aVF 0.13 - 0.04 = 0.09 of equal
    // duration: atan2(0.104, 0.08) = 52. T: I 0.2, aVF 0.3 - 0.1 = 0.2: 49.
    ASSERT_TRUE(m.qrsAxis && m.pAxis && m.tAxis);
    EXPECT_NEAR(*m.qrsAxis, 49, 4);
    EXPECT_NEAR(*m.pAxis, 52, 6);
    EXPECT_NEAR(*m.tAxis, 49, 6);
    // S of V1 is 0.9 mV deep, R of V5 1.6 mV high.
    EXPECT_NEAR(m.sv1Mv, 0.90, 0.05);
    EXPECT_NEAR(m.rv5Mv, 1.60, 0.06);
    ASSERT_TRUE(m.qrsMs && m.prMs && m.qtMs);
    EXPECT_GE(*m.qrsMs, 70);
    EXPECT_LE(*m.qrsMs, 110);
    EXPECT_GE(*m.prMs, 150);
    EXPECT_LE(*m.prMs, 220);
    EXPECT_GE(*m.qtMs, 360);
    EXPECT_LE(*m.qtMs, 450);
}

}  // namespace
}  // namespace qelecg
