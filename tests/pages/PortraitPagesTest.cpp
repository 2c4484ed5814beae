// The portrait pages on the trace model: the header's texts and boxes, the twelve-by-one strips,
// the average-beat boxes and tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <fstream>
#include <map>

#include "../bitmap/BmpWriter.h"
#include "qelprt/error.hpp"
#include "support/TraceJob.h"

namespace qelprt {
namespace {

using test::json;
using test::TraceJob;

// Draws the portrait pages of a TQelPrtDllClass job on a trace model and checks the operations it
// recorded instead of any rendered page. A test fills t.records, takes a job from t.Job, runs a
// DrawPage method or a single drawing method, and reads the result back as JSON through t.Ops or
// t.Texts. Operations stay in drawing order and pile up over the calls on one job, so tests pair
// neighbouring entries or compare counts before and after. Expected positions are in millimetres
// and turned into 300 dpi pixels with kPpm, about 11.811 pixels a millimetre.
constexpr double kPpm = 300.0 / 25.4;

// Compares whole strings, so a differing blank, colon or unit in a printed text makes the check
// fail.
bool Contains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// Fills the record with a value for the header fields whose printed text the tests look up. SV1
// and RV5 are not set here: the 3.5 expected for their sum comes from the values the records start
// with. Tests change single fields before they draw.
class PortraitHeader : public ::testing::Test {
protected:
    PortraitHeader() {
        auto& r = t.records;
        r.info.HOSPITAL_NAME = r.Utf8("示范医院");
        r.info.PATIENT_NAME = r.Utf8("张三");
        r.info.SEX = r.Utf8("男");
        // Together with the examination date this gives the expected age: 2026 - 1960 = 66, the
        // January birthday being past by December.
        r.info.BIRTHDAY = r.Bytes("1960-01-01");
        r.info.EXAM_TIME = r.Bytes("2026-12-22 09:30");
        r.info.INHOSPITAL_ID = r.Bytes("ZY42");
        r.info.TREAD_ID = r.Bytes("MZ7");
        r.info.BED_NO = r.Bytes("12");
        r.info.DEPARTMENT = r.Utf8("心内科");
        // The blanks around the word are deliberate input: the impression must still count as
        // "none" and be cleared.
        r.info.CLINIC_IMPRESSION = r.Utf8(" 无 ");
        r.info.CONFIRMER = r.Utf8("李");
        r.info.CONFIRM_TIME = r.Bytes("10:00");
        r.info.SAVER = r.Utf8("王");
        r.ecg.HeartRate = r.Bytes("72");
        r.ecg.PRInterval = r.Bytes("160");
        r.ecg.QRSDuration = r.Bytes("90");
        r.ecg.QT = r.Bytes("380");
        r.ecg.QTc = r.Bytes("416");
        r.ecg.PAxis = r.Bytes("45");
        r.ecg.QRSAxis = r.Bytes("60");
        r.ecg.TAxis = r.Bytes("40");
        // 50 samples between the marks at 2 ms each give the 100 ms expected as the P wave's
        // width.
        r.ecg.POn = 100;
        r.ecg.POff = 150;
    }
    TraceJob t;
};

TEST_F(PortraitHeader, PrintsEveryLabelBlankForBlank) {
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPage12x1Portrait();
    const auto texts = t.Texts();
    // The labels differ in their colons and inner blanks: the outpatient number has a full-width
    // colon, the inpatient number an ASCII colon and a blank. They are compared exactly as
    // printed, so evening them out breaks the test.
    for (const char* expected :
         {"示范医院 心电图报告", "临床印象:", "门诊号：MZ7", "住院号: ZY42", "床位号: 12",
          "科  室: 心内科", "姓  名: 张三", "性  别: 男", "年  龄: 66 岁", "心   率: 72 bpm",
          "P波宽度: 100 ms", "P-R间期: 160 ms", "QRS时间: 90 ms", "QT/QTc : 380/416 ms",
          "P-R-T  : 45/60/40", "SV1+RV5  : 3.5", "检查时间: 2026-12-22 09:30",
          "25.0 mm/s 10.0 mm/mV", "诊断:"})
        EXPECT_TRUE(Contains(texts, expected)) << expected;
    // The impression "无" was cleared in the job's copy, and the box drawn empty.
    EXPECT_EQ(job.Info.CLINIC_IMPRESSION, nullptr);
    auto box = t.Ops("DrawTextRect");
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0]["text"], "");
    EXPECT_EQ(box[0]["value"], 1);
}

