// The PDF this library writes itself held to Cairo's: the same report through qelprint with
// each writer, rasterised by poppler at 300 dpi, differs by no more than antialiasing; the texts
// read back the same; every font is embedded as a subset; qpdf finds the file sound.
//
// PdfParity prints each recording of tests/data once, all six page formats, the gains taken in
// turn from one recording to the next so that each gain is drawn; PdfParityFull (disabled: run
// with --gtest_also_run_disabled_tests, about ten minutes) prints every gain of every recording.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace qelprt::test {
namespace {

namespace fs = std::filesystem;

constexpr int kDpi = 300;
// What antialiasing may change: a pixel off by more than this many levels in a channel from
// every pixel around it on the other page is a difference in the drawing. Cairo places the
// glyphs of a line by widths rounded to a thousandth of an em, so that the end of a long line
// of small Latin text stands up to 0.6 pixel from where Pango put it (and this model puts it):
// measured over tests/data, at most 200 such pixels on a page and 1.5 % of a page's pixels
// changed at all, where a line moved by a pixel or a text left out makes thousands.
constexpr int kAntialiasLevels = 96;
constexpr long kMostStrongPixels = 250;
// Pixels that differ at all, in millionths of the page.
constexpr long kMostChangedPpm = 20000;

const char* const kGains[] = {"5", "10", "15", "20", "auto"};

struct Recording {
    std::string path;
    std::string gain;
};

std::vector<fs::path> RecordingFiles() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(QEL_TEST_DATA_DIR)) {
        const fs::path& p = e.path();
        if (p.extension() == ".hea") files.push_back(p);
#ifdef QELPRINT_TEST_WITH_DICOM
        if (p.extension() == ".dcm") files.push_back(p);
#endif
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::vector<Recording> InTurn() {
    std::vector<Recording> cases;
    std::size_t k = 0;
    for (const fs::path& file : RecordingFiles())
        cases.push_back({file.string(), kGains[k++ % std::size(kGains)]});
    return cases;
}

std::vector<Recording> EveryGain() {
    std::vector<Recording> cases;
    for (const fs::path& file : RecordingFiles())
        for (const char* gain : kGains) cases.push_back({file.string(), gain});
    return cases;
}

void PrintTo(const Recording& r, std::ostream* out) { *out << r.path << " at " << r.gain; }

std::string CaseName(const testing::TestParamInfo<Recording>& info) {
    std::string name = fs::path(info.param.path).stem().string() + "_" + info.param.gain;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

struct Ppm {
    int width = 0, height = 0;
    std::string rgb;
};

Ppm ReadPpm(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    Ppm image;
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    in.get();
    EXPECT_EQ(magic, "P6") << file;
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
    in.read(image.rgb.data(), static_cast<std::streamsize>(image.rgb.size()));
    EXPECT_TRUE(in) << file;
    return image;
}

// The pages pdftoppm made, in page order.
std::vector<fs::path> Pages(const fs::path& dir, const std::string& prefix) {
    std::vector<fs::path> pages;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind(prefix + "-", 0) == 0) pages.push_back(e.path());
    std::sort(pages.begin(), pages.end());
    return pages;
}

struct PageDifference {
    long changed = 0;  // pixels that differ at all
    // Pixels of either page that differ by more than kAntialiasLevels from every pixel around
    // the same place on the other page, a pixel away at most: more than a glyph or a line
    // placed a fraction of a pixel apart.
    long strong = 0;
    int most = 0;  // the largest difference of a channel, in place
};

int Channel(const Ppm& p, int x, int y, int c) {
    return static_cast<unsigned char>(p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3 + c]);
}

int Distance(const Ppm& a, int ax, int ay, const Ppm& b, int bx, int by) {
    int worst = 0;
    for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(Channel(a, ax, ay, c) - Channel(b, bx, by, c)));
    return worst;
}

// Whether a's pixel (x, y) is far from all of b's pixels around it.
bool FarFromNeighbours(const Ppm& a, const Ppm& b, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= b.width || ny >= b.height) continue;
            if (Distance(a, x, y, b, nx, ny) <= kAntialiasLevels) return false;
        }
    return true;
}

PageDifference Compare(const Ppm& a, const Ppm& b) {
    PageDifference d;
    const std::size_t row = static_cast<std::size_t>(a.width) * 3;
    for (int y = 0; y < a.height; ++y) {
        // Most rows are the same: compared whole first (this runs under the sanitizers too).
        const std::size_t start = static_cast<std::size_t>(y) * row;
        if (a.rgb.compare(start, row, b.rgb, start, row) == 0) continue;
        for (int x = 0; x < a.width; ++x) {
            const int worst = Distance(a, x, y, b, x, y);
            if (worst == 0) continue;
            ++d.changed;
            d.most = std::max(d.most, worst);
            if (worst > kAntialiasLevels &&
                (FarFromNeighbours(a, b, x, y) || FarFromNeighbours(b, a, x, y)))
                ++d.strong;
        }
    }
    return d;
}

