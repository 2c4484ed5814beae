// The landscape pages on the trace model: the landscape header's texts, boxes and wave area, the
// speed and gain note of both landscape headers, and the strips, pulses and ticks of the
// six-by-two, three-by-four and twelve-by-one landscape layouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "bitmap/BmpWriter.h"
#include "draw/LeadNames.h"
#include "host/HostText.h"
#include "support/TraceJob.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

using test::json;
using test::TraceJob;

// About 11.811 pixels a millimetre. The tests divide the pixel edges of WaveRect by it to compare
// them with positions given in millimetres.
constexpr double kPpm = 300.0 / 25.4;
// Strips and pulses are scaled by this narrowed value, ticks and page positions by the double. The
// two differ slightly and can round to different pixels near a half, so each expectation keeps the
// one it uses.
const float kPpmF = ToSingle(kPpm);
// One em at 12 and 8 points on the trace metric, mm.
constexpr double kEm12 = 12 * 25.4 / 72;
// 2.8222 mm, the height one body row takes in the expected positions: rows 2 mm apart repeat after
// 4.8222 mm, rows 1 mm apart after 3.8222 mm.
constexpr double kEm8 = 8 * 25.4 / 72;
// A4 landscape: PX(297 - 250) = 555 px, halved; PX(250) = 2953 px.
constexpr std::int32_t kWaveLeftPx = 277;
// 3230 px, or 273.47 mm; the left edge at 277 px is 23.45 mm, since the halved 277.5 loses its
// fraction.
constexpr std::int32_t kWaveRightPx = 2953 + 277;

// The result points into `lines`, so the caller has to keep that vector in a variable for as long
// as it uses the pointer. Null means no text begins with the prefix. Each line passed in needs a
// string "text".
const json* FirstWithText(const std::vector<json>& lines, std::string_view prefix) {
    for (const json& l : lines)
        if (l["text"].get<std::string>().rfind(prefix, 0) == 0) return &l;
    return nullptr;
}

// Gives lines.size() when the op was not recorded. A loop that starts from the result then runs
// zero times, and a test that needs the op asserts that the index is below the size.
std::size_t IndexOfOp(const std::vector<json>& lines, std::string_view op) {
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i]["op"] == op) return i;
    return lines.size();
}

// The value a setter was last given before line `end`.
json LastSet(const std::vector<json>& lines, std::size_t end, std::string_view op,
             std::string_view member) {
    // Stays a null json when the setter does not occur before `end`; null equals neither a number
    // nor a string, so the comparison in the test fails instead of passing on a default.
    json last;
    for (std::size_t i = 0; i < end && i < lines.size(); ++i)
        if (lines[i]["op"] == op) last = lines[i][std::string(member)];
    return last;
}

// ---------------------------------------------------------------------------------------------
// Landscape header

class LandscapeHeaderPage : public ::testing::Test {
protected:
    // Fills the records with short values that fit their columns. The parameterised fixtures
    // derived from this one overwrite a single field and then call Run, so a changed value here
    // also changes their expected texts.
    LandscapeHeaderPage() {
        auto& r = t.records;
        r.info.HOSPITAL_NAME = r.Utf8("示范医院");
        r.info.TREAD_ID = r.Bytes("MZ7");
        r.info.INHOSPITAL_ID = r.Bytes("ZY42");
        r.info.BED_NO = r.Bytes("12");
        r.info.DEPARTMENT = r.Utf8("心内科");
        r.info.PATIENT_NAME = r.Utf8("张三");
        r.info.SEX = r.Utf8("男");
        // Born on 1 January, the patient is 66 on each day of 2026, which is the age the row is
        // expected to show.
        r.info.BIRTHDAY = r.Bytes("1960-01-01");
        r.info.EXAM_TIME = r.Bytes("2026-12-22 09:30");
        r.info.DIAGNOSIS = r.Utf8("窦性心律");
        r.info.CLINIC_IMPRESSION = r.Utf8("高血压");
        r.info.CONFIRMER = r.Utf8("李四");
        r.info.CONFIRM_TIME = r.Bytes("10:00");
        r.info.SAVER = r.Utf8("王五");
        r.ecg.HeartRate = r.Bytes(" 72 ");  // printed as it comes
        r.ecg.PRInterval = r.Bytes("160");
        r.ecg.QRSDuration = r.Bytes("90");
        r.ecg.QT = r.Bytes("380");
        r.ecg.QTc = r.Bytes("416");
        r.ecg.PAxis = r.Bytes("45");
        r.ecg.QRSAxis = r.Bytes("60");
        r.ecg.TAxis = r.Bytes("40");
        r.ecg.POn = 100;
        // POff - POn is 50; taken as samples at 500 a second that is 100 ms, the P wave width in
        // the expected row.
        r.ecg.POff = 150;
    }
    // Builds the landscape job and draws the header alone, without a layout. Records have to be
    // set before the call; afterwards the returned job gives WaveRect and Info, and `t` gives the
    // recorded operations.
    TQelPrtDllClass& Run() {
        TQelPrtDllClass& job = t.Job(true);
        job.DrawLandscapeHeader();
        return job;
    }
    TraceJob t;
};

