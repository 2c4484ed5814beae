// The compact landscape header on the trace model: its texts and their trimming, its rows, the
// diagnosis box and the 168 mm wave area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "support/TraceJob.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

using test::json;
using test::TraceJob;

constexpr double kPpm = 300.0 / 25.4;
constexpr double kEm12 = 12 * 25.4 / 72;
constexpr double kEm8 = 8 * 25.4 / 72;
// Below the title: the print line starts at 5 mm, the title at 7 mm, one 12-point em, 2 mm.
constexpr double kBlockLine = 5 + 2 + kEm12 + 2;

class CompactHeaderPage : public ::testing::Test {
protected:
    CompactHeaderPage() {
        auto& r = t.records;
        r.info.HOSPITAL_NAME = r.Utf8("示范医院");
        r.info.TREAD_ID = r.Bytes(" MZ7 ");  // patient fields are printed as they come
        r.info.INHOSPITAL_ID = r.Bytes("ZY42");
        r.info.BED_NO = r.Bytes("12");
        r.info.DEPARTMENT = r.Utf8("心内科");
        r.info.PATIENT_NAME = r.Utf8(" 张三 ");
        r.info.SEX = r.Utf8("男");
        r.info.BIRTHDAY = r.Bytes("1960-01-01");
        r.info.EXAM_TIME = r.Bytes("2026-12-22 09:30");
        r.info.DIAGNOSIS = r.Utf8("窦性心律");
        r.ecg.HeartRate = r.Bytes(" 72 ");
        r.ecg.PRInterval = r.Bytes("160");
        r.ecg.QRSDuration = r.Bytes("90");
        r.ecg.QT = r.Bytes("380");
        r.ecg.QTc = r.Bytes("416");
        r.ecg.PAxis = r.Bytes("30");
        r.ecg.QRSAxis = r.Bytes(" 45 ");
        r.ecg.TAxis = r.Bytes("60");
    }
    TQelPrtDllClass& Run() {
        TQelPrtDllClass& job = t.Job(true);
        job.DrawCompactHeader();
        return job;
    }
    TraceJob t;
};

TEST_F(CompactHeaderPage, PrintsEveryLabelBlankForBlankInTwoRowColumns) {
    TQelPrtDllClass& job = Run();
    const std::vector<std::pair<const char*, float>> expected = {
        {"示范医院 心电图报告", 0.0f},
        {"诊断:", 225.0f},
        {"门诊号： MZ7 ", 15.0f},
        {"住院号:ZY42", 15.0f},
        {"姓  名: 张三 ", 50.0f},
        {"床位号:12", 50.0f},
        {"年  龄:66 岁", 85.0f},
        {"性  别:男", 85.0f},
        {"科  室:心内科", 108.0f},
        {"心  率:72 bpm", 108.0f},
        {"P-R-T :30/ 45 /60", 145.0f},
        {"QT/QTc:380/416 ms", 145.0f},
        {"P-R间期:160 ms", 190.0f},
        {"QRS时间:90 ms", 190.0f},
        {"25.0 mm/s 10.0 mm/mV", ToSingle(job.WaveRect.left / kPpm)},
    };
    const auto texts = t.Ops("TextOutMm");
    ASSERT_EQ(texts.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(texts[i]["text"], expected[i].first) << i;
        EXPECT_EQ(texts[i]["x"].get<float>(), expected[i].second) << expected[i].first;
    }
    // Rows 1 mm apart in 8-point type, every column from the block line; the label of the
    // diagnosis on the first row.
    EXPECT_NEAR(texts[0]["y"].get<double>(), 7, 1e-4);
    EXPECT_NEAR(texts[1]["y"].get<double>(), kBlockLine + 1, 1e-4);
    for (std::size_t column = 0; column < 6; ++column) {
        EXPECT_NEAR(texts[2 + 2 * column]["y"].get<double>(), kBlockLine + 1, 1e-4) << column;
        EXPECT_NEAR(texts[3 + 2 * column]["y"].get<double>(), kBlockLine + 1 + kEm8 + 1, 1e-4)
            << column;
    }
}

struct TrimCase {
    const char* name;
    QelString TEcgRecord::*field;
    const char* value;
    const char* printed;
};

class CompactTrim : public CompactHeaderPage, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(CompactTrim, TrimsOnlyTheOuterEndsOfEachMeasurementText) {
    const TrimCase& c = GetParam();
    t.records.ecg.*c.field = t.records.Bytes(c.value);
    Run();
    bool found = false;
    for (const json& l : t.Ops("TextOutMm")) found = found || l["text"] == c.printed;
    EXPECT_TRUE(found) << c.printed;
}