TEST_F(PortraitHeader, LinesAfterTheBlockStandBelowItsLongestColumn) {
    t.Job(false).DrawPage12x1Portrait();
    std::map<std::string, double> y;
    // Keyed by text, so a text drawn twice keeps its last position, and one that was not drawn
    // reads as 0 below. A missing examination time would therefore fail the comparison.
    for (const json& l : t.Ops("TextOutMm")) y[l["text"]] = l["y"];
    const double em = 8 * 25.4 / 72;  // SimSun 8 on the trace metric
    const double lastRows = std::max(y["科  室: 心内科"], y["QRS时间: 90 ms"]);
    // The line has to clear the lower of the two columns by one em (8 pt = 2.82 mm) and 2 mm. The
    // small tolerance takes up floating-point rounding.
    EXPECT_GE(y["检查时间: 2026-12-22 09:30"], lastRows + em + 2 - 1e-4);
    auto separators = t.Ops("DrawSeparator");
    ASSERT_EQ(separators.size(), 2u);
}

TEST_F(PortraitHeader, ConfirmationLineIsPaddedToTwentyFourMillimetres) {
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPage12x1Portrait();
    auto lines = t.Ops("TextOutMm");
    auto line = std::find_if(lines.begin(), lines.end(), [](const json& l) {
        // rfind with position 0 tests for a prefix: the name's padding and the rest of the line
        // are left to the full comparison below.
        return l["text"].get<std::string>().rfind("报告确认者: 李", 0) == 0;
    });
    ASSERT_NE(line, lines.end());
    const std::string text = (*line)["text"];
    // SimSun 8 pt on the trace metric: a Chinese character is one em (2.82 mm), a blank half.
    // 24 mm takes the name and 15 blanks (2.82 + 15 x 1.41 = 23.99 < 24, so one more: 16).
    const std::string padded =
        "报告确认者: 李" + std::string(16, ' ') + "  确认时间: 10:00   保存者：王";
    EXPECT_EQ(text, padded);
    EXPECT_EQ((*line)["y"], 297 - 15);
}

// The parameter comes in through WithParamInterface because PortraitHeader already derives from
// Test; TestWithParam would bring in a second Test base.
class PageDiff : public PortraitHeader, public ::testing::WithParamInterface<int> {};