fs::path PrintWith(const TempDir& dir, const Recording& r, const char* writer) {
    const fs::path pdf = dir.path() / (std::string(writer) + ".pdf");
    setenv("QELPRT_PDFWRITER", writer, 1);
    const ProgramResult result =
        RunProgram({QELPRINT_PROGRAM, r.path, "--formats", "012345", "--gain", r.gain, "--set",
                    "PRINT_TIME=2026-12-25 09:00", "-o", pdf.string()});
    unsetenv("QELPRT_PDFWRITER");
    EXPECT_EQ(result.status, 0) << "qelprint failed on " << r.path;
    return pdf;
}

// The lines pdftotext reads from each page, sorted: where texts stand side by side, the order
// it reads them in turns on fractions of a point, and Cairo places glyphs less exactly.
std::vector<std::vector<std::string>> PageTexts(const fs::path& pdf) {
    std::vector<std::vector<std::string>> pages(1);
    for (const std::string& line :
         Lines(ToolOutput({"pdftotext", "-enc", "UTF-8", pdf.string(), "-"}))) {
        std::string rest = line;
        for (std::size_t feed; (feed = rest.find('\f')) != std::string::npos;) {
            if (feed > 0) pages.back().push_back(rest.substr(0, feed));
            pages.emplace_back();
            rest.erase(0, feed + 1);
        }
        if (!rest.empty()) pages.back().push_back(rest);
    }
    for (auto& page : pages) std::sort(page.begin(), page.end());
    return pages;
}

void ExpectFontsEmbeddedAndSubset(const fs::path& pdf) {
    const std::vector<std::string> lines = Lines(ToolOutput({"pdffonts", pdf.string()}));
    ASSERT_GT(lines.size(), 2u) << "no fonts in " << pdf;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        // name type... encoding emb sub uni object ID: the flags stand before the last two.
        std::vector<std::string> words;
        std::size_t at = 0;
        while (at < lines[i].size()) {
            const std::size_t start = lines[i].find_first_not_of(' ', at);
            if (start == std::string::npos) break;
            at = lines[i].find(' ', start);
            words.push_back(lines[i].substr(start, at - start));
        }
        ASSERT_GE(words.size(), 6u) << lines[i];
        EXPECT_EQ(words[words.size() - 5], "yes") << "not embedded: " << lines[i];
        EXPECT_EQ(words[words.size() - 4], "yes") << "not a subset: " << lines[i];
        EXPECT_EQ(words[words.size() - 3], "yes") << "no ToUnicode map: " << lines[i];
        EXPECT_NE(words[0].find('+'), std::string::npos) << lines[i];
    }
}

void ExpectSameAsCairo(const Recording& r) {
    TempDir dir;
    const fs::path ours = PrintWith(dir, r, "qpdf");
    const fs::path cairo = PrintWith(dir, r, "cairo");
    ASSERT_TRUE(fs::exists(ours) && fs::exists(cairo));

    const ProgramResult check = RunProgram({"qpdf", "--check", ours.string()});
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos)
        << check.out;
    ExpectFontsEmbeddedAndSubset(ours);
    EXPECT_EQ(PageTexts(ours), PageTexts(cairo));

    for (const char* name : {"qpdf", "cairo"})
        ToolOutput({"pdftoppm", "-r", std::to_string(kDpi),
                    (dir.path() / (std::string(name) + ".pdf")).string(),
                    (dir.path() / name).string()});
    const std::vector<fs::path> a = Pages(dir.path(), "qpdf");
    const std::vector<fs::path> b = Pages(dir.path(), "cairo");
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), 6u);
    for (std::size_t page = 0; page < a.size(); ++page) {
        SCOPED_TRACE("page " + std::to_string(page + 1));
        const Ppm x = ReadPpm(a[page]);
        const Ppm y = ReadPpm(b[page]);
        ASSERT_EQ(x.width, y.width);
        ASSERT_EQ(x.height, y.height);
        const PageDifference d = Compare(x, y);
        const long area = static_cast<long>(x.width) * x.height;
        testing::Test::RecordProperty("page" + std::to_string(page + 1),
                                      std::to_string(d.changed) + " changed, " +
                                          std::to_string(d.strong) + " strong, most " +
                                          std::to_string(d.most));
        EXPECT_LE(d.strong, kMostStrongPixels) << "largest difference " << d.most;
        EXPECT_LE(d.changed * 1'000'000 / area, kMostChangedPpm) << d.changed << " pixels changed";
    }
}

class PdfParity : public testing::TestWithParam<Recording> {};
class PdfParityFull : public testing::TestWithParam<Recording> {};

TEST_P(PdfParity, PagesTextsAndFontsAsCairos) { ExpectSameAsCairo(GetParam()); }
TEST_P(PdfParityFull, DISABLED_PagesTextsAndFontsAsCairos) { ExpectSameAsCairo(GetParam()); }

INSTANTIATE_TEST_SUITE_P(Recordings, PdfParity, testing::ValuesIn(InTurn()), CaseName);
INSTANTIATE_TEST_SUITE_P(Recordings, PdfParityFull, testing::ValuesIn(EveryGain()), CaseName);

}  // namespace
}  // namespace qelprt::test