// The expected list is in drawing order, and the tests below address rows by the same indexes: 1
// to 4 at x 5, 5 to 8 at x 50, 9 to 13 at x 95, 14 and 15 the box labels, 16 the examination time.
// A row added to the header shifts them all.
TEST_F(LandscapeHeaderPage, PrintsEveryTextBlankForBlankInItsColumn) {
    TQelPrtDllClass& job = Run();
    // Narrowed to Single like the recorded x, because the positions below are compared for exact
    // equality.
    const float Lmm = ToSingle(kWaveLeftPx / kPpm);
    // Two characters are 4.94 mm wide in 7-point type and a blank is 1.235 mm: 15 blanks would
    // reach 23.46 mm, 16 reach 24.69 mm and so pass the 24 mm the name is padded to. The two
    // blanks before the next label are fixed text and come on top.
    const std::string confirmation =
        "报告确认者: 李四" + std::string(16, ' ') + "  确认时间: 10:00   保存者：王五";
    const std::vector<std::pair<std::string, float>> expected = {
        {"示范医院 心电图报告", 0.0f},
        {"门诊号：MZ7", 5.0f},
        {"住院号: ZY42", 5.0f},
        {"床位号: 12", 5.0f},
        {"科  室: 心内科", 5.0f},
        {"姓  名: 张三", 50.0f},
        {"性  别: 男", 50.0f},
        {"年  龄: 66 岁", 50.0f},
        {"心  率:  72  bpm", 50.0f},
        {"P波宽度: 100 ms", 95.0f},
        {"P-R间期: 160 ms", 95.0f},
        {"QRS时间: 90 ms", 95.0f},
        {"QT/QTc : 380/416 ms", 95.0f},
        {"P-R-T  : 45/60/40", 95.0f},
        {"诊断:", 160.0f},
        {"临床印象:", 235.0f},
        {"检查时间: 2026-12-22 09:30", 5.0f},
        {"25.0 mm/s 10.0 mm/mV", Lmm},
        {confirmation, Lmm + 100.0f},
    };
    const auto texts = t.Ops("TextOutMm");
    // Has to stop the test on a mismatch: the loop indexes `texts` by the length of `expected`. It
    // also catches a text that is printed but not listed.
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[i]["text"], expected[i].first) << i;
        EXPECT_EQ(texts[i]["x"].get<float>(), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(texts.back()["y"], 210 - 15);
    // The impression stays; nothing else is written in the job's copy.
    EXPECT_EQ(Text(job.Info.CLINIC_IMPRESSION), Text(t.records.info.CLINIC_IMPRESSION));
    EXPECT_TRUE(t.Ops("StretchDraw").empty());  // no picture file
}

TEST_F(LandscapeHeaderPage, FlowsDownThePrintLineWithTheColumnsRowGaps) {
    Run();
    const auto texts = t.Ops("TextOutMm");
    // Takes the index of a text in drawing order, as listed in the test above.
    auto y = [&](std::size_t i) { return texts[i]["y"].get<double>(); };
    // 13.2333 mm, so the first row of the columns is expected at 15.2333 mm.
    const double S = 5 + 2 + kEm12 + 2;  // below the title
    EXPECT_NEAR(y(0), 7, 1e-4);
    // Four rows with 2 mm between them, at 15.23, 20.06, 24.88 and 29.70 mm; the last one ends at
    // 32.52 mm.
    for (std::size_t row = 0; row < 4; ++row) {
        EXPECT_NEAR(y(1 + row), S + 2 + row * (kEm8 + 2), 1e-4) << row;  // x 5
        EXPECT_NEAR(y(5 + row), S + 2 + row * (kEm8 + 2), 1e-4) << row;  // x 50
    }
    for (std::size_t row = 0; row < 5; ++row)
        EXPECT_NEAR(y(9 + row), S + 2 + row * (kEm8 + 1), 1e-4) << row;  // x 95
    EXPECT_NEAR(y(14), S + 2, 1e-4);  // both box labels on the columns' first row
    EXPECT_NEAR(y(15), S + 2, 1e-4);
    // The end of the fifth measurement row, 33.3444 mm. The four-row columns end 0.82 mm higher
    // despite their wider gaps, so the x 95 column is the one that decides where the band ends.
    const double Ym = S + 2 + 4 * (kEm8 + 1) + kEm8;
    EXPECT_NEAR(y(16), Ym + 2 + 2, 1e-4);  // the examination time
    // Both separators: below the title and below the band.
    auto separators = t.Ops("DrawSeparator");
    ASSERT_EQ(separators.size(), 2u);
    for (const json& s : separators) EXPECT_EQ(s["value"], 1);
}

TEST_F(LandscapeHeaderPage, DiagnosisAndImpressionBoxesEndOnTheMeasurementLine) {
    TQelPrtDllClass& job = Run();
    const double S = 5 + 2 + kEm12 + 2;
    // 20.0556 mm: the label's row ends 2.8222 mm below its top, and the box begins 2 mm under
    // that.
    const double boxTop = S + 2 + kEm8 + 2;
    const double Ym = S + 2 + 4 * (kEm8 + 1) + kEm8;
    auto rects = t.Ops("MmRect");
    // The diagnosis box is recorded first and the impression box second; the indexes 0 and 1 used
    // below rest on that order.
    ASSERT_EQ(rects.size(), 2u);
    const double edges[2][4] = {{160, boxTop, 230, Ym}, {235, boxTop, 270, Ym}};
    const char* names[] = {"left", "top", "right", "bottom"};
    for (int box = 0; box < 2; ++box)
        for (int e = 0; e < 4; ++e)
            EXPECT_NEAR(rects[box][names[e]].get<double>(), edges[box][e], 1e-4)
                << box << " " << names[e];

    // The diagnosis is drawn inside its box, and the box stays above the wave area.
    const json& diagnosis = rects[0]["result"];
    // The wrapped diagnosis appears as TextOut operations in pixels, while the header's own rows
    // are TextOutMm, so the two can be told apart by the op name.
    auto lines = t.Ops("TextOut");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["text"], "窦性心律");
    // Checks where each line starts, not how far it extends. The right and bottom edges do not
    // belong to the box, hence the strict comparisons there.
    for (const json& l : lines) {
        EXPECT_GE(l["x"], diagnosis["left"]);
        EXPECT_LT(l["x"], diagnosis["right"]);
        EXPECT_GE(l["y"], diagnosis["top"]);
        EXPECT_LT(l["y"], diagnosis["bottom"]);
    }
    EXPECT_LT(diagnosis["bottom"].get<int>(), job.WaveRect.top);

    // The impression fills the other box.
    auto impression = t.Ops("DrawTextRect");
    ASSERT_EQ(impression.size(), 1u);
    EXPECT_EQ(impression[0]["text"], "高血压");
    EXPECT_EQ(impression[0]["value"], 1);
    // The rectangle handed to DrawTextRect has to be the pixel result of the second MmRect, edge
    // for edge, with no margin taken off.
    for (const char* e : names) EXPECT_EQ(impression[0][e], rects[1]["result"][e]) << e;
}

