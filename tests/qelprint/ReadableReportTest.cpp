// Every page of every recording printed to PDF with the real fonts, its texts read back with their
// boxes: no text stands over another, none but the lead names stands on the ECG grid, and the
// footer stands below everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "ecg/Helpers.h"
#include "support/PdfWords.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelprint {
using namespace qelecg;
namespace {

namespace fs = std::filesystem;
using qelprt::test::PdfPageWords;
using qelprt::test::PdfWord;
using qelprt::test::PdfWordsByPage;
using qelprt::test::ToolOutput;

constexpr double kPointsPerMm = 72 / 25.4;
constexpr int kDpi = 150;
// Boxes that only touch, or meet by less than this, do not overlap (mm).
constexpr double kToleranceMm = 0.05;
// A text's box runs from its font's ascent to its descent, above and below the glyphs; a grid's
// edge line along the box's edge, up to this far in, leaves the text readable (mm).
constexpr double kGridEdgeMm = 0.25;
// A pixel is grid ink when its red exceeds its green and blue by this much: the grid is red on
// white, the texts and traces are black.
constexpr int kGridRedness = 20;

struct PatientCase {
    const char* name;
    const char* json;
};

const PatientCase kPatients[] = {
    {"Realistic", R"({
      "PATIENT_NAME": "欧阳明华", "SEX": "男", "BIRTHDAY": "1958-03-02",
      "EXAM_TIME": "2026-12-22 09:30:00", "PRINT_TIME": "2026-12-22 10:00",
      "HOSPITAL_NAME": "示范市第一人民医院", "DEPARTMENT": "心血管内科", "BED_NO": "23",
      "INHOSPITAL_ID": "ZY20261222001", "TREAD_ID": "MZ202612220015",
      "HIS_PATIENT_ID": "HIS000123456789",
      "CLINIC_IMPRESSION": "胸闷、心悸3天，高血压病史10年",
      "DIAGNOSIS": "窦性心律\n左心室高电压\nST-T改变（下壁、前侧壁）\n建议结合临床及动态心电图检查",
      "CONFIRMER": "李医生", "CONFIRM_TIME": "2026-12-22 10:00", "SAVER": "王护士",
      "QT": "356", "QTc": "478"})"},
    {"LongTexts", R"({
      "PATIENT_NAME": "欧阳司马诸葛上官东方皇甫尉迟公孙慕容长孙宇文轩辕令狐钟离澹台",
      "SEX": "女", "BIRTHDAY": "1941-11-30", "EXAM_TIME": "2026-12-22 09:30:00",
      "PRINT_TIME": "2026-12-22 10:00", "HOSPITAL_NAME": "示范市第一人民医院",
      "DEPARTMENT": "心血管内科重症监护病区", "BED_NO": "1234567890ABCDEFGHIJ",
      "INHOSPITAL_ID": "ZY202612220012345678", "TREAD_ID": "MZ202612220015432109",
      "HIS_PATIENT_ID": "HIS00012345678901234",
      "CLINIC_IMPRESSION": "胸闷、心悸3天，加重伴气促1天\n高血压病史10年，规律服药\n2型糖尿病史5年\n否认冠心病史\n拟行冠状动脉造影检查",
      "DIAGNOSIS": "窦性心律\n左心室高电压\nST-T改变（下壁、前侧壁）\n频发室性早搏，部分呈二联律\nⅠ度房室传导阻滞\n完全性右束支传导阻滞\n左前分支阻滞\nQT间期延长\n电轴左偏\n建议结合临床及动态心电图检查",
      "CONFIRMER": "诸葛主任医师", "CONFIRM_TIME": "2026-12-22 10:00", "SAVER": "王护士",
      "QT": "356", "QTc": "478"})"},
};

std::vector<std::string> Recordings() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(test::EcgDir()))
        if (e.path().extension() == ".hea") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The 18 lead names: the only texts drawn on the grid.
const std::set<std::string> kLeadNames = {"I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
                                          "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9"};

// A page rendered by pdftoppm as a binary PPM.
struct PageImage {
    int width = 0, height = 0;
    std::string rgb;

    bool GridInkAt(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        const int r = static_cast<unsigned char>(rgb[at]);
        const int g = static_cast<unsigned char>(rgb[at + 1]);
        const int b = static_cast<unsigned char>(rgb[at + 2]);
        return r - std::max(g, b) > kGridRedness;
    }
};

PageImage ReadPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    PageImage image;
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P6") << file;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(image.rgb.data(), static_cast<std::streamsize>(image.rgb.size()));
    return image;
}

std::string Describe(const PdfWord& w) {
    return "\"" + w.text + "\" at (" + std::to_string(w.xMin / kPointsPerMm) + ", " +
           std::to_string(w.yMin / kPointsPerMm) + ")-(" + std::to_string(w.xMax / kPointsPerMm) +
           ", " + std::to_string(w.yMax / kPointsPerMm) + ") mm";
}

