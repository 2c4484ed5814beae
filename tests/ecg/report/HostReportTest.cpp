// The host records qelprint hands the library: windows, padded buffers, texts, tables.
#include <gtest/gtest.h>

#include <string>

#include "core/Errors.h"
#include "core/Utf8ToGbk.h"
#include "ecg/Helpers.h"
#include "formats/Synthetic.h"
#include "formats/WfdbRecording.h"
#include "measure/Measure.h"
#include "measure/MeasureWindow.h"
#include "qelprt/hostrt.h"
#include "report/HostReport.h"

namespace qelecg {
namespace {

// The tests run the path qelprint takes: a recording is read, generated or filled by hand,
// ChooseWindow picks the stretch to print, the leads of that stretch are measured, and HostReport
// turns recording, window, measurements, patient texts and options into the records r.ecg and
// r.info. The window has to be chosen first, because the measuring and the report both work from
// it. Expected values come from the same recording and measurements, so the tests check what is
// handed over, not how good the measuring is. Texts in the records are GBK, and null stands for a
// text that is not there.
std::string Text(QelString s) {
    // Null and an empty text look the same after this, so a test that has to tell them apart
    // compares the field with nullptr itself.
    return s == nullptr ? std::string() : std::string(s, QelStrLength(s));
}

// Takes the bare record name and adds the header's extension.
Recording Shared(const std::string& name) {
    return ReadWfdbRecording((test::EcgDir() / (name + ".hea")).string());
}

// The start is in seconds, the expected values in samples at the record's own rate.
struct WindowCase {
    const char* record;
    double start;
    // The window's first sample, counted from the start of the record, and how many samples the
    // record can supply from there.
    std::size_t first, recorded;
};

class Windows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(Windows, HoldTenSecondsFromTheStartAndWhatTheRecordHasOfThem) {
    const WindowCase& c = GetParam();
    const Recording rec = Shared(c.record);
    const ReportWindow w = ChooseWindow(rec, c.start);
    EXPECT_EQ(w.first, c.first);
    EXPECT_EQ(w.recorded, c.recorded);
    // Strictly more than ten seconds: at 500 Hz the length exceeds 5000 even where only 5000
    // samples are recorded, so length and recorded must not be used for each other.
    EXPECT_GT(w.length, static_cast<std::size_t>(10 * rec.sampleRate)) << "room for rounding";
    // Reading the recorded samples from the window's first one must stay within the record.
    EXPECT_LE(w.first + w.recorded, rec.sampleCount);
}

// A0004 has 5974 samples at 500 Hz: a start at 4 s is sample 2000 and leaves 3974, one at 11.9 s
// is sample 5950 and leaves 24. s0010_re runs at 1000 Hz, so 33.3 s is sample 33300. For A0001,
// 5.0011 s is 2500.55 samples, which rounds to 2501.
INSTANTIATE_TEST_SUITE_P(HostReport, Windows,
                         ::testing::Values(WindowCase{"HR06002", 0, 0, 5000},
                                           WindowCase{"A0004", 0, 0, 5000},
                                           WindowCase{"A0004", 4, 2000, 3974},
                                           WindowCase{"A0004", 11.9, 5950, 24},
                                           WindowCase{"s0010_re", 20, 20000, 10000},
                                           WindowCase{"s0010_re", 33.3, 33300, 5100},
                                           WindowCase{"A0001", 5.0011, 2501, 4999}));

// A lead the recording does not hold stays empty in the window, wherever the window starts; the
// others begin at the window.
TEST(HostReport, WindowLeadsOfALeadNotRecordedAreEmpty) {
    // A copy of its own, so that a lead can be emptied. The sample count stays as it was, and the
    // window is chosen as for the full record.
    Recording rec = Shared("A0004");
    rec.leads[V3].clear();
    const ReportWindow w = ChooseWindow(rec, 4);
    const auto leads = WindowLeads(rec, w);
    EXPECT_TRUE(leads[V3].empty());
    ASSERT_EQ(leads[V2].size(), w.recorded);
    // Equal addresses show that the window's leads point into the recording and copy nothing, so
    // the recording has to outlive them. The lead vectors begin at firstLoaded, which is why it is
    // taken off the window's first sample.
    EXPECT_EQ(leads[V2].data(), rec.leads[V2].data() + (w.first - rec.firstLoaded));
}

TEST(HostReport, StartsOutsideTheRecordAreRefused) {
    const Recording rec = Shared("A0004");
    // 11.948 s is sample 5974 at 500 Hz, one past the last, and so the earliest start with nothing
    // left to print. The message must name the option that was wrong.
    for (double start : {11.948, 12.0, 100.0, -0.5})
        EXPECT_TRUE(test::ThrowsInputErrorWith([&] { ChooseWindow(rec, start); }, "--start"))
            << start;
}

TEST(HostReport, BuffersStartAtTheWindowAndArePaddedWithTheBaseline) {
    const Recording rec = Shared("A0004");
    // From 4 s the record has 3974 samples, fewer than the window's length, so the buffers need
    // padding.
    const ReportWindow w = ChooseWindow(rec, 4);
    const Measurements m = Measure(WindowLeads(rec, w), rec.sampleRate);
    ReportOptions options;
    options.formats = "13";
    options.gain = 15;
    options.rhythmLead = V5;
    HostReport r(rec, w, m, PatientTexts{}, options);

    // Zero although the window starts at 4 s: the buffers already begin there, and a start time of
    // 4 would shift the report a second time.
    EXPECT_EQ(r.ecg.StartTime, 0.0f);
    EXPECT_EQ(r.ecg.SampleRate, 500);
    EXPECT_EQ(r.ecg.UnitsPerMv, 1000);
    EXPECT_EQ(r.ecg.Gain, 15);
    EXPECT_EQ(r.ecg.RhythmLead, V5);
    // The formats are handed over unchanged as the list of pages.
    EXPECT_EQ(Text(r.ecg.PageList), "13");
    for (int k = 0; k < kStandardLeads; ++k) {
        const TLeadBuffer& b = r.ecg.Leads[k];
        // Length counts bytes, two for each sample, and includes the padding.
        ASSERT_EQ(b.Length, static_cast<std::int32_t>(2 * w.length)) << kLeadNames[k];
        // Sample 2000 of the lead is 4 s at 500 Hz, the window's first.
        for (std::size_t i = 0; i < w.recorded; ++i)
            ASSERT_EQ(b.Samples[i], rec.leads[k][2000 + i]) << i;
        // The rest, from the last recorded sample to the window's length, is zero, the baseline.
        for (std::size_t i = w.recorded; i < w.length; ++i) ASSERT_EQ(b.Samples[i], 0) << i;
    }
    // The record has more lead slots than the standard leads; the spare ones must be null with
    // length 0.
    for (int k = kStandardLeads; k < kLeadCount; ++k) {
        EXPECT_EQ(r.ecg.Leads[k].Samples, nullptr);
        EXPECT_EQ(r.ecg.Leads[k].Length, 0);
    }
    // Stops here on null, since the lines below index the array.
    ASSERT_NE(r.ecg.AvgBeats, nullptr);
    ASSERT_EQ(QelArrayLength(r.ecg.AvgBeats), kStandardLeads);
    for (int k = 0; k < kStandardLeads; ++k) {
        EXPECT_EQ(r.ecg.AvgBeats[k].Length, 2 * 500)
            << "0.4 s before to 0.6 s after the R peak, 2 bytes each";
        // The beats keep their sample positions, so rIndex finds the R peak in the buffer as it
        // does in the measurements.
        EXPECT_EQ(r.ecg.AvgBeats[k].Samples[m.rIndex], m.averageBeats[k][m.rIndex]);
    }
}

TEST(HostReport, MeasurementTextsAreComputedUnlessThePatientFileGivesThem) {
    const Recording rec = Shared("HR06002");
    const ReportWindow w = ChooseWindow(rec, 0);
    const Measurements m = Measure(WindowLeads(rec, w), rec.sampleRate);
    // The optionals are dereferenced below, so the record must yield all three values.
    ASSERT_TRUE(m.heartRate && m.prMs && m.qtcMs);
    {
        HostReport r(rec, w, m, PatientTexts{}, ReportOptions{});
        EXPECT_EQ(Text(r.ecg.HeartRate), std::to_string(*m.heartRate));
        EXPECT_EQ(Text(r.ecg.PRInterval), std::to_string(*m.prMs));
        EXPECT_EQ(Text(r.ecg.QTc), std::to_string(*m.qtcMs));
        EXPECT_EQ(Text(r.ecg.SV1), DecimalMv(m.sv1Mv));
        EXPECT_EQ(Text(r.ecg.RV5), DecimalMv(m.rv5Mv));
        // The marks of the average beat go over as sample positions, not as texts.
        EXPECT_EQ(r.ecg.QRSOn, m.qrsOn);
        EXPECT_EQ(r.ecg.TOff, m.tOff);
        EXPECT_EQ(r.ecg.POn, m.pOn);
    }
    PatientTexts p;
    ApplySetting(p, "HeartRate=99");
    ApplySetting(p, "SV1=3.5");
    // An empty value is still a given one: it suppresses the computed QT, where leaving the key
    // out would print it.
    ApplySetting(p, "QT=");
    HostReport r(rec, w, m, p, ReportOptions{});
    EXPECT_EQ(Text(r.ecg.HeartRate), "99");
    EXPECT_EQ(Text(r.ecg.SV1), "3.5");
    EXPECT_EQ(r.ecg.QT, nullptr) << "given empty";
    EXPECT_EQ(Text(r.ecg.PRInterval), std::to_string(*m.prMs));
}

TEST(HostReport, WithoutBeatsSv1AndRv5AreZeroAndTheOthersEmpty) {
    Recording rec;
    rec.name = rec.source = "flat";
    rec.sampleRate = 500;
    rec.sampleCount = 3000;
    // All leads are recorded but flat, 6 s at 500 Hz, so no beat can be found and the window is
    // partly padding.
    for (int k = 0; k < kStandardLeads; ++k) rec.leads[k].assign(3000, 0);
    const ReportWindow w = ChooseWindow(rec, 0);
    const Measurements m = Measure(WindowLeads(rec, w), rec.sampleRate);
    HostReport r(rec, w, m, PatientTexts{}, ReportOptions{});
    // The text is a bare "0", not the "0.00" that DecimalMv makes of zero.
    EXPECT_EQ(Text(r.ecg.SV1), "0");
    EXPECT_EQ(Text(r.ecg.RV5), "0");
    for (QelString s : {r.ecg.HeartRate, r.ecg.PRInterval, r.ecg.QRSDuration, r.ecg.QT, r.ecg.QTc,
                        r.ecg.PAxis, r.ecg.QRSAxis, r.ecg.TAxis})
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(r.ecg.AvgBeats, nullptr);
    // The list itself exists even when it holds no table, so its count can be read without a null
    // check.
    EXPECT_EQ(r.ecg.MeasureTables->Count, 0);
    EXPECT_EQ(r.ecg.Leads[I].Length, static_cast<std::int32_t>(2 * w.length));
}

// Measured as flat lines, leads the recording lacks are handed over without samples, without an
// average beat and with empty amplitudes, so that nothing prints a zero for them.
TEST(HostReport, LeadsNotRecordedHaveNoBeatAndNoAmplitudes) {
    Recording rec = MakeSyntheticRecording(500);
    // Relies on the chest leads V1 to V6 being numbered in a row, after the limb leads.
    for (int k = V1; k <= V6; ++k) rec.leads[k].clear();
    const ReportWindow w = ChooseWindow(rec, 0);
    const Measurements m = MeasureWindow(rec, w);
    // Without averaged beats AvgBeats would be null for every lead, and the checks below would say
    // nothing about the missing ones.
    ASSERT_GT(m.beatsAveraged, 0);
    HostReport r(rec, w, m, PatientTexts{}, ReportOptions{});

    // The array keeps an entry for each standard lead, recorded or not, so that lead numbers
    // remain valid indexes.
    ASSERT_EQ(QelArrayLength(r.ecg.AvgBeats), kStandardLeads);
    for (int k = 0; k < kStandardLeads; ++k) {
        const bool recorded = k < V1;
        EXPECT_EQ(r.ecg.Leads[k].Samples != nullptr, recorded) << kLeadNames[k];
        EXPECT_EQ(r.ecg.AvgBeats[k].Samples != nullptr, recorded) << kLeadNames[k];
    }
    // Null here, unlike the "0" of a flat recording: the lead was not recorded at all.
    EXPECT_EQ(r.ecg.SV1, nullptr);
    EXPECT_EQ(r.ecg.RV5, nullptr);
    const auto* table = static_cast<const TMeasureTable*>(r.ecg.MeasureTables->Items[0]);
    // Leads not recorded keep their row and their name in the table; their amplitude cells are
    // empty.
    ASSERT_EQ(table->Rows->Count, kStandardLeads);
    for (int k = 0; k < kStandardLeads; ++k) {
        const auto* row = static_cast<const TStrings*>(table->Rows->Items[k]);
        ASSERT_EQ(row->Count, 4);
        EXPECT_EQ(Text(row->Items[0]), kLeadNames[k]);
        for (int cell = 1; cell < 3; ++cell)
            EXPECT_EQ(Text(row->Items[cell]).empty(), k >= V1) << kLeadNames[k] << " " << cell;
    }

    // V5 alone missing: SV1 is measured, the sum still needs RV5.
    Recording noV5 = MakeSyntheticRecording(500);
    noV5.leads[V5].clear();
    // The window chosen above serves again, because both recordings are generated by the same
    // call.
    const Measurements m5 = MeasureWindow(noV5, w);
    HostReport r5(noV5, w, m5, PatientTexts{}, ReportOptions{});
    EXPECT_EQ(Text(r5.ecg.SV1), DecimalMv(m5.sv1Mv));
    EXPECT_EQ(r5.ecg.RV5, nullptr);
}

TEST(HostReport, PatientTextsTimesAndTables) {
    const Recording rec = Shared("A0001");
    const ReportWindow w = ChooseWindow(rec, 0);
    const Measurements m = Measure(WindowLeads(rec, w), rec.sampleRate);
    ReportOptions options;
    options.printModel = 4;
    options.outputMode = 7;
    {
        // The header of A0001 supplies no exam time, so a copy is given one.
        Recording taken = rec;
        taken.examTime = "2020-02-05 11:39:16";
        HostReport r(taken, w, m, PatientTexts{}, options);
        EXPECT_EQ(Text(r.info.EXAM_TIME), "2020-02-05 11:39:16") << "the record's";
    }
    {
        HostReport r(rec, w, m, PatientTexts{}, options);
        EXPECT_EQ(Text(r.info.EXAM_TIME), "") << "the base date of A0001 is its conversion";
        // Sixteen characters are a date and a time to the minute, as in "2026-12-22 09:45".
        EXPECT_EQ(Text(r.info.PRINT_TIME).size(), 16u) << "now";
        // A field nobody gave is null, not an empty text.
        EXPECT_EQ(r.info.PATIENT_NAME, nullptr);
        EXPECT_EQ(r.info.PRINT_MODEL, 4);
        EXPECT_EQ(r.info.OUTPUT_MODE, 7);
        // The amplitude table a workstation prints on the average-beat page.
        ASSERT_EQ(r.ecg.MeasureTables->Count, 1);
        const auto* t = static_cast<const TMeasureTable*>(r.ecg.MeasureTables->Items[0]);
        EXPECT_EQ(Text(t->Title), Utf8ToGbk("测量值", "t"));
        ASSERT_EQ(t->Columns->Count, 4);
        ASSERT_EQ(t->Rows->Count, 12);
        const auto* v5 = static_cast<const TStrings*>(t->Rows->Items[V5]);
        EXPECT_EQ(Text(v5->Items[0]), "V5");
        // The first cell after the lead's name is the R amplitude, so for V5 it must agree with
        // the RV5 text.
        EXPECT_EQ(Text(v5->Items[1]), DecimalMv(m.rv5Mv));
    }
    PatientTexts p = ParsePatientJson(
        R"({"PATIENT_NAME": "王五", "EXAM_TIME": "2026-01-02 03:04", "PRINT_TIME": "2026-12-22 09:45",
            "MeasureTables": [{"Title": "T", "Columns": [], "Rows": [["a", "b", "c"], []]}]})",
        "p.json", ".");
    HostReport r(rec, w, m, p, options);
    EXPECT_EQ(Text(r.info.PATIENT_NAME), Utf8ToGbk("王五", "t"));
    EXPECT_EQ(Text(r.info.EXAM_TIME), "2026-01-02 03:04");
    EXPECT_EQ(Text(r.info.PRINT_TIME), "2026-12-22 09:45");
    // Still one table: those of the patient file take the place of the computed one and are not
    // added to it.
    ASSERT_EQ(r.ecg.MeasureTables->Count, 1);
    const auto* t = static_cast<const TMeasureTable*>(r.ecg.MeasureTables->Items[0]);
    EXPECT_EQ(Text(t->Title), "T");
    // Empty columns and an empty row are handed over as lists of length 0, neither dropped nor
    // null.
    EXPECT_EQ(t->Columns->Count, 0);
    ASSERT_EQ(t->Rows->Count, 2);
    EXPECT_EQ(static_cast<const TStrings*>(t->Rows->Items[0])->Count, 3);
    EXPECT_EQ(static_cast<const TStrings*>(t->Rows->Items[1])->Count, 0);
}

TEST(HostReport, DecimalTextsOfMillivolts) {
    // Two decimals, rounded: 4.256 becomes 4.26. The double nearest to 1.005 lies just below it
    // and so gives 1.00, and -0.004 rounds to zero, which must lose its minus sign.
    const std::pair<double, const char*> cases[] = {{0.85, "0.85"},  {1.005, "1.00"},
                                                    {0, "0.00"},     {-0.004, "0.00"},
                                                    {-0.2, "-0.20"}, {4.256, "4.26"}};
    for (const auto& [mv, text] : cases) EXPECT_EQ(DecimalMv(mv), text) << mv;
}

}  // namespace
}  // namespace qelecg