TEST_F(LandscapeHeaderPage, WaveAreaIsCentredOnTheA4LandscapePageUnderTheExaminationTime) {
    TQelPrtDllClass& job = Run();
    EXPECT_EQ(job.WaveRect.left, kWaveLeftPx);
    EXPECT_EQ(job.WaveRect.right, kWaveRightPx);
    EXPECT_NEAR(job.WaveRect.left / kPpm, 23.5, 0.1);
    EXPECT_NEAR(job.WaveRect.right / kPpm, 273.5, 0.1);
    // Top and bottom are whole pixels, each up to half a pixel off, so the height may miss 132 mm
    // by one pixel.
    EXPECT_NEAR((job.WaveRect.bottom - job.WaveRect.top) / kPpm, 132, 1 / kPpm);

    // Index 16 is the examination time. `auto` copies the element here; a reference would outlive
    // the temporary vector it comes from.
    const auto exam = t.Ops("TextOutMm")[16];
    // With the examination time at 37.3444 mm this gives 42.1667 mm, which is 498 px after
    // rounding.
    const double top = exam["y"].get<double>() + kEm8 + 2;
    EXPECT_NEAR(job.WaveRect.top / kPpm, top, 0.5 / kPpm + 1e-4);

    auto grid = t.Ops("DrawGrid");
    ASSERT_EQ(grid.size(), 1u);
    // The grid edges are recorded in Single millimetres, so the pixel edges are converted and
    // narrowed in the same way before the exact comparison.
    EXPECT_EQ(grid[0]["left"].get<float>(), ToSingle(job.WaveRect.left / kPpm));
    EXPECT_EQ(grid[0]["top"].get<float>(), ToSingle(job.WaveRect.top / kPpm));
    EXPECT_EQ(grid[0]["right"].get<float>(), ToSingle(job.WaveRect.right / kPpm));
    EXPECT_EQ(grid[0]["bottom"].get<float>(), ToSingle(job.WaveRect.bottom / kPpm));

    // The header hands the next layout left-aligned SimSun 7.
    const auto all = t.Ops();
    EXPECT_EQ(LastSet(all, all.size(), "SetAlignment", "value"), 0);
    EXPECT_EQ(LastSet(all, all.size(), "SetFontName", "text"), "宋体");
    EXPECT_EQ(LastSet(all, all.size(), "SetFontSize", "value"), 7);
}

// A text given as the impression, and whether the header is expected to empty it before drawing.
struct ImpressionCase {
    const char* given;
    bool cleared;
};

class ImpressionNone : public LandscapeHeaderPage,
                       public ::testing::WithParamInterface<ImpressionCase> {};

// The impression is emptied when 无 is all that remains after blanks, tabs and line ends are taken
// off both ends. 无 as part of a longer text leaves the impression as it was given, in the drawing
// and in job.Info.
TEST_P(ImpressionNone, IsClearedInTheJobsCopyOnly) {
    const ImpressionCase& c = GetParam();
    t.records.info.CLINIC_IMPRESSION = t.records.Utf8(c.given);
    // An owned copy taken before Run, so the last check can tell whether drawing changed the
    // caller's record. The stored texts are compared with this copy, the drawn ones with the UTF-8
    // literal.
    const std::string given(Text(t.records.info.CLINIC_IMPRESSION));
    TQelPrtDllClass& job = Run();
    auto box = t.Ops("DrawTextRect");
    ASSERT_EQ(box.size(), 1u);
    if (c.cleared) {
        EXPECT_EQ(box[0]["text"], "");
        EXPECT_TRUE(Text(job.Info.CLINIC_IMPRESSION).empty());
    } else {
        EXPECT_EQ(box[0]["text"], c.given);
        EXPECT_EQ(Text(job.Info.CLINIC_IMPRESSION), given);
    }
    EXPECT_EQ(Text(t.records.info.CLINIC_IMPRESSION), given);
}

INSTANTIATE_TEST_SUITE_P(Texts, ImpressionNone,
                         ::testing::Values(ImpressionCase{"无", true}, ImpressionCase{" 无 ", true},
                                           ImpressionCase{"\t无\r\n", true},
                                           ImpressionCase{"无效", false},
                                           ImpressionCase{"无 无", false},
                                           ImpressionCase{"-无", false}));

struct ConfirmerCase {
    const char* confirmer;
    int blanks;  // SimSun 7: a blank is half of a 2.4694 mm em
};

class ConfirmationLine : public LandscapeHeaderPage,
                         public ::testing::WithParamInterface<ConfirmerCase> {};