INSTANTIATE_TEST_SUITE_P(
    Values, CompactTrim,
    ::testing::Values(TrimCase{"HeartRate", &TEcgRecord::HeartRate, " 72 ", "心  率:72 bpm"},
                      TrimCase{"HeartRateControls", &TEcgRecord::HeartRate, "\t72\r\n",
                               "心  率:72 bpm"},
                      TrimCase{"HeartRateInner", &TEcgRecord::HeartRate, " 7 2 ", "心  率:7 2 bpm"},
                      TrimCase{"HeartRateBlank", &TEcgRecord::HeartRate, "   ", "心  率: bpm"},
                      TrimCase{"PAxisLeading", &TEcgRecord::PAxis, " 30 ", "P-R-T :30 / 45 /60"},
                      TrimCase{"TAxisTrailing", &TEcgRecord::TAxis, " 60 ", "P-R-T :30/ 45 / 60"},
                      TrimCase{"PAxisEmpty", &TEcgRecord::PAxis, "", "P-R-T :/ 45 /60"},
                      TrimCase{"QTInner", &TEcgRecord::QT, " 380 ", "QT/QTc:380 /416 ms"},
                      TrimCase{"QTcInner", &TEcgRecord::QTc, " 416 ", "QT/QTc:380/ 416 ms"},
                      TrimCase{"PRInterval", &TEcgRecord::PRInterval, " 160\t", "P-R间期:160 ms"},
                      TrimCase{"QRSDuration", &TEcgRecord::QRSDuration, "\t90 ", "QRS时间:90 ms"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CompactHeaderPage, DiagnosisBoxRunsFromTheLabelsLineToTheWaveArea) {
    TQelPrtDllClass& job = Run();
    const auto all = t.Ops();
    std::size_t rect = all.size(), grid = all.size();
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (all[i]["op"] == "MmRect" && rect == all.size()) rect = i;
        if (all[i]["op"] == "DrawGrid") grid = i;
    }
    ASSERT_EQ(t.Ops("MmRect").size(), 1u);
    const json& box = all[rect];
    EXPECT_EQ(box["left"], 235);
    EXPECT_NEAR(box["top"].get<double>(), kBlockLine + 1, 1e-4);
    EXPECT_EQ(box["right"], 275);
    // It ends where the wave area begins, and is drawn before its grid.
    EXPECT_EQ(box["result"]["bottom"].get<int>(), job.WaveRect.top);
    EXPECT_LT(rect, grid);

    auto lines = t.Ops("TextOut");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["text"], "窦性心律");
    for (const json& l : lines) {
        EXPECT_GE(l["x"], box["result"]["left"]);
        EXPECT_LT(l["x"], box["result"]["right"]);
        EXPECT_GE(l["y"], box["result"]["top"]);
        EXPECT_LT(l["y"], box["result"]["bottom"]);
    }
}

struct PulseCase {
    int gain;
    double belowRowsMm;  // from the end of the second row to the wave area's top
};

class CompactWaveArea : public CompactHeaderPage,
                        public ::testing::WithParamInterface<PulseCase> {};

// 1 mm below the rows, or lower when lead I's pulse, standing on the baseline 7 mm below the top,
// would rise above those 7 mm and 1 mm.
TEST_P(CompactWaveArea, Is250By168MillimetresBelowTheRowsAndLeadIsPulse) {
    t.records.ecg.Gain = GetParam().gain;
    TQelPrtDllClass& job = Run();
    // A4 landscape: half of PX(47) = 555 px, then PX(250) = 2953 px.
    EXPECT_EQ(job.WaveRect.left, 277);
    EXPECT_EQ(job.WaveRect.right, 277 + 2953);
    EXPECT_NEAR(job.WaveRect.left / kPpm, 23.5, 0.1);
    EXPECT_NEAR(job.WaveRect.right / kPpm, 273.5, 0.1);
    EXPECT_NEAR((job.WaveRect.bottom - job.WaveRect.top) / kPpm, 168, 1 / kPpm);
    const double top = kBlockLine + 1 + kEm8 + 1 + kEm8 + GetParam().belowRowsMm;
    EXPECT_NEAR(job.WaveRect.top / kPpm, top, 0.5 / kPpm + 1e-4);

    auto grid = t.Ops("DrawGrid");
    ASSERT_EQ(grid.size(), 1u);
    EXPECT_EQ(grid[0]["left"].get<float>(), ToSingle(job.WaveRect.left / kPpm));
    EXPECT_EQ(grid[0]["top"].get<float>(), ToSingle(job.WaveRect.top / kPpm));
    EXPECT_EQ(grid[0]["right"].get<float>(), ToSingle(job.WaveRect.right / kPpm));
    EXPECT_EQ(grid[0]["bottom"].get<float>(), ToSingle(job.WaveRect.bottom / kPpm));

    auto align = t.Ops("SetAlignment");
    ASSERT_FALSE(align.empty());
    EXPECT_EQ(align.back()["value"], 0);
}