TEST_P(PageDiff, RaisesTheBlocksPlacedFromThePageBottom) {
    // Without a confirmer the line is still drawn, so the label alone has to be enough to find it.
    t.records.info.CONFIRMER = nullptr;
    TQelPrtDllClass& job = t.Job(false);
    job.Page1Diff = GetParam();
    job.DrawPage12x1Portrait();
    // A positive difference raises the blocks. For 10 the frame ends at 297 - 5 - 10 = 282 mm,
    // pixel 3331, and the confirmation line stands at 272 mm; for -10 they move down to 302 and
    // 292 mm.
    const int d = GetParam();
    auto frame = t.Ops("Rectangle");
    ASSERT_EQ(frame.size(), 1u);
    EXPECT_EQ(frame[0]["bottom"], std::lround((297 - 5 - d) * kPpm));
    auto texts = t.Ops("TextOutMm");
    auto confirmation = std::find_if(texts.begin(), texts.end(), [](const json& l) {
        return l["text"].get<std::string>().rfind("报告确认者: ", 0) == 0;
    });
    ASSERT_NE(confirmation, texts.end());
    EXPECT_EQ((*confirmation)["y"], 297 - 15 - d);
    // The wave area does not move.
    EXPECT_EQ(t.Ops("DrawGrid").size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Diffs, PageDiff, ::testing::Values(0, 10, -10));

struct SumCase {
    const char* sv1;
    const char* rv5;
    const char* printed;  // nullptr: the report ends with a data error; "": the label alone
};

class AmplitudeSum : public PortraitHeader, public ::testing::WithParamInterface<SumCase> {};

// Covers the three outcomes of adding two amplitudes held as text: a sum, an empty value, or a
// QelError that stops the page. The error is caught by hand because its code and the operations
// recorded before it are checked too.
TEST_P(AmplitudeSum, IsPrintedInGeneralFormatOrEndsTheReport) {
    const SumCase& c = GetParam();
    t.records.ecg.SV1 = t.records.Bytes(c.sv1);
    t.records.ecg.RV5 = t.records.Bytes(c.rv5);
    TQelPrtDllClass& job = t.Job(false);
    if (c.printed == nullptr) {
        try {
            job.DrawPage12x1Portrait();
            FAIL() << "no error";
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_DATA);
        }
        // Nothing after the amplitude row was drawn.
        EXPECT_TRUE(Contains(t.Texts(), "P-R-T  : 45/60/40"));
        EXPECT_TRUE(t.Ops("DrawGrid").empty());
        return;
    }
    job.DrawPage12x1Portrait();
    EXPECT_TRUE(Contains(t.Texts(), std::string("SV1+RV5  : ") + c.printed));
}

// General format drops trailing zeros (1.5 + 2.5 prints "4") and writes the exponent with a
// capital E. A leading blank is accepted: -0.85 + 1.62 = 0.77. One empty text leaves the label
// alone, but the other is still parsed, so "" with "abc" is an error, as is a decimal comma.
INSTANTIATE_TEST_SUITE_P(Sums, AmplitudeSum,
                         ::testing::Values(SumCase{"1.2", "2.3", "3.5"}, SumCase{"1.5", "2.5", "4"},
                                           SumCase{"-0.85", " 1.62", "0.77"},
                                           SumCase{"1e-6", "0", "1E-6"}, SumCase{"", "2.3", ""},
                                           SumCase{"1.2", "", ""}, SumCase{"", "abc", nullptr},
                                           SumCase{"1.2", "abc", nullptr},
                                           SumCase{"1,2", "2.3", nullptr}));

TEST_F(PortraitHeader, PWaveWidthCountsTwoMillisecondsASample) {
    // Both marks 0: no P wave was found, and the width is left empty as PR is.
    for (auto [on, off, printed] :
         {std::tuple{100, 150, "100"}, {80, 80, "0"}, {90, 60, "-60"}, {0, 0, ""}, {0, 40, "80"}}) {
        // Each case gets a job of its own, as texts of an earlier page would stay in the trace and
        // could satisfy a later check. The width is (off - on) * 2 ms, so 90 to 60 gives -60, and
        // a single zero mark still counts: 0 to 40 gives 80.
        TraceJob fresh;
        fresh.records.ecg.POn = on;
        fresh.records.ecg.POff = off;
        fresh.Job(false).DrawPage12x1Portrait();
        EXPECT_TRUE(Contains(fresh.Texts(), std::string("P波宽度: ") + printed + " ms")) << printed;
    }
}

TEST_F(PortraitHeader, GainFifteenPrintsBothGains) {
    // Gain 15 means two gains at once, 10 mm/mV for the limb leads and 5 mm/mV for the chest
    // leads; the pulse heights on the twelve-by-one page show the same split.
    t.records.ecg.Gain = 15;
    t.Job(false).DrawPage12x1Portrait();
    EXPECT_TRUE(Contains(t.Texts(), "25.0 mm/s 10.0/5.0 mm/mV"));
}