// The name takes the fewest blanks that bring it to at least 24 mm. Three characters are 7.41 mm:
// 13 blanks reach only 23.46 mm, 14 reach 24.69 mm. A name already wider than 24 mm takes none and
// is not cut.
TEST_P(ConfirmationLine, PadsTheConfirmerToTwentyFourMillimetresInSimSunSeven) {
    t.records.info.CONFIRMER = t.records.Utf8(GetParam().confirmer);
    TQelPrtDllClass& job = Run();
    const auto texts = t.Ops("TextOutMm");
    const json* line = FirstWithText(texts, "报告确认者: ");
    // Stops the test before the pointer is read when the line was not printed.
    ASSERT_NE(line, nullptr);
    EXPECT_EQ((*line)["text"], std::string("报告确认者: ") + GetParam().confirmer +
                                   std::string(GetParam().blanks, ' ') +
                                   "  确认时间: 10:00   保存者：王五");
    EXPECT_EQ((*line)["x"].get<float>(), ToSingle(job.WaveRect.left / kPpm) + 100.0f);
    EXPECT_EQ((*line)["y"], 195);
    // Measured in the note's size and the body's face.
    const auto all = t.Ops();
    // The width depends on the font set at the moment of measuring, so the setters are looked up
    // before the first TextWidthMm, not before the line is printed.
    const std::size_t measured = IndexOfOp(all, "TextWidthMm");
    ASSERT_LT(measured, all.size());
    EXPECT_EQ(LastSet(all, measured, "SetFontSize", "value"), 7);
    EXPECT_EQ(LastSet(all, measured, "SetFontName", "text"), "宋体");
}

// "": 19 blanks are 23.46 mm, so 20; two characters (4.94 mm) take 16; 32 mm of letters none.
INSTANTIATE_TEST_SUITE_P(Names, ConfirmationLine,
                         ::testing::Values(ConfirmerCase{"", 20}, ConfirmerCase{"李四", 16},
                                           ConfirmerCase{"李四王", 14},
                                           ConfirmerCase{"ABCDEFGHIJKLMNOPQRSTUVWXYZ", 0}));

TEST_F(LandscapeHeaderPage, PictureStandsBesideTheConfirmationLine) {
    // Stays in scope to the end of the test, so the picture's directory is there while Run draws
    // the header.
    test::TempDir dir;
    // 48 by 36 pixels has the same 4:3 shape as the 24 by 18 mm target, so this case does not tell
    // what becomes of a picture with other proportions.
    auto bmp = test::WriteBmp({"pic", 24, test::Encoding::Rgb, 48, 36});
    t.records.info.PICTURE_FILE = t.records.Bytes(dir.Write("logo.bmp", bmp.bytes).string());
    Run();
    auto pictures = t.Ops("StretchDraw");
    ASSERT_EQ(pictures.size(), 1u);
    // left PX(116) + 277 = 1370 + 277, top PY(210 - 20) = 2244, PX(24) = 283 by PY(18) = 213.
    EXPECT_EQ(pictures[0]["left"], 1647);
    EXPECT_EQ(pictures[0]["top"], 2244);
    EXPECT_EQ(pictures[0]["right"], 1647 + 283);
    EXPECT_EQ(pictures[0]["bottom"], 2244 + 213);
    EXPECT_EQ(pictures[0]["width"], 48);
    EXPECT_EQ(pictures[0]["height"], 36);
}

// ---------------------------------------------------------------------------------------------
// The speed and gain note of both landscape headers

struct NoteHeader {
    const char* name;
    // A pointer to member, which lets one test body draw either header.
    void (TQelPrtDllClass::*header)();
    // Distance from the grid's bottom edge to the note's y: 2 mm in the landscape header, 1 mm in
    // the compact one.
    float gapBelowGridMm;
};

class SpeedGainNote
    : public ::testing::TestWithParam<std::tuple<NoteHeader, std::pair<int, const char*>>> {};

TEST_P(SpeedGainNote, StandsBelowTheGridInSimHeiSeven) {
    // Each of the two headers is combined with each of the four gain codes, which makes eight
    // cases. Code 15 is the one whose note names two gains.
    const auto& [header, gain] = GetParam();
    TraceJob t;
    t.records.ecg.Gain = gain.first;
    TQelPrtDllClass& job = t.Job(true);
    (job.*header.header)();
    const auto all = t.Ops();
    // Starts at the size as "not found". The index of the note is needed, not only the text,
    // because the font is read from the setters that come before it.
    std::size_t at = all.size();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i]["op"] == "TextOutMm" && all[i]["text"] == gain.second) at = i;
    ASSERT_LT(at, all.size()) << gain.second;
    EXPECT_EQ(all[at]["x"].get<float>(), ToSingle(job.WaveRect.left / kPpm));
    const float gridBottom = t.Ops("DrawGrid")[0]["bottom"].get<float>();
    EXPECT_EQ(all[at]["y"].get<float>(), gridBottom + header.gapBelowGridMm);
    EXPECT_EQ(LastSet(all, at, "SetFontSize", "value"), 7);
    EXPECT_EQ(LastSet(all, at, "SetFontName", "text"), "黑体");
}

INSTANTIATE_TEST_SUITE_P(
    Headers, SpeedGainNote,
    ::testing::Combine(
        ::testing::Values(NoteHeader{"Landscape", &TQelPrtDllClass::DrawLandscapeHeader, 2.0f},
                          NoteHeader{"Compact", &TQelPrtDllClass::DrawCompactHeader, 1.0f}),
        ::testing::Values(std::pair{15, "25.0 mm/s 10.0/5.0 mm/mV"},
                          std::pair{10, "25.0 mm/s 10.0 mm/mV"},
                          std::pair{20, "25.0 mm/s 20.0 mm/mV"},
                          std::pair{5, "25.0 mm/s 5.0 mm/mV"})),
    [](const auto& info) {
        // Joins header and gain code, as in "LandscapeGain15". GoogleTest wants names that are
        // unique and made of letters, digits or underscores, so the note's text itself could not
        // serve.
        return std::string(std::get<0>(info.param).name) + "Gain" +
               std::to_string(std::get<1>(info.param).first);
    });

// ---------------------------------------------------------------------------------------------
// Layouts

