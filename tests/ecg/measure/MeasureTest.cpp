// Measurements on the real recordings and on signals made here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "ecg/Helpers.h"
#include "formats/WfdbRecording.h"
#include "measure/Measure.h"
#include "report/HostReport.h"

namespace qelecg {
namespace {

struct Measured {
    Recording rec;
    Measurements m;
};

Measured MeasureRecord(const std::string& name, double start = 0) {
    Measured r{ReadWfdbRecording((test::EcgDir() / (name + ".hea")).string()), {}};
    const ReportWindow w = ChooseWindow(r.rec, start);
    r.m = Measure(WindowLeads(r.rec, w), r.rec.sampleRate);
    return r;
}

// R peaks counted by hand. Each record's lead was plotted and every QRS complex inside the ten
// seconds located by eye; the sample of each R peak was then read off as the largest value of
// that lead within 0.1 s of the spot. Rate = 60 x (peaks - 1) / (last - first) s.
struct HandCount {
    const char* record;
    const char* lead;
    std::size_t peaks;
    std::size_t first, last;  // samples at 500 Hz
    double bpm;
};

constexpr HandCount kHandCounts[] = {
    // Sinus bradycardia, tall T waves: 7 complexes, at about 1.1, 2.6, 4.1, 5.6, 7.1, 8.5 and
    // 9.9 s; the T wave cut by the start of the recording is not one.
    {"HR06002", "II", 7, 555, 4943, 60.0 * 6 / (4388 / 500.0)},
    // Sinus bradycardia with RBBB: 8 complexes, about every 1.24 s from 0.3 s to 9.0 s.
    {"E07509", "II", 8, 152, 4500, 60.0 * 7 / (4348 / 500.0)},
    // Sinus tachycardia with much muscle noise in II, counted in V1: 19 complexes from 0.2 s
    // to 9.6 s.
    {"E07514", "V1", 19, 100, 4805, 60.0 * 18 / (4705 / 500.0)},
};

class HandCounted : public ::testing::TestWithParam<HandCount> {};

TEST_P(HandCounted, HeartRateIsWithinTwoBeatsPerMinuteOfTheCount) {
    const HandCount& c = GetParam();
    const Measured r = MeasureRecord(c.record);
    ASSERT_TRUE(r.m.heartRate);
    EXPECT_NEAR(*r.m.heartRate, c.bpm, 2.0);
    ASSERT_EQ(r.m.rPeaks.size(), c.peaks);
    // The detector marks the steepest point of the complex, not the lead's maximum: near it.
    EXPECT_NEAR(double(r.m.rPeaks.front()), double(c.first), 0.04 * 500);
    EXPECT_NEAR(double(r.m.rPeaks.back()), double(c.last), 0.04 * 500);
}

INSTANTIATE_TEST_SUITE_P(Measure, HandCounted, ::testing::ValuesIn(kHandCounts),
                         [](const auto& info) { return std::string(info.param.record); });

class EveryRecord : public ::testing::TestWithParam<const char*> {};

TEST_P(EveryRecord, AverageBeatsSpanOneSecondAndMarksAreInOrder) {
    const Measured r = MeasureRecord(GetParam());
    const Measurements& m = r.m;
    ASSERT_GE(m.beatsAveraged, 5u);
    const std::size_t length = static_cast<std::size_t>(r.rec.sampleRate);  // 0.4 s + 0.6 s
    for (int k = 0; k < kStandardLeads; ++k)
        EXPECT_EQ(m.averageBeats[k].size(), length) << kLeadNames[k];
    EXPECT_EQ(m.rIndex, static_cast<int>(0.4 * r.rec.sampleRate));
    ASSERT_TRUE(m.hasQrs);
    EXPECT_LT(m.qrsOn, m.rIndex);
    EXPECT_GT(m.qrsOff, m.rIndex);
    if (m.hasP) {
        EXPECT_LT(0, m.pOn);
        EXPECT_LT(m.pOn, m.pOff);
        EXPECT_LT(m.pOff, m.qrsOn);
    } else {
        EXPECT_EQ(m.pOn, 0);
        EXPECT_EQ(m.pOff, 0);
        EXPECT_FALSE(m.prMs);
    }
    ASSERT_TRUE(m.hasT);
    EXPECT_LT(m.qrsOff, m.tOff);
    EXPECT_LT(m.tOff, static_cast<int>(length));
    ASSERT_TRUE(m.qtcMs);
    EXPECT_GT(*m.qtcMs, 330);
    EXPECT_LT(*m.qtcMs, 560);
    // SV1 and RV5 are amplitudes the report adds: non-negative mV within what ECGs show, and
    // written as numbers that read back.
    EXPECT_GE(m.sv1Mv, 0);
    EXPECT_LT(m.sv1Mv, 5);
    EXPECT_GT(m.rv5Mv, 0.1);
    EXPECT_LT(m.rv5Mv, 6);
    for (double mv : {m.sv1Mv, m.rv5Mv}) {
        const std::string text = DecimalMv(mv);
        char* end = nullptr;
        EXPECT_NEAR(std::strtod(text.c_str(), &end), mv, 0.005);
        EXPECT_EQ(*end, '\0') << text;
    }
    // Of the amplitude table: V1's S and V5's R are SV1 and RV5.
    EXPECT_DOUBLE_EQ(-m.amplitudes[V1].s, m.sv1Mv);
    EXPECT_DOUBLE_EQ(m.amplitudes[V5].r, m.rv5Mv);
}

INSTANTIATE_TEST_SUITE_P(Measure, EveryRecord,
                         ::testing::Values("s0010_re", "HR06002", "E07509", "E07514", "JS00001",
                                           "JS20003", "A0001", "A0004"));

// What the recordings' diagnoses (SOURCES.md) imply for the measurements.
struct Diagnosis {
    const char* record;
    const char* finding;
    bool pWave;  // sinus rhythm has P waves; atrial fibrillation has none
    int minRate, maxRate;
    int minQrs, maxQrs;  // ms; a complete bundle branch block is at least 120 ms
};

constexpr Diagnosis kDiagnoses[] = {
    {"HR06002", "sinus bradycardia, incomplete RBBB", true, 30, 59, 60, 119},
    {"E07509", "sinus bradycardia, RBBB", true, 30, 59, 120, 200},
    {"E07514", "sinus tachycardia", true, 101, 180, 60, 119},
    {"JS20003", "sinus tachycardia, premature beats", true, 101, 180, 50, 119},
    {"A0001", "RBBB", true, 40, 180, 120, 200},
    {"JS00001", "atrial fibrillation, RBBB", false, 40, 180, 120, 200},
    {"A0004", "atrial fibrillation", false, 40, 180, 60, 119},
    {"s0010_re", "sinus rhythm, inferolateral infarction", true, 60, 100, 80, 160},
};

class Diagnosed : public ::testing::TestWithParam<Diagnosis> {};

TEST_P(Diagnosed, MeasurementsAgreeWithTheDiagnosis) {
    const Diagnosis& d = GetParam();
    const Measured r = MeasureRecord(d.record);
    SCOPED_TRACE(d.finding);
    EXPECT_EQ(r.m.hasP, d.pWave);
    EXPECT_EQ(r.m.prMs.has_value(), d.pWave);
    EXPECT_EQ(r.m.pAxis.has_value(), d.pWave);
    if (d.pWave) {
        EXPECT_GE(*r.m.prMs, 100);
        EXPECT_LE(*r.m.prMs, 220);
    }
    ASSERT_TRUE(r.m.heartRate);
    EXPECT_GE(*r.m.heartRate, d.minRate);
    EXPECT_LE(*r.m.heartRate, d.maxRate);
    ASSERT_TRUE(r.m.qrsMs);
    EXPECT_GE(*r.m.qrsMs, d.minQrs);
    EXPECT_LE(*r.m.qrsMs, d.maxQrs);
    ASSERT_TRUE(r.m.qrsAxis);
    EXPECT_GT(*r.m.qrsAxis, -90);
    EXPECT_LE(*r.m.qrsAxis, 270);
}

INSTANTIATE_TEST_SUITE_P(Measure, Diagnosed, ::testing::ValuesIn(kDiagnoses),
                         [](const auto& info) { return std::string(info.param.record); });

TEST(Measure, LeftVentricularHighVoltageMeetsSokolowLyon) {
    // JS20003 is diagnosed with left ventricular high voltage: SV1 + RV5 above 3.5 mV.
    const Measured high = MeasureRecord("JS20003");
    EXPECT_GT(high.m.sv1Mv + high.m.rv5Mv, 3.5);
    const Measured normal = MeasureRecord("E07509");
    EXPECT_LT(normal.m.sv1Mv + normal.m.rv5Mv, 3.5);
}

TEST(Measure, TheWindowChoosesTheBeats) {
    // s0010_re is 38.4 s long; the ten seconds from 20 s hold other beats than those from 0.
    const Measured early = MeasureRecord("s0010_re", 0), late = MeasureRecord("s0010_re", 20);
    ASSERT_FALSE(late.m.rPeaks.empty());
    EXPECT_LT(late.m.rPeaks.back(), 10000u);
    EXPECT_NE(early.m.rPeaks, late.m.rPeaks);
    ASSERT_TRUE(early.m.heartRate && late.m.heartRate);
    EXPECT_NEAR(*early.m.heartRate, *late.m.heartRate, 5) << "a steady sinus rhythm";
}

std::array<std::span<const std::int16_t>, kStandardLeads> Same(const std::vector<std::int16_t>& v) {
    std::array<std::span<const std::int16_t>, kStandardLeads> leads;
    leads.fill(std::span<const std::int16_t>(v));
    return leads;
}

TEST(Measure, SignalsWithoutBeatsGiveNoMeasurements) {
    const std::vector<std::vector<std::int16_t>> signals = {
        std::vector<std::int16_t>(5000, 0),     // flat
        std::vector<std::int16_t>(5000, 1500),  // a constant offset
        std::vector<std::int16_t>(100, 0),      // too short to hold a beat
        std::vector<std::int16_t>(),            // nothing
    };
    for (const auto& s : signals) {
        const Measurements m = Measure(Same(s), 500);
        EXPECT_TRUE(m.rPeaks.empty()) << s.size();
        EXPECT_FALSE(m.heartRate);
        EXPECT_EQ(m.beatsAveraged, 0u);
        EXPECT_TRUE(m.averageBeats[0].empty());
        EXPECT_EQ(m.qrsOn, 0);
        EXPECT_EQ(m.sv1Mv, 0);
    }
}

// A narrow triangle of 1 mV (20 ms each side, at least a sample) every 60/bpm seconds from
// 0.5 s on, ten seconds of it; `beats` counts them.
std::vector<std::int16_t> Spikes(int rate, double bpm, std::size_t& beats) {
    std::vector<std::int16_t> s(static_cast<std::size_t>(10 * rate), 0);
    const int width = std::max(1, rate / 50);
    beats = 0;
    for (double t = 0.5; t * rate + width < static_cast<double>(s.size()); t += 60 / bpm, ++beats) {
        const int c = static_cast<int>(std::lround(t * rate));
        for (int k = -width; k <= width; ++k)
            if (c + k >= 0 && c + k < static_cast<int>(s.size()))
                s[c + k] = static_cast<std::int16_t>(1000 * (width - std::abs(k)) / width);
    }
    return s;
}

TEST(Measure, OneSpikeEveryEightTenthsOfASecondIsSeventyFiveBeatsPerMinute) {
    // 75 bpm at every rate, found in every lead alike.
    for (int rate : {250, 500, 1000}) {
        std::size_t beats = 0;
        const std::vector<std::int16_t> s = Spikes(rate, 75, beats);
        const Measurements m = Measure(Same(s), rate);
        EXPECT_EQ(m.rPeaks.size(), beats) << rate;
        ASSERT_TRUE(m.heartRate) << rate;
        EXPECT_EQ(*m.heartRate, 75) << rate;
        EXPECT_EQ(m.averageBeats[0].size(), static_cast<std::size_t>(rate));
        EXPECT_NEAR(m.rv5Mv, 1.0, 0.01);
        EXPECT_EQ(m.sv1Mv, 0) << "no negative deflection";
    }
}

// Rates from 1 Hz up, heart rates from 30 to 240 bpm: below the lowest measured rate nothing is
// measured; from it on a rate is either none or the spikes' own, never 0 or absurd.
TEST(Measure, AbsurdSampleRatesGiveNoMeasurementsAndNoRateIsEverZero) {
    for (int rate = 1; rate <= 2 * kMinMeasuredRate; rate += rate < 20 ? 1 : 7) {
        for (double bpm : {30.0, 45.0, 60.0, 75.0, 100.0, 120.0, 150.0, 180.0, 240.0}) {
            std::size_t beats = 0;
            const Measurements m = Measure(Same(Spikes(rate, bpm, beats)), rate);
            if (rate < kMinMeasuredRate) {
                EXPECT_FALSE(m.heartRate) << rate << " Hz, " << bpm << " bpm: " << *m.heartRate;
                EXPECT_TRUE(m.rPeaks.empty()) << rate << " Hz";
                EXPECT_EQ(m.beatsAveraged, 0u) << rate << " Hz";
                continue;
            }
            ASSERT_TRUE(m.heartRate) << rate << " Hz, " << bpm << " bpm";
            EXPECT_NEAR(*m.heartRate, bpm, 0.05 * bpm) << rate << " Hz";
        }
    }
}

}  // namespace
}  // namespace qelecg