TEST_F(PortraitHeader, WaveAreaIsCentredOnThePortraitPage) {
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPage12x1Portrait();
    // Margin: half of PX(14) = 82 px; the area is 190 mm wide from PX(6) + 82.
    EXPECT_EQ(job.WaveRect.left, std::lround(6 * kPpm) + 82);
    EXPECT_EQ(job.WaveRect.right, std::lround(196 * kPpm) + 82);
    EXPECT_NEAR(job.WaveRect.left / kPpm, 13, 0.1);
    EXPECT_NEAR(job.WaveRect.right / kPpm, 203, 0.1);
    EXPECT_NEAR((job.WaveRect.bottom - job.WaveRect.top) / kPpm, 175, 0.1);
    auto frame = t.Ops("Rectangle");
    ASSERT_EQ(frame.size(), 1u);
    // The frame begins at the margin itself, but its right edge is not shifted by it: 196 mm is
    // pixel 2315.
    EXPECT_EQ(frame[0]["left"], 82);
    EXPECT_EQ(frame[0]["right"], std::lround(196 * kPpm));
}

TEST(TwelveByOnePortrait, DrawsEachStripThenItsPulseOnItsBaseline) {
    TraceJob t;
    t.records.ecg.Gain = 15;
    TQelPrtDllClass& job = t.Job(false);
    // A width other than the pen's usual 1 makes it visible that the old width is put back after
    // the traces.
    job.WaveLineWidth = 3;
    job.DrawPage12x1Portrait();

    // The wave area's 175 mm are split into twelve rows of 14.5833 mm with the baseline in the
    // middle of each: 7.2917, then 21.8750, and so on to 11.5 rows = 167.7083 mm.
    const double baselines[] = {7.2917,  21.8750,  36.4583,  51.0417,  65.6250,  80.2083,
                                94.7917, 109.3750, 123.9583, 138.5417, 153.1250, 167.7083};
    const double top = job.WaveRect.top / kPpm;
    const double left = job.WaveRect.left / kPpm;
    auto lines = t.Ops();
    std::vector<json> moves;
    for (const json& l : lines)
        if (l["op"] == "MoveTo") moves.push_back(l);
    ASSERT_EQ(moves.size(), 24u);  // a strip and a pulse for each lead
    for (int i = 0; i < 12; ++i) {
        // Relies on the drawing order: for lead i the strip's starting move is at index 2i and its
        // pulse's at 2i + 1. Both start on the baseline, the pulse 6 mm further left.
        const json& strip = moves[2 * i];
        const json& pulse = moves[2 * i + 1];
        EXPECT_NEAR(strip["y"].get<double>() / kPpm, top + baselines[i], 0.1) << i;
        EXPECT_EQ(pulse["y"], strip["y"]);
        EXPECT_NEAR(strip["x"].get<double>() / kPpm, left, 0.1);
        EXPECT_NEAR(pulse["x"].get<double>() / kPpm, left - 6, 0.1);
    }
    // 7.6 s at 500 Hz: 3800 samples a strip; each pulse is a plain one of five points, at the
    // lead's own gain.
    EXPECT_EQ(t.Ops("LineTo").size(), 12u * 3800 + 12u * 4);
    // The limb leads' pulses are 10 mm tall, the chest leads' 5 mm.
    std::vector<json> all = t.Ops();
    auto pulseTop = [&](int lead) {
        auto at = std::find(all.begin(), all.end(), moves[2 * lead + 1]);
        // The operation after a pulse's move is its rising edge, and y grows downwards, so start
        // minus end is the pulse's height in pixels.
        return ((*at)["y"].get<int>() - (*(at + 1))["y"].get<int>()) / kPpm;
    };
    EXPECT_NEAR(pulseTop(0), 10, 0.1);
    EXPECT_NEAR(pulseTop(6), 5, 0.1);
    // The pen: WaveLineWidth for the traces, the old width afterwards.
    auto pens = t.Ops("PenWidth");
    ASSERT_EQ(pens.size(), 2u);
    EXPECT_EQ(pens[0]["value"], 3);
    EXPECT_EQ(pens[1]["value"], 1);
}