constexpr int kRate = TraceJob::kRate;
// Keeps more than one pixel to a unit even at 5 mm/mV. Rounding a height to a pixel is off by at
// most 0.5 px, or 0.42 units at 1.18 px a unit, so ExpectStrip can still recover the exact sample.
// A larger value here would lose that margin.
constexpr int kUnitsPerMv = 50;     // 10 mm/mV: 2.36 px a unit; 5 mm/mV: 1.18 px
// Differs from zero so that a strip drawn from the start of the buffer shows wrong samples; 0.5 is
// exact in Single.
constexpr float kStartTime = 0.5f;  // 250 samples into the buffers
constexpr int kBufferLength = kRate * TraceJob::kSeconds;

// Lead buffers whose samples tell their lead and position: sample i of lead k is
// k * 1000 + i mod 1000.
class NumberedLeads {
public:
    // The largest sample is 17 * 1000 + 999 = 17999, which fits in 16 bits.
    NumberedLeads() : samples_(18), leads_(18) {
        for (int k = 0; k < 18; ++k) {
            samples_[k].resize(kBufferLength);
            for (int i = 0; i < kBufferLength; ++i)
                samples_[k][i] = static_cast<std::int16_t>(k * 1000 + i % 1000);
            // The second member is a length in bytes, two to a sample. The pointer is taken after
            // the resize, since resizing could move the samples.
            leads_[k] = {samples_[k].data(), kBufferLength * 2};
        }
    }
    // Points at 18 consecutive entries and is valid while this object lives, so the object has to
    // outlast the drawing.
    TLeadBuffer* data() { return leads_.data(); }

private:
    // Owns the samples that `leads_` points into. A copy of the object would still point at the
    // storage of the first one, so hand out data() instead of copying.
    std::vector<std::vector<std::int16_t>> samples_;
    std::vector<TLeadBuffer> leads_;
};

struct Point {
    int x, y;
    // Lets whole polylines be compared with EXPECT_EQ, which uses the vectors' own comparison.
    bool operator==(const Point&) const = default;
};
// GoogleTest picks this up through the namespace of Point and prints coordinates in failure
// messages.
std::ostream& operator<<(std::ostream& os, const Point& p) {
    return os << "(" << p.x << ", " << p.y << ")";
}
using Polyline = std::vector<Point>;

// The canvas's polylines after the grid: each MoveTo opens one, each LineTo adds a point.
std::vector<Polyline> PolylinesAfterGrid(const std::vector<json>& lines) {
    // Relies on the header drawing its grid before the layout draws: strokes before DrawGrid are
    // left out, and without a grid the result is empty. A LineTo with no MoveTo since the grid is
    // skipped.
    std::vector<Polyline> out;
    for (std::size_t i = IndexOfOp(lines, "DrawGrid"); i < lines.size(); ++i) {
        const json& l = lines[i];
        if (l["op"] == "MoveTo") out.push_back({{l["x"], l["y"]}});
        if (l["op"] == "LineTo" && !out.empty()) out.back().push_back({l["x"], l["y"]});
    }
    return out;
}

enum class Kind { Strip, Pulse, Tick };

// One drawn shape, placed from the wave area's top-left corner in mm.
struct Shape {
    Kind kind;
    double x;
    double y;
    int lead = 0;        // strips
    double offset = 0;   // strips, seconds after the start time
    double seconds = 0;  // strips
    int gain = 0;        // pulses: the code they are drawn for
    // Further steps down from y, each taken in Single (rhythm strips that carry their Y).
    std::vector<double> yMore = {};
};

// Lead numbers count from 0 for I, so 6 is V1. `offset` picks the samples and `x` the place on
// paper; the two are independent here.
Shape StripOf(int lead, double x, double y, double offset, double seconds,
              std::vector<double> yMore = {}) {
    return {Kind::Strip, x, y, lead, offset, seconds, 0, std::move(yMore)};
}
// `gain` is what the pulse shows, not necessarily the page's code: 15 asks for the two-step pulse,
// any other value for a single step of that many millimetres.
Shape PulseOf(int gain, double x, double y, std::vector<double> yMore = {}) {
    return {Kind::Pulse, x, y, 0, 0, 0, gain, std::move(yMore)};
}
Shape TickAt(double x, double y) { return {Kind::Tick, x, y}; }

// Compares whole texts, so the speed and gain note and the confirmation line are not taken for
// names.
bool IsLeadName(const std::string& text) {
    return std::find(LeadNames.begin(), LeadNames.end(), text) != LeadNames.end();
}

// Under code 15 leads 0 to 5 are drawn at 10 mm/mV and the others at 5, the rhythm strips
// included: lead 1 gives 10, leads 7 and 17 give 5. Another code is the gain itself.
int GainOfLead(int code, int lead) { return code == 15 ? (lead < 6 ? 10 : 5) : code; }

// Baselines below the wave area's top (mm) and strip starts, as the layouts' tables give them.
constexpr double kSixRows[] = {11, 33, 55, 77, 99, 121};
// The 132 mm wave area in seven equal rows of 18.857 mm with each baseline in the middle of its
// row, the first at 9.4286 mm. The six-row table above follows the same rule with rows of 22 mm.
constexpr double kSevenRows[] = {66 / 7.0, 198 / 7.0, 330 / 7.0,
                                 66,       594 / 7.0, 726 / 7.0};  // 9.4286 ... 103.7143