// Gain code 15 draws lead I at 10 mm/mV; 5 mm/mV leaves the pulse 2 mm below the top. The
// wave area goes no lower than 7 mm, the note's room, above the page's bottom: 210 - 168 - 7.
INSTANTIATE_TEST_SUITE_P(
    Gains, CompactWaveArea,
    ::testing::Values(PulseCase{5, 1}, PulseCase{8, 1}, PulseCase{10, 3}, PulseCase{15, 3},
                      PulseCase{20, 13}, PulseCase{1000, 35 - kBlockLine - 1 - 2 * kEm8 - 1},
                      PulseCase{INT32_MAX, 35 - kBlockLine - 1 - 2 * kEm8 - 1}));

// On the page, lead I's pulse (drawn left of the wave area) reaches no higher than the end of
// the header's second row.
TEST_F(CompactHeaderPage, LeadIsPulseStaysBelowTheRows) {
    for (const int gain : {5, 10, 15, 20}) {
        TraceJob fresh;
        fresh.records.ecg.Gain = gain;
        fresh.records.info.INHOSPITAL_ID = fresh.records.Bytes("ZY20261222001");
        TQelPrtDllClass& job = fresh.Job(true);
        job.DrawPage12x1Landscape();
        double rowsEnd = 0;
        for (const json& row : fresh.Ops("TextOutMm"))
            if (row["text"].get<std::string>().rfind("住院号:", 0) == 0)
                rowsEnd = row["y"].get<double>() + kEm8;
        ASSERT_GT(rowsEnd, 0) << gain;
        int pulseTop = job.WaveRect.bottom;
        for (const json& op : fresh.Ops())
            if ((op["op"] == "LineTo" || op["op"] == "MoveTo") && op["x"] < job.WaveRect.left)
                pulseTop = std::min(pulseTop, op["y"].get<int>());
        // Up to the pixel to which the wave area's top and the pulse's corner are rounded.
        const long rowsEndPx = std::lround(rowsEnd * kPpm);
        EXPECT_GE(pulseTop, rowsEndPx - 1) << gain;
        if (gain > 8) {
            EXPECT_LE(pulseTop, rowsEndPx + 1) << gain;  // no lower than it must
        }
    }
}

// Eight statements do not fit one a line in the box beside the rows, even at 6 points: they run
// on, all of them printed, and the host hears how they were fitted.
TEST_F(CompactHeaderPage, EightStatementsShareTheDiagnosisBoxsLinesAndSaySo) {
    const std::vector<std::string> statements = {
        "窦性心律",        "左心室高电压",         "ST-T改变",   "频发室性早搏",
        "Ⅰ度房室传导阻滞", "完全性右束支传导阻滞", "QT间期延长", "电轴左偏"};
    std::string diagnosis;
    for (const std::string& s : statements) diagnosis += (diagnosis.empty() ? "" : "\n") + s;
    t.records.info.DIAGNOSIS = t.records.Utf8(diagnosis.c_str());
    TQelPrtDllClass& job = Run();
    std::string drawn;
    for (const json& op : t.Ops("TextOut")) drawn += op["text"].get<std::string>();
    for (const std::string& s : statements) EXPECT_NE(drawn.find(s), std::string::npos) << s;
    ASSERT_EQ(job.FitWarnings.size(), 1u);
    const std::string& w = job.FitWarnings[0];
    EXPECT_NE(w.find(": DIAGNOSIS "), std::string::npos) << w;
    EXPECT_NE(w.find("run on, its lines joined"), std::string::npos) << w;
    EXPECT_EQ(w.find("cut"), std::string::npos) << w;
}

}  // namespace
}  // namespace qelprt