TEST(LeadStrip, StartsAtTheEvenNeighbourAndNamesTheLead) {
    TraceJob t;
    TQelPrtDllClass& job = t.Job(false);
    job.DrawLeadStrip(12, 20.0f, 50.0f, 0.625f, 0.01f);  // 312.5 -> sample 312; 5 samples
    auto lines = t.Ops();
    std::vector<json> traced;
    for (const json& l : lines)
        if (l["op"] == "LineTo") traced.push_back(l);
    ASSERT_EQ(traced.size(), 5u);
    // Sample 312 of lead 12 is 12 * 10 + 312 % 100 = 132 units: 1.32 mm above the baseline.
    EXPECT_EQ(traced[0]["y"], std::lround(50 * kPpm - 132 / 1000.0 * 10 * kPpm));
    auto names = t.Ops("TextOutMm");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0]["text"], "V3R");
    // The name stands 1 mm right of the strip's start and 2 mm below its baseline.
    EXPECT_EQ(names[0]["x"], 21);
    EXPECT_EQ(names[0]["y"], 52);

    job.DrawLeadStrip(17, 20.0f, 50.0f, 0.0f, 0.0f);
    EXPECT_EQ(t.Ops("TextOutMm").back()["text"], "V9");
    // No index outside the name table draws anything.
    const std::size_t before = t.Ops().size();
    job.DrawLeadStrip(18, 20.0f, 50.0f, 0.0f, 1.0f);
    job.DrawLeadStrip(-1, 20.0f, 50.0f, 0.0f, 1.0f);
    EXPECT_EQ(t.Ops().size(), before);
}

TEST(LeadStrip, RateZeroDrawsNoTraceButTheName) {
    TraceJob t;
    t.records.ecg.SampleRate = 0;
    TQelPrtDllClass& job = t.Job(false);
    // At rate 0 the 2.5 s hold no samples: the pen is moved to the start, but no line follows.
    job.DrawLeadStrip(1, 20.0f, 50.0f, 2.5f, 2.5f);
    EXPECT_TRUE(t.Ops("LineTo").empty());
    EXPECT_EQ(t.Ops("MoveTo").size(), 1u);
    EXPECT_EQ(t.Ops("TextOutMm").size(), 1u);
}

class Picture : public PortraitHeader {
protected:
    test::TempDir dir;
};

TEST_F(Picture, FromARealBitmapFillsItsBoxBesideTheConfirmationLine) {
    // The 48 x 36 pixels have the same 4:3 shape as the 24 x 18 mm box the picture is stretched
    // to.
    auto bmp = test::WriteBmp({"pic", 24, test::Encoding::Rgb, 48, 36});
    auto file = dir.Write("logo.bmp", bmp.bytes);
    t.records.info.PICTURE_FILE = t.records.Bytes(file.string());
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPage12x1Portrait();
    auto pictures = t.Ops("StretchDraw");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0]["width"], 48);
    EXPECT_EQ(pictures[0]["height"], 36);
    // The 68 mm are rounded to pixels before the wave area's left edge is added: 803 + 153 = 956.
    // Rounding the sum of the millimetres instead could differ by a pixel.
    EXPECT_EQ(pictures[0]["left"], std::lround(68 * kPpm) + job.WaveRect.left);
    EXPECT_EQ(pictures[0]["top"], std::lround((297 - 20) * kPpm));
    EXPECT_EQ(pictures[0]["right"].get<int>() - pictures[0]["left"].get<int>(),
              std::lround(24 * kPpm));
    EXPECT_EQ(pictures[0]["bottom"].get<int>() - pictures[0]["top"].get<int>(),
              std::lround(18 * kPpm));
}

TEST_F(Picture, AMissingFileEndsTheReportNamingIt) {
    t.records.info.PICTURE_FILE = t.records.Bytes((dir.path() / "gone.bmp").string());
    TQelPrtDllClass& job = t.Job(false);
    try {
        job.DrawPage12x1Portrait();
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PICTURE);
        EXPECT_NE(std::string(e.what()).find("gone.bmp"), std::string::npos);
    }
    // Nothing after the picture: no strips.
    EXPECT_TRUE(t.Ops("LineTo").empty());
}

}  // namespace
}  // namespace qelprt