// The middle of the seventh row, kept for the rhythm strip.
constexpr double kSeventhRow = 858 / 7.0;                          // 122.5714
// Four columns of 2.5 s at 25 mm a second are 62.5 mm each; the starts in the next table are these
// positions divided by 25.
constexpr double kGridColumnX[] = {0, 62.5, 125, 187.5};
constexpr double kGridColumnStart[] = {0, 2.5, 5, 7.5};
constexpr double kThreeRhythmGridRows[] = {11, 33, 55};
// Four rows of 33 mm; the fourth baseline, 115.5 mm, belongs to the rhythm strip and stands in the
// layout cases.
constexpr double kOneRhythmGridRows[] = {16.5, 49.5, 82.5};
// Twelve rows of 14 mm in the compact header's 168 mm wave area.
constexpr double kTwelveRows[] = {7, 21, 35, 49, 63, 77, 91, 105, 119, 133, 147, 161};

// Lists the shapes in the order they are drawn, which the Layout test relies on: the rhythm strip
// and then its pulse, the left column with the pulse before each strip, the right column with a
// tick before each. An empty `rhythm` leaves out the first two and does not change the rows.
std::vector<Shape> SixByTwo(const double (&rows)[6], int gain, std::optional<int> rhythm) {
    std::vector<Shape> shapes;
    if (rhythm) {
        shapes.push_back(StripOf(*rhythm, 0, kSeventhRow, 0, 10));
        shapes.push_back(PulseOf(GainOfLead(gain, *rhythm), 0, kSeventhRow));
    }
    for (int r = 0; r < 6; ++r) {
        // Takes the page's code, so 15 gives the two-step pulse, while the rhythm strip's pulse
        // above shows only the gain of its own lead.
        shapes.push_back(PulseOf(gain, 0, rows[r]));
        shapes.push_back(StripOf(r, 0, rows[r], 0, 5));
    }
    for (int r = 0; r < 6; ++r) {
        shapes.push_back(TickAt(125, rows[r]));
        // The right column holds leads 6 to 11 and starts 5 s later, 125 mm to the right, so the
        // two columns run on in time.
        shapes.push_back(StripOf(6 + r, 125, rows[r], 5, 5));
    }
    return shapes;
}

struct Rhythm {
    int lead;
    double y;
    std::vector<double> yMore = {};
};

// Format 2: V1 at 77 mm, then II and V5 each 22 mm lower.
const std::vector<Rhythm> kThreeRhythms = {{6, 77}, {1, 77, {22}}, {10, 77, {22, 22}}};

// Rhythm strips come first, each followed by its pulse. The grid goes column by column: with c = 2
// and r = 1 it is lead 7 at 125 mm, starting 5 s in.
std::vector<Shape> ThreeByFour(const double (&rows)[3], int gain, std::vector<Rhythm> rhythms) {
    std::vector<Shape> shapes;
    for (const Rhythm& r : rhythms) {
        shapes.push_back(StripOf(r.lead, 0, r.y, 0, 10, r.yMore));
        shapes.push_back(PulseOf(GainOfLead(gain, r.lead), 0, r.y, r.yMore));
    }
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r) {
            // Only the first column has room for pulses at its left; the other columns are marked
            // off by ticks.
            shapes.push_back(c == 0 ? PulseOf(gain, 0, rows[r]) : TickAt(kGridColumnX[c], rows[r]));
            shapes.push_back(
                StripOf(3 * c + r, kGridColumnX[c], rows[r], kGridColumnStart[c], 2.5));
        }
    return shapes;
}

// Under code 15 no two-step pulse is expected here: leads 0 to 5 get a 10 mm pulse and the rest a
// 5 mm one, each after its strip.
std::vector<Shape> TwelveByOne(int gain) {
    std::vector<Shape> shapes;
    for (int i = 0; i < 12; ++i) {
        shapes.push_back(StripOf(i, 0, kTwelveRows[i], 0, 10));
        shapes.push_back(PulseOf(GainOfLead(gain, i), 0, kTwelveRows[i]));
    }
    return shapes;
}

struct LayoutCase {
    const char* name;
    void (TQelPrtDllClass::*page)();
    // Code 12 means no rhythm strip to the six-by-two page, which then uses six rows, but lead V3R
    // to the page with one rhythm strip.
    int rhythmLead;
    int gain;
    // In drawing order: the test matches the k-th polyline with the k-th shape.
    std::vector<Shape> expected;
    // The twelve-by-one page adds its baselines to the wave area's top before narrowing to
    // Single; the others start from the top in Single.
    bool originInSingle = true;
};

// A strip's or pulse's position on the page, with the layouts' Single arithmetic.
struct Placed {
    float X, Y;
};
// The order of adding and narrowing matters because the names' positions are compared exactly;
// adding in double and narrowing once can end in a different last bit. The 22 mm steps of the
// rhythm rows are therefore narrowed one by one.
Placed Place(const TRect& wave, const Shape& s, bool originInSingle) {
    if (originInSingle) {
        const float X0 = ToSingle(wave.left / kPpm);
        const float Y0 = ToSingle(wave.top / kPpm);
        float Y = ToSingle(Y0 + s.y);
        for (double more : s.yMore) Y = ToSingle(Y + more);
        return {ToSingle(X0 + s.x), Y};
    }
    return {ToSingle(wave.left / kPpm + s.x), ToSingle(wave.top / kPpm + s.y)};
}

