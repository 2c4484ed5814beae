// A PDF written through the canvas: its fonts are embedded subsets and its Chinese text can be
// read back out (poppler-utils).
#include <cairo-pdf.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TextLines.h"

namespace qelprt::test {
namespace {

constexpr double kA4Width = 595.28, kA4Height = 841.89;  // points

// Writes two A4 pages at 300 dpi through one canvas, bound to a new context for the second.
std::string WriteReport(const TempDir& dir) {
    const std::string path = (dir.path() / "report.pdf").string();
    cairo::SurfaceHandle surface(cairo_pdf_surface_create(path.c_str(), kA4Width, kA4Height));
    cairo::ContextHandle first(cairo_create(surface.get()));
    cairo_scale(first.get(), 72.0 / kDpi, 72.0 / kDpi);
    CairoCanvas canvas(first.get(), kDpi);
    canvas.SetFontSize(12);
    canvas.SetFontName(kHei);
    canvas.TextOut(200, 200, kReport);
    canvas.SetFontName(kSong);
    canvas.TextOut(200, 400, kSinus);
    canvas.TextOut(200, 600, "HR 72 bpm");
    canvas.Rectangle(100, 100, 2400, 3400);
    canvas.MoveTo(100, 1000);
    for (int x = 100; x < 2400; x += 4) canvas.LineTo(x, 1000 + (x % 80));
    canvas.Flush();
    cairo_show_page(first.get());

    cairo::ContextHandle second(cairo_create(surface.get()));
    cairo_scale(second.get(), 72.0 / kDpi, 72.0 / kDpi);
    canvas.Bind(second.get());
    canvas.SetFontName(kHei);
    canvas.TextOut(200, 200, kSinus);
    canvas.Flush();
    cairo_show_page(second.get());
    cairo_surface_finish(surface.get());
    EXPECT_EQ(cairo_surface_status(surface.get()), CAIRO_STATUS_SUCCESS);
    return path;
}

class CairoPdf : public testing::Test {
protected:
    TempDir dir_;
    std::string path_ = WriteReport(dir_);
};

TEST_F(CairoPdf, EmbedsSubsetsOfBothFaces) {
    // name type encoding emb sub uni object ID
    const std::vector<std::string> lines = Lines(ToolOutput({"pdffonts", path_}));
    ASSERT_GE(lines.size(), 2u);
    // Cairo may put a face's Latin glyphs into a subset of their own: count faces, not fonts.
    std::set<std::string> faces;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        std::istringstream row(lines[i]);
        std::string name;
        row >> name;
        // The subset prefix: six capitals and '+'.
        ASSERT_GT(name.size(), 7u) << lines[i];
        EXPECT_EQ(name[6], '+') << lines[i];
        EXPECT_NE(lines[i].find("yes yes yes"), std::string::npos) << "not embedded: " << lines[i];
        faces.insert(name.substr(7));
    }
    EXPECT_EQ(faces, (std::set<std::string>{"UMingCN", "WenQuanYiZenHei"}));
}

TEST_F(CairoPdf, GivesTheChineseTextBack) {
    const std::string report = "\u5FC3\u7535\u56FE\u62A5\u544A";  // 心电图报告
    const std::string sinus = "\u7AA6\u6027\u5FC3\u5F8B";         // 窦性心律
    EXPECT_EQ(Lines(ToolOutput({"pdftotext", "-enc", "UTF-8", "-f", "1", "-l", "1", path_, "-"})),
              (std::vector<std::string>{report, sinus, "HR 72 bpm"}));
    EXPECT_EQ(Lines(ToolOutput({"pdftotext", "-enc", "UTF-8", "-f", "2", "-l", "2", path_, "-"})),
              (std::vector<std::string>{sinus}));
    std::istringstream info(ToolOutput({"pdfinfo", path_}));
    std::string pages;
    for (std::string line; std::getline(info, line);)
        if (line.rfind("Pages:", 0) == 0) pages = Lines(line.substr(6)).at(0);
    EXPECT_EQ(pages, "2");
}

}  // namespace
}  // namespace qelprt::test