namespace qelprt {
namespace {

// A record with average beats and measurement tables, all released with the fixture.
class AverageBeats : public ::testing::Test {
protected:
    // The lists hold plain pointers to rows and tables, while lists_, objectLists_ and tables_
    // keep track of what has to be released. A list made outside Strings or Objects would not be
    // freed here.
    ~AverageBeats() override {
        QelArrayRelease(beats_);
        for (TStrings* list : lists_) QelStringsFree(list);
        for (TObjectList* list : objectLists_) QelObjectListFree(list);
    }

    // The length is in bytes, two for each 16-bit sample: 1200 gives 600 samples. The extra
    // element keeps data() pointing at a real sample for length 0, and max guards against a
    // negative size. All beats share this one buffer. Call it once a test, since a second call
    // would lose the first array.
    void SetBeats(int count, std::int32_t length) {
        beatSamples_.assign(static_cast<std::size_t>(std::max(length / 2, 0)) + 1, 100);
        beats_ = static_cast<TLeadBuffer*>(QelArrayNew(count, sizeof(TLeadBuffer)));
        for (int k = 0; k < count; ++k) beats_[k] = {beatSamples_.data(), length};
        t.records.ecg.AvgBeats = beats_;
    }
    TStrings* Strings(std::initializer_list<const char*> texts) {
        TStrings* list = QelStringsNew();
        for (const char* text : texts) QelStringsAdd(list, t.records.Utf8(text));
        lists_.push_back(list);
        return list;
    }
    TObjectList* Objects() {
        objectLists_.push_back(QelObjectListNew());
        return objectLists_.back();
    }
    void AddTable(const char* title, TStrings* columns, std::vector<TStrings*> rows) {
        tables_.push_back(TMeasureTable{});
        TMeasureTable& table = tables_.back();
        table.Title = t.records.Utf8(title);
        table.Columns = columns;
        table.Rows = Objects();
        for (TStrings* row : rows) QelObjectListAdd(table.Rows, row);
    }
    // Hands the collected tables to the record and draws the page, so SetBeats and AddTable have
    // to come first. Without tables the record still gets a list, an empty one.
    TQelPrtDllClass& Run() {
        TObjectList* list = Objects();
        for (TMeasureTable& table : tables_) QelObjectListAdd(list, &table);
        t.records.ecg.MeasureTables = list;
        TQelPrtDllClass& job = t.Job(false);
        job.DrawPageAverageBeats();
        return job;
    }
    // This page writes these texts with TextOut in pixels, unlike the header's TextOutMm in
    // millimetres.
    std::vector<json> CanvasTexts() { return t.Ops("TextOut"); }
    int TextY(const std::string& text) {
        for (const json& l : CanvasTexts())
            if (l["text"] == text) return l["y"];
        // ADD_FAILURE records the failure without returning, which a function with a return value
        // needs; FAIL works only in void functions.
        ADD_FAILURE() << "no text " << text;
        return 0;
    }