// A strip is a MoveTo on the baseline followed by one LineTo for each sample. A failed ASSERT
// leaves only this function, so the shapes after it are still checked.
void ExpectStrip(const Polyline& line, const Shape& s, Placed at, int gainCode) {
    // An offset of 2.5 s gives (0.5 + 2.5) * 500 = 1500, the first sample of the second grid
    // column.
    const int start = Nearest((static_cast<double>(kStartTime) + s.offset) * kRate);
    const int count = Nearest(kRate * s.seconds);
    // The point added to the count is the opening one on the baseline: 2.5 s are 1250 samples and
    // 1251 points.
    ASSERT_EQ(line.size(), static_cast<std::size_t>(count) + 1) << "lead " << s.lead;
    const float x0 = ToSingle(static_cast<double>(at.X) * kPpmF);
    const float y0 = ToSingle(static_cast<double>(at.Y) * kPpmF);
    EXPECT_EQ(line[0], (Point{Nearest(x0), Nearest(y0)})) << "lead " << s.lead;
    // The samples read back from the heights: lead and position.
    const double pxPerUnit =
        GainOfLead(gainCode, s.lead) * static_cast<double>(kPpmF) / kUnitsPerMv;
    for (int j = 0; j < count; ++j) {
        // Heights grow downwards, so the difference is taken from the baseline. It uses the
        // baseline before rounding, which leaves the rounding of the point itself as the main
        // error.
        const long sample = std::lround((y0 - line[1 + j].y) / pxPerUnit);
        const long expected = s.lead * 1000 + (start + j) % 1000;
        if (sample != expected) {
            ADD_FAILURE() << "lead " << s.lead << " point " << j << ": sample " << sample
                          << ", expected " << expected;
            // One wrong sample usually means a shifted strip or a wrong lead; the first mismatch
            // tells which, and thousands more would bury it.
            break;
        }
    }
    // 25 mm a second.
    const float last = ToSingle((count - 1.0) / kRate * 25.0 * kPpmF);
    // The first sample lies at the strip's start, so the last one is count - 1 steps away: 62.45
    // mm for a strip of 2.5 s.
    EXPECT_EQ(line.back().x, Nearest(static_cast<double>(x0) + last)) << "lead " << s.lead;
}

// A plain pulse rises by its gain, runs 5 mm, falls and ends in a 1 mm foot. The pulse for 15 goes
// 10 mm high for 2.5 mm, then 5 mm high for another 2.5 mm, and has the same foot.
void ExpectPulse(const Polyline& line, const Shape& s, Placed at) {
    // Offsets right and up from the pulse's left end, mm.
    std::vector<std::pair<double, double>> steps;
    if (s.gain == 15)
        steps = {{0, 0}, {0, 10}, {2.5, 10}, {2.5, 5}, {5, 5}, {5, 0}, {6, 0}};
    else
        steps = {{0, 0}, {0, s.gain}, {5, s.gain}, {5, 0}, {6, 0}};
    // The pulse is 6 mm long and stands left of the wave area, so its foot ends exactly where the
    // strip begins.
    const float X = at.X - 6.0f;
    Polyline expected;
    for (auto [a, b] : steps)
        expected.push_back({Nearest((X + a) * kPpmF), Nearest((at.Y - b) * kPpmF)});
    EXPECT_EQ(line, expected) << "pulse of gain " << s.gain;
}

// Ticks are scaled with the double factor, unlike strips and pulses.
void ExpectTick(const Polyline& line, Placed at) {
    const int x = Nearest(at.X * kPpm);
    const Polyline expected{{x, Nearest((at.Y - 3.0f) * kPpm)}, {x, Nearest((at.Y + 3.0f) * kPpm)}};
    EXPECT_EQ(line, expected);
    // 6 mm, centred on the baseline.
    ASSERT_EQ(line.size(), 2u);
    EXPECT_NEAR((line[1].y - line[0].y) / kPpm, 6, 1 / kPpm);
    EXPECT_NEAR((line[0].y + line[1].y) / 2.0 / kPpm, at.Y, 1 / kPpm);
}

class Layout : public ::testing::TestWithParam<LayoutCase> {
protected:
    TQelPrtDllClass& Run() {
        const LayoutCase& c = GetParam();
        // The record only borrows the buffers. `leads` is declared before `t` and is therefore
        // destroyed after it.
        t.records.ecg.Leads = leads.data();
        t.records.ecg.UnitsPerMv = kUnitsPerMv;
        t.records.ecg.StartTime = kStartTime;
        t.records.ecg.RhythmLead = c.rhythmLead;
        t.records.ecg.Gain = c.gain;
        TQelPrtDllClass& job = t.Job(true);
        (job.*c.page)();
        return job;
    }
    NumberedLeads leads;
    TraceJob t;
};

TEST_P(Layout, DrawsItsShapesInOrderWhereTheTablesPlaceThem) {
    const LayoutCase& c = GetParam();
    TQelPrtDllClass& job = Run();
    const auto all = t.Ops();
    ASSERT_EQ(t.Ops("DrawGrid").size(), 1u);  // the header came first
    const auto drawn = PolylinesAfterGrid(all);
    // Guards the indexing below; a missing or extra stroke sequence already shows up as a wrong
    // count.
    ASSERT_EQ(drawn.size(), c.expected.size());
    std::vector<std::string> names;
    for (std::size_t k = 0; k < drawn.size(); ++k) {
        SCOPED_TRACE("shape " + std::to_string(k));
        const Shape& s = c.expected[k];
        const Placed at = Place(job.WaveRect, s, c.originInSingle);
        switch (s.kind) {
            case Kind::Strip:
                ExpectStrip(drawn[k], s, at, c.gain);
                // Collected from the expected shapes and compared at the end with the names found
                // in the trace.
                names.emplace_back(LeadNames[s.lead]);
                break;
            case Kind::Pulse:
                ExpectPulse(drawn[k], s, at);
                break;
            case Kind::Tick:
                ExpectTick(drawn[k], at);
                break;
        }
    }
    // Every strip is named, in drawing order, 1 mm right of its start and 2 mm below it.
    std::vector<std::string> written;
    // Walks through the expected shapes in step with the names, skipping pulses and ticks.
    std::size_t strip = 0;
    for (std::size_t i = IndexOfOp(all, "DrawGrid"); i < all.size(); ++i) {
        const json& l = all[i];
        if (l["op"] != "TextOutMm" || !IsLeadName(l["text"])) continue;
        written.push_back(l["text"]);
        while (strip < c.expected.size() && c.expected[strip].kind != Kind::Strip) ++strip;
        // With more names than strips the position check is skipped; the comparison of the two
        // name lists at the end reports the surplus.
        if (strip < c.expected.size()) {
            const Placed at = Place(job.WaveRect, c.expected[strip], c.originInSingle);
            EXPECT_EQ(l["x"].get<float>(), at.X + 1.0f) << l["text"];
            EXPECT_EQ(l["y"].get<float>(), at.Y + 2.0f) << l["text"];
            ++strip;
        }
    }
    EXPECT_EQ(written, names);
}