bool Overlap(const PdfWord& a, const PdfWord& b) {
    const double tolerance = kToleranceMm * kPointsPerMm;
    return std::min(a.xMax, b.xMax) - std::max(a.xMin, b.xMin) > tolerance &&
           std::min(a.yMax, b.yMax) - std::max(a.yMin, b.yMin) > tolerance;
}

// Grid pixels inside the word's box, its edges drawn in by kGridEdgeMm.
int GridPixelsUnder(const PdfWord& w, const PageImage& image) {
    const double scale = kDpi / 72.0, inset = kGridEdgeMm * kPointsPerMm * scale;
    const int x0 = std::max(0, static_cast<int>(w.xMin * scale + inset));
    const int x1 = std::min(image.width - 1, static_cast<int>(w.xMax * scale - inset));
    const int y0 = std::max(0, static_cast<int>(w.yMin * scale + inset));
    const int y1 = std::min(image.height - 1, static_cast<int>(w.yMax * scale - inset));
    int count = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) count += image.GridInkAt(x, y) ? 1 : 0;
    return count;
}

// The footer's line is the lowest text of the page; on a portrait page it lies below the frame,
// which ends 5 mm above the bottom.
void ExpectFooterBelowEverything(const PdfPageWords& page, const std::string& name) {
    const PdfWord* footer = nullptr;
    for (const PdfWord& w : page.words)
        if (w.text.rfind("打印时间", 0) == 0) footer = &w;
    ASSERT_NE(footer, nullptr) << name;
    for (const PdfWord& w : page.words) {
        if (std::abs(w.yMin - footer->yMin) < kToleranceMm * kPointsPerMm) continue;
        EXPECT_LE(w.yMax, footer->yMin) << name << ": " << Describe(w) << " below the footer";
    }
    if (page.height > page.width) {
        EXPECT_GT(footer->yMin, page.height - 5 * kPointsPerMm)
            << name << ": the footer " << Describe(*footer) << " meets the frame";
    }
}

class ReadableReport : public ::testing::TestWithParam<std::tuple<std::string, PatientCase>> {};

TEST_P(ReadableReport, NoTextOverAnotherNorOnTheGrid) {
#ifndef QELPRT_HAVE_CAIRO
    GTEST_SKIP() << "the PDF print model is not in this build";
#endif
    const auto& [recording, patient] = GetParam();
    qelprt::test::TempDir dir;
    qelprt::test::ScopedEnv noSettings("QELPRT_CONFIG_DIR", (dir.path() / "config").c_str());
    const fs::path patientFile = dir.Write("patient.json", patient.json);
    const fs::path pdf = dir.path() / "report.pdf";
    ToolOutput({QELPRINT_PROGRAM, (test::EcgDir() / (recording + ".hea")).string(), "-p",
                patientFile.string(), "--formats", "012345", "-o", pdf.string()});
    ASSERT_TRUE(fs::exists(pdf));

    const std::vector<PdfPageWords> pages =
        PdfWordsByPage(ToolOutput({"pdftotext", "-enc", "UTF-8", "-bbox", pdf.string(), "-"}));
    ASSERT_EQ(pages.size(), 6u);
    ToolOutput(
        {"pdftoppm", "-r", std::to_string(kDpi), pdf.string(), (dir.path() / "page").string()});

    for (std::size_t p = 0; p < pages.size(); ++p) {
        const std::string page = "page " + std::to_string(p + 1);
        const PageImage image = ReadPpm(dir.path() / ("page-" + std::to_string(p + 1) + ".ppm"));
        ASSERT_GT(image.width, 0) << page;
        const std::vector<PdfWord>& words = pages[p].words;
        ASSERT_FALSE(words.empty()) << page;
        ExpectFooterBelowEverything(pages[p], page);
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (std::size_t j = i + 1; j < words.size(); ++j) {
                EXPECT_FALSE(Overlap(words[i], words[j]))
                    << page << ": " << Describe(words[i]) << " overlaps " << Describe(words[j]);
            }
            if (kLeadNames.count(words[i].text) == 0) {
                EXPECT_EQ(GridPixelsUnder(words[i], image), 0)
                    << page << ": " << Describe(words[i]) << " lies on the grid";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRecording, ReadableReport,
                         ::testing::Combine(::testing::ValuesIn(Recordings()),
                                            ::testing::ValuesIn(kPatients)),
                         [](const ::testing::TestParamInfo<ReadableReport::ParamType>& info) {
                             std::string name =
                                 std::get<0>(info.param) + "_" + std::get<1>(info.param).name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
}  // namespace qelprint