    TraceJob t;
    // A deque, because Run stores the addresses of its elements and push_back on a vector could
    // move them.
    std::deque<TMeasureTable> tables_;

private:
    TLeadBuffer* beats_ = nullptr;
    std::vector<std::int16_t> beatSamples_;
    std::vector<TStrings*> lists_;
    std::vector<TObjectList*> objectLists_;
};

TEST_F(AverageBeats, TwelveBeatsFillFourRowsOfThreeBoxes) {
    SetBeats(12, 1200);
    TQelPrtDllClass& job = Run();
    auto boxes = t.Ops("Rectangle");
    ASSERT_EQ(boxes.size(), 12u);
    const double top = job.WaveRect.top / kPpm;
    for (int k = 0; k < 12; ++k) {
        // Boxes are 60 mm wide at a pitch of 65 mm, with rows 30 mm apart. Box 7 is in column 1 of
        // row 2, so it starts at 68 mm and 60 mm below the top.
        EXPECT_NEAR(boxes[k]["left"].get<int>() / kPpm, 3 + 65 * (k % 3), 0.1) << k;
        EXPECT_NEAR(boxes[k]["top"].get<int>() / kPpm, top + 30 * (k / 3), 0.1) << k;
        EXPECT_NEAR((boxes[k]["right"].get<int>() - boxes[k]["left"].get<int>()) / kPpm, 60, 0.1);
    }
    EXPECT_EQ(t.Ops("DrawGrid").size(), 12u);
    // 600 samples of each beat, and five marks of two points each.
    EXPECT_EQ(t.Ops("LineTo").size(), 12u * 600 + 12u * 5);
    auto names = CanvasTexts();
    EXPECT_EQ(names[0]["text"], "I");
    EXPECT_EQ(names[11]["text"], "V6");
    // The marks leave a 1-pixel black pen behind.
    auto pens = t.Ops("PenWidth");
    EXPECT_EQ(pens.back()["value"], 1);
    EXPECT_EQ(t.Ops("PenColor").back()["value"], 0);
}

TEST_F(AverageBeats, MarksStandAtTheirSamplesOnEveryBeat) {
    t.records.ecg.POn = 0;
    t.records.ecg.POff = 100;
    t.records.ecg.QRSOn = 65536 + 150;  // the low 16 bits count
    t.records.ecg.QRSOff = 200;
    t.records.ecg.TOff = 300;
    SetBeats(2, 1000);
    Run();
    auto lines = t.Ops();
    std::vector<json> markMoves;
    // Tells marks from traces by their pattern: a pen colour, a move, then a line to the same x,
    // which makes it vertical. The bounds on i keep both neighbours inside the list.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i]["op"] == "MoveTo" && lines[i + 1]["op"] == "LineTo" &&
            lines[i]["x"] == lines[i + 1]["x"] && i > 0 && lines[i - 1]["op"] == "PenColor")
            markMoves.push_back(lines[i]);
    ASSERT_EQ(markMoves.size(), 10u);
    auto boxes = t.Ops("Rectangle");
    const double left = boxes[0]["left"].get<int>() / kPpm;
    const double expected[] = {0, 100, 150, 200, 300};
    for (int m = 0; m < 5; ++m)
        // 500 samples a second at 25 mm/s: 0.05 mm a sample, from 10 mm into the box.
        EXPECT_NEAR(markMoves[m]["x"].get<int>() / kPpm, left + 10 + expected[m] * 0.05, 0.1);
}

TEST_F(AverageBeats, MarksAtRateZeroCountTwoHundredFiftySamplesASecondLikeTheTrace) {
    TQelPrtDllClass& job = t.Job(false);
    t.records.ecg.SampleRate = 0;
    // Called directly with 10 pixels a millimetre, so the beat's origin of 10 and 20 mm is pixel
    // (100, 200). At 500 samples a second the second mark would be 125 px to the right instead of
    // 250.
    job.DrawBeatMarkers(1, 0, 10.0f, 20.0f, 10.0f, 10.0f, 25.0f, 10.0f, job.Model->GetCanvas(),
                        {0, 250, 0, 0, 0});
    auto moves = t.Ops("MoveTo");
    ASSERT_EQ(moves.size(), 5u);
    EXPECT_EQ(moves[0]["x"], 100);
    EXPECT_EQ(moves[1]["x"], 100 + 250);  // one second: 25 mm
    EXPECT_EQ(moves[0]["y"], 200 - 20);   // 2 mm above the baseline at 10 mm/mV
}

TEST_F(AverageBeats, TablesStartBelowTheBoxesWhateverTheirNumber) {
    AddTable("测量值", Strings({"导联", "Q", "R"}), {Strings({"I", "0.1", "1.2"})});
    TQelPrtDllClass& job = Run();  // no beats
    EXPECT_TRUE(t.Ops("Rectangle").empty());
    EXPECT_TRUE(t.Ops("DrawGrid").empty());
    const int top = TextY("测量值");
    // The space for four rows of 30 mm and 3 mm more is kept even when no box is drawn.
    EXPECT_EQ(top, std::lround((job.WaveRect.top / kPpm + 123) * kPpm));

    // Headings and cells in columns of (right - L) div 3 pixels, at the base size.
    const int L = static_cast<int>(std::lround((job.WaveRect.left / kPpm + 3) * kPpm));
    // Whole-number division, so the pixels left over stay unused at the right. Column n starts at
    // L + n * w.
    const int w = (job.WaveRect.right - L) / 3;
    std::map<std::string, int> x;
    for (const json& l : CanvasTexts()) x[l["text"]] = l["x"];
    EXPECT_EQ(x["导联"], L);
    EXPECT_EQ(x["Q"], L + w);
    EXPECT_EQ(x["R"], L + 2 * w);
    EXPECT_EQ(x["1.2"], L + 2 * w);
    auto sizes = t.Ops("FontSize");
    ASSERT_GE(sizes.size(), 2u);
    // The title is drawn at twice the base size of 8, which is restored before the headings.
    EXPECT_EQ(sizes[0]["value"], 16);
    EXPECT_EQ(sizes[1]["value"], 8);
}

TEST_F(AverageBeats, WithoutTablesTheDiagnosisFollowsTheBoxes) {
    t.records.info.DIAGNOSIS = t.records.Utf8("窦性心律");
    TQelPrtDllClass& job = Run();
    const int label = TextY("诊断：");
    EXPECT_EQ(label, std::lround((job.WaveRect.top / kPpm + 123) * kPpm));
    // SimSun 8 on the trace metric: h = 33 px, so the box starts 49 px lower.
    EXPECT_EQ(TextY("窦性心律"), label + 33 + 16);
}

TEST_F(AverageBeats, ConfirmationLineUsesAnAsciiColonAfterTheSaver) {
    t.records.info.CONFIRMER = t.records.Utf8("李四");
    t.records.info.SAVER = t.records.Utf8("王");
    Run();
    bool found = false;
    for (const json& l : CanvasTexts()) {
        const std::string text = l["text"];
        if (text.rfind("报告确认者: 李四", 0) != 0) continue;
        found = true;
        EXPECT_NE(text.find("  确认时间: "), std::string::npos);
        // Compares the end of the line only, because the padding after the name varies with its
        // width. The sizes are in bytes.
        EXPECT_EQ(text.substr(text.size() - std::string("   保存者: 王").size()), "   保存者: 王");
        EXPECT_EQ(l["y"], std::lround((297 - 15) * kPpm));
        EXPECT_EQ(l["x"], std::lround(60 * kPpm));
    }
    EXPECT_TRUE(found);
}

TEST_F(AverageBeats, BeatsBeyondTheNameTableAndEmptyBeatsDrawNothingOutside) {
    SetBeats(30, 0);
    Run();
    // The name table ends at index 17, so 12 of the 30 beats get no box.
    EXPECT_EQ(t.Ops("Rectangle").size(), 18u);
    EXPECT_TRUE(t.Ops("LineTo").empty());  // Length 0 has no samples: no beat and no marks
    EXPECT_EQ(CanvasTexts()[17]["text"], "V9");
}

TEST_F(AverageBeats, ATableWithoutHeadingsLaysItsRowsOutByTheWidestRow) {
    AddTable("T", Strings({}), {Strings({"a", "b"}), Strings({"c"})});
    TQelPrtDllClass& job = Run();
    const int L = static_cast<int>(std::lround((job.WaveRect.left / kPpm + 3) * kPpm));
    std::map<std::string, int> x;
    for (const json& l : CanvasTexts()) x[l["text"]] = l["x"];
    EXPECT_EQ(x["a"], L);
    // With no headings to count, the row of two cells sets the number of columns, and the shorter
    // row fills just the first.
    EXPECT_EQ(x["b"], L + (job.WaveRect.right - L) / 2);
    EXPECT_EQ(x["c"], L);
}

}  // namespace
}  // namespace qelprt