// Leads -1 and 18 lie just outside the 18 named leads, 0 to 17, and cover both ends of the range.
// The page with three rhythm strips is given -1 to show that it draws V1, II and V5 regardless.
const LayoutCase kLayouts[] = {
    {"SixByTwoWithoutRhythm", &TQelPrtDllClass::DrawPage6x2, 12, 10,
     SixByTwo(kSixRows, 10, std::nullopt)},
    {"SixByTwoRhythmII", &TQelPrtDllClass::DrawPage6x2, 1, 15, SixByTwo(kSevenRows, 15, 1)},
    {"SixByTwoRhythmV2", &TQelPrtDllClass::DrawPage6x2, 7, 15, SixByTwo(kSevenRows, 15, 7)},
    {"SixByTwoRhythmV9", &TQelPrtDllClass::DrawPage6x2, 17, 20, SixByTwo(kSevenRows, 20, 17)},
    // No name, no strip; the seven-row layout stays.
    {"SixByTwoRhythmMinusOne", &TQelPrtDllClass::DrawPage6x2, -1, 10,
     SixByTwo(kSevenRows, 10, std::nullopt)},
    {"SixByTwoRhythmEighteen", &TQelPrtDllClass::DrawPage6x2, 18, 15,
     SixByTwo(kSevenRows, 15, std::nullopt)},
    {"ThreeRhythmsGain15", &TQelPrtDllClass::DrawPage3x4Rhythm3, 12, 15,
     ThreeByFour(kThreeRhythmGridRows, 15, kThreeRhythms)},
    {"ThreeRhythmsIgnoreRhythmLead", &TQelPrtDllClass::DrawPage3x4Rhythm3, -1, 20,
     ThreeByFour(kThreeRhythmGridRows, 20, kThreeRhythms)},
    {"OneRhythmV3R", &TQelPrtDllClass::DrawPage3x4Rhythm1, 12, 15,
     ThreeByFour(kOneRhythmGridRows, 15, {{12, 115.5}})},
    {"OneRhythmI", &TQelPrtDllClass::DrawPage3x4Rhythm1, 0, 10,
     ThreeByFour(kOneRhythmGridRows, 10, {{0, 115.5}})},
    {"OneRhythmMinusOne", &TQelPrtDllClass::DrawPage3x4Rhythm1, -1, 15,
     ThreeByFour(kOneRhythmGridRows, 15, {})},
    {"OneRhythmEighteen", &TQelPrtDllClass::DrawPage3x4Rhythm1, 18, 10,
     ThreeByFour(kOneRhythmGridRows, 10, {})},
    {"TwelveByOneGain15", &TQelPrtDllClass::DrawPage12x1Landscape, 1, 15, TwelveByOne(15), false},
    {"TwelveByOneGain10", &TQelPrtDllClass::DrawPage12x1Landscape, 12, 10, TwelveByOne(10), false},
};

INSTANTIATE_TEST_SUITE_P(Pages, Layout, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return std::string(info.param.name); });

struct PenCase {
    const char* name;
    void (TQelPrtDllClass::*page)();
};

class LayoutPen : public ::testing::TestWithParam<PenCase> {};

TEST_P(LayoutPen, TracesWithWaveLineWidthAndGivesThePenBack) {
    TraceJob t;
    TQelPrtDllClass& job = t.Job(true);
    // The trace width and the width set on the canvas next are different, so a pen that is not
    // given back cannot pass for one that is.
    job.WaveLineWidth = 3;
    t.Model().GetCanvas().SetPenWidth(2);
    (job.*GetParam().page)();
    const auto all = t.Ops();
    // `first` and `last` enclose the layout's strokes; strokes recorded before the grid are not
    // counted.
    std::size_t first = all.size(), last = 0;
    for (std::size_t i = IndexOfOp(all, "DrawGrid"); i < all.size(); ++i)
        if (all[i]["op"] == "MoveTo" || all[i]["op"] == "LineTo") {
            first = std::min(first, i);
            last = i;
        }
    // Fails when the page drew no strokes, since the pen checks below would then look at positions
    // that mean nothing.
    ASSERT_LT(first, all.size());
    EXPECT_EQ(LastSet(all, first, "PenWidth", "value"), 3);
    EXPECT_EQ(LastSet(all, last, "PenWidth", "value"), 3);  // unchanged while drawing
    // Checks the last recorded setter, and the next line the canvas's own value, so trace and
    // canvas have to agree that the width is back at 2.
    EXPECT_EQ(LastSet(all, all.size(), "PenWidth", "value"), 2);
    EXPECT_EQ(t.Model().GetCanvas().GetPenWidth(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, LayoutPen,
    ::testing::Values(PenCase{"SixByTwo", &TQelPrtDllClass::DrawPage6x2},
                      PenCase{"ThreeRhythms", &TQelPrtDllClass::DrawPage3x4Rhythm3},
                      PenCase{"OneRhythm", &TQelPrtDllClass::DrawPage3x4Rhythm1},
                      PenCase{"TwelveByOne", &TQelPrtDllClass::DrawPage12x1Landscape}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qelprt
