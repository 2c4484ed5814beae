// Rhythms and conduction that change what is measured: pacemaker spikes, flutter waves taken for
// a P wave, and a bundle branch block's late wave.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "ecg/Helpers.h"
#include "formats/Readers.h"
#include "formats/Synthetic.h"
#include "measure/MeasureWindow.h"

namespace qelecg {
namespace {

Measurements MeasureAll(const Recording& rec) {
    return MeasureWindow(rec, ChooseWindow(rec, 0), rec.sampleRate);
}

// A dual-chamber pacemaker: an atrial spike 200 ms before each ventricular one, which comes just
// before the QRS. Spikes of 1 ms, 4 mV, in every lead, as recorders without a pacing filter
// show them.
Recording Paced(Recording rec, const std::vector<std::size_t>& rPeaks) {
    for (std::size_t r : rPeaks)
        for (std::size_t spike : {r - 125, r - 25})  // 250 and 50 ms before the R peak
            for (int lead = 0; lead < kStandardLeads; ++lead)
                rec.leads[lead][spike] = static_cast<std::int16_t>(
                    std::clamp(rec.leads[lead][spike] + 4000, -32768, 32767));
    return rec;
}

TEST(Pacing, SpikesAreNeitherBeatsNorPartOfTheAverageBeat) {
    SyntheticEcg ecg;
    ecg.heartRate = 60;
    const Recording plain = MakeSyntheticRecording(ecg);
    const Measurements before = MeasureAll(plain);
    ASSERT_TRUE(before.heartRate && before.qrsMs && before.qtMs);
    EXPECT_EQ(before.pacingSpikes, 0u);

    std::vector<std::size_t> peaks;
    for (std::size_t r : before.rPeaks)
        if (r >= 150) peaks.push_back(r);
    const Measurements paced = MeasureAll(Paced(plain, peaks));
    EXPECT_EQ(paced.pacingSpikes, 2 * peaks.size());
    ASSERT_TRUE(paced.heartRate && paced.qrsMs && paced.qtMs);
    EXPECT_EQ(*paced.heartRate, *before.heartRate);
    EXPECT_EQ(paced.rPeaks.size(), before.rPeaks.size());
    EXPECT_NEAR(*paced.qrsMs, *before.qrsMs, 4);
    EXPECT_NEAR(*paced.qtMs, *before.qtMs, 4);
}

TEST(Pacing, NoRealRecordingOfTheTestsHasSpikes) {
    for (const char* name :
         {"A0001", "A0004", "E07509", "E07514", "HR06002", "JS00001", "JS20003", "s0010_re"}) {
        const Recording rec = formats::ReadRecording((test::EcgDir() / name).string());
        EXPECT_EQ(MeasureAll(rec).pacingSpikes, 0u) << name;
    }
}

// LUDB's cardiologists marked no P wave in this typical flutter, whose ventricles follow its
// waves with a varying block; one flutter wave stands before every QRS like a P wave.
TEST(Rhythm, FlutterWavesGiveNoPWaveNorPr) {
    const Recording rec = formats::ReadRecording(
        (std::filesystem::path(QEL_TESTS_DIR) / "data" / "ludb" / "103").string());
    const Measurements m = MeasureAll(rec);
    EXPECT_FALSE(m.hasP);
    EXPECT_FALSE(m.prMs);
    EXPECT_FALSE(m.pAxis);
    EXPECT_TRUE(m.qrsMs);
}

// Sinus rhythms keep their P wave, the irregular ones with their extrasystoles too.
TEST(Rhythm, SinusPWavesAreKept) {
    for (const char* name : {"142", "172", "198", "130"}) {
        const Recording rec = formats::ReadRecording(
            (std::filesystem::path(QEL_TESTS_DIR) / "data" / "ludb" / name).string());
        EXPECT_TRUE(MeasureAll(rec).hasP) << name;
    }
}

// A sinus P wave whose slope falls below the onset's threshold for a moment inside the wave: an
// onset taken there left too little of the wave for it to count. The cardiologists' PR, as
// bench/Accuracy.cpp takes it from their marks (tests/data/ludb/SOURCES.md), is 176 ms.
TEST(Rhythm, NotchedSinusPWaveIsFoundWithItsPr) {
    const Recording rec = formats::ReadRecording(
        (std::filesystem::path(QEL_TESTS_DIR) / "data" / "ludb" / "124").string());
    const Measurements m = MeasureAll(rec);
    ASSERT_TRUE(m.hasP);
    ASSERT_TRUE(m.prMs);
    EXPECT_NEAR(*m.prMs, 176, 10);
}

// The P wave of this record begins some 60 ms before the QRS in the leads where it stands out;
// several leads' marks begin far earlier, on baseline that differs from beat to beat, which
// gives a first-degree block that the recording does not show.
TEST(Rhythm, PrIsNotTakenFromTheBaselineBeforeThePWave) {
    const Recording rec = formats::ReadRecording(
        (std::filesystem::path(QEL_TESTS_DIR) / "data" / "ludb" / "130").string());
    const Measurements m = MeasureAll(rec);
    ASSERT_TRUE(m.prMs);
    EXPECT_LT(*m.prMs, 200);
}

}  // namespace
// A complete right bundle branch block (LUDB 108, cardiologists' QRS 152 ms) is printed as one,
// 120 ms or more: its late R' in V1 adds little to the spatial velocity. Complexes without a
// block are not widened by it (142: 88 ms, 172: 104 ms).
TEST(Conduction, BundleBranchBlockIsWideNormalComplexesAreNot) {
    const auto qrsOf = [](const char* name) {
        const Recording rec = formats::ReadRecording(
            (std::filesystem::path(QEL_TESTS_DIR) / "data" / "ludb" / name).string());
        return MeasureAll(rec).qrsMs.value_or(0);
    };
    EXPECT_GE(qrsOf("108"), 120);
    EXPECT_NEAR(qrsOf("142"), 88, 10);
    EXPECT_NEAR(qrsOf("172"), 104, 10);
}

}  // namespace qelecg
