// The header rows on the trace model with texts longer than their columns: each row is cut with
// "…" before the next column, and rows that fit are printed whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "support/TraceJob.h"

namespace qelprt {
namespace {

using test::json;
using test::TraceJob;

constexpr double kEm8 = 8 * 25.4 / 72;

// Width on the trace metric at 8 points: half an em a byte below 0x80, an em any other character.
double TraceWidthMm(const std::string& utf8) {
    double ems = 0;
    for (unsigned char c : utf8) {
        if (c < 0x80)
            ems += 0.5;
        else if (c >= 0xC0)
            ems += 1;  // the first byte of a UTF-8 sequence
    }
    return ems * kEm8;
}

enum class Header { Portrait, Landscape, Compact };

struct FitCase {
    const char* name;
    Header header;
    const char* label;  // UTF-8, as the row begins
    float x;            // the row's column
    float nextX;        // the next column or box
};

class RowsCutToTheirColumn : public ::testing::TestWithParam<FitCase> {
protected:
    RowsCutToTheirColumn() {
        auto& r = t.records;
        r.info.PATIENT_NAME =
            r.Utf8("欧阳司马诸葛上官东方皇甫尉迟公孙慕容长孙宇文轩辕令狐钟离澹台");
        r.info.INHOSPITAL_ID = r.Bytes("ZY202612220012345678");
        r.info.TREAD_ID = r.Bytes("MZ202612220015432109");
        r.info.BED_NO = r.Bytes("12");
        r.info.DEPARTMENT = r.Utf8("心血管内科重症监护病区第三病房");
        r.ecg.QT = r.Bytes("356");
        r.ecg.QTc = r.Bytes("478");
        r.ecg.PAxis = r.Bytes("-120.5555");
        r.ecg.QRSAxis = r.Bytes("-110.2555");
        r.ecg.TAxis = r.Bytes("-100.1255");
    }
    std::vector<json> Rows() {
        TQelPrtDllClass& job = t.Job(GetParam().header != Header::Portrait);
        switch (GetParam().header) {
            case Header::Portrait:
                job.DrawPortraitHeader(true);
                break;
            case Header::Landscape:
                job.DrawLandscapeHeader();
                break;
            case Header::Compact:
                job.DrawCompactHeader();
                break;
        }
        return t.Ops("TextOutMm");
    }
    TraceJob t;
};

TEST_P(RowsCutToTheirColumn, EndsWithAnEllipsisAMillimetreBeforeTheNextColumn) {
    const FitCase& c = GetParam();
    const std::vector<json> rows = Rows();
    bool found = false;
    for (const json& row : rows) {
        const std::string text = row["text"];
        if (text.rfind(c.label, 0) != 0 || row["x"].get<float>() != c.x) continue;
        found = true;
        EXPECT_EQ(text.substr(text.size() - 3), "…") << text;
        EXPECT_LE(c.x + TraceWidthMm(text), c.nextX - 1 + 1e-4) << text;
        // One more character would not have fitted with its ellipsis.
        EXPECT_GT(c.x + TraceWidthMm(text) + kEm8, c.nextX - 1) << text;
    }
    EXPECT_TRUE(found) << c.label;
    // The rows that fit keep every character.
    bool bedRow = false;
    for (const json& row : rows) {
        const std::string text = row["text"];
        bedRow = bedRow || text == "床位号: 12" || text == "床位号:12";
    }
    EXPECT_TRUE(bedRow);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RowsCutToTheirColumn,
    ::testing::Values(FitCase{"PortraitId", Header::Portrait, "门诊号：MZ", 10, 45},
                      FitCase{"PortraitInpatient", Header::Portrait, "住院号: ZY", 10, 45},
                      FitCase{"PortraitName", Header::Portrait, "姓  名: 欧阳", 45, 80},
                      FitCase{"PortraitAxes", Header::Portrait, "P-R-T  : -120.5", 115, 150},
                      FitCase{"LandscapeName", Header::Landscape, "姓  名: 欧阳", 50, 95},
                      FitCase{"LandscapeDepartment", Header::Landscape, "科  室: 心血管", 5, 50},
                      FitCase{"CompactId", Header::Compact, "门诊号：MZ", 15, 50},
                      FitCase{"CompactName", Header::Compact, "姓  名:欧阳", 50, 85},
                      FitCase{"CompactDepartment", Header::Compact, "科  室:心血管", 108, 145},
                      FitCase{"CompactAxes", Header::Compact, "P-R-T :-120.5", 145, 190}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return std::string(info.param.name); });

// The impression's label stands on the QT row's line: it moves right of the last column's
// longest row, a millimetre clear of it, and stays at 135 mm when the rows leave room for it.
TEST(PortraitImpressionLabel, KeepsClearOfTheLastColumnsLongestRow) {
    constexpr double kPpm = 300.0 / 25.4;
    // "QT/QTc : 356/478 ms": 19 half ems at 8 points, measured in whole pixels.
    const double qtRowMm = std::nearbyint(19 * 8 * 25 / 12.0) / kPpm;
    for (const auto& [qt, qtc, labelX] :
         {std::tuple{"356", "478", 115 + qtRowMm + 1}, {"", "", 135.0}}) {
        TraceJob t;
        t.records.ecg.QT = t.records.Bytes(qt);
        t.records.ecg.QTc = t.records.Bytes(qtc);
        t.records.ecg.SV1 = t.records.Bytes("1");
        t.records.ecg.RV5 = t.records.Bytes("2");
        t.Job(false).DrawPortraitHeader(true);
        bool found = false;
        for (const json& row : t.Ops("TextOutMm")) {
            if (row["text"] != "临床印象:") continue;
            found = true;
            EXPECT_NEAR(row["x"].get<float>(), labelX, 1e-4) << qt << "/" << qtc;
        }
        EXPECT_TRUE(found);
    }
}

// The impression box runs from below its label to the separator under the text columns, not
// down over the examination time and the grid.
TEST(PortraitImpressionBox, EndsOnTheSeparatorBelowTheColumns) {
    TraceJob t;
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPortraitHeader(true);
    const auto boxes = t.Ops("DrawTextRect");
    ASSERT_EQ(boxes.size(), 1u);
    const auto rects = t.Ops("MmRect");
    ASSERT_FALSE(rects.empty());
    const json& box = rects.front();
    EXPECT_EQ(box["left"], 150);
    EXPECT_EQ(box["right"], 200);
    // The print line at the second separator: the last SetY before it.
    float printLine = 0, separatorY = 0;
    int separatorsSeen = 0;
    for (const json& op : t.Ops()) {
        if (op["op"] == "SetY") printLine = op["value"];
        if (op["op"] == "DrawSeparator" && ++separatorsSeen == 2) separatorY = printLine;
    }
    ASSERT_EQ(separatorsSeen, 2);
    EXPECT_FLOAT_EQ(box["bottom"].get<float>(), separatorY);
    EXPECT_LT(box["bottom"].get<float>(), job.WaveRect.top / (300.0 / 25.4));
}

}  // namespace
}  // namespace qelprt
