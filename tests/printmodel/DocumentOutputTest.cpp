// Documents as they leave the models: a six-page report in PDF checked with poppler-utils, SVG
// and PNG page sets, and when and where files are written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "DocumentTestSupport.h"
#include "printmodel/CairoDocumentModel.h"
#include "printmodel/SvgIds.h"
#include "qelprt/error.hpp"
#include "support/PdfWords.h"
#include "support/TempDir.h"

#ifdef QELPRT_HAVE_CUPS
#include "printmodel/CupsPrintModel.h"
#endif

namespace qelprt::test {
namespace {

// The mark has no spaces, so pdftotext gives it back as one word. Callers use 1 to 6 only: with
// one digit no mark is the beginning of another, and counting "footer-mark-1" cannot also hit a
// "footer-mark-10".
std::string FooterMark(int n) { return "footer-mark-" + std::to_string(n); }

// The text is GBK, since kPrintTime holds GBK bytes; the rest is ASCII, which is the same in both
// encodings. The spaces split it into several words in the PDF, which the position test has to
// gather again.
std::string Footer(int n) { return std::string(kPrintTime) + " 2026-12-22 " + FooterMark(n); }

// One page of a report: the title, the outpatient line, a grid with twelve traces, a rule.
void DrawReportPage(TPrintModel& m, bool landscape) {
    // Font, size and alignment are set anew on each call, so a page does not depend on what the
    // page before it left behind.
    m.SetFontName(kHeiti);
    m.SetFontSize(14);
    // Alignment 2 centres the title on the page, which TitleIsCentredAndFooterSitsAtTheBottomRight
    // measures; 0 below goes back to placing text at the given x.
    m.SetAlignment(2);
    m.TextOutMm(kReportTitle, 0, m.GetY());
    m.SetAlignment(0);
    m.SetFontSize(9);
    // The colon's bytes and the digits are separate literals on purpose: a hex escape takes every
    // hex digit that follows, so "\xBA0012345" would be read as one number too large for a char.
    m.TextOutMm(std::string(kOutpatient) + "\xA3\xBA" + "0012345", 20, m.GetY() + 1);
    const float left = 20, top = 25;
    // The grid is 250 mm wide on a landscape page and 170 mm on a portrait one. The bottom at 157
    // mm fits both, as a landscape A4 page is 210 mm high.
    const float right = landscape ? 270 : 190, bottom = 157;
    m.DrawGrid(left, top, right, bottom);
    TCanvas& canvas = m.GetCanvas();
    canvas.SetPenWidth(2);
    canvas.SetPenColor(0);
    for (int lead = 0; lead < 12; ++lead) {
        // The base lines run from 30 mm for lead 0 to 145.5 mm for lead 11 (25 + 5 + 11 * 10.5),
        // inside the grid's 25 to 157 mm. The swing of 30 pixels is about 2.5 mm at 300 dpi, less
        // than half the 10.5 mm between traces, so they do not touch.
        const int base = m.MmToPixelsY(0, top + 5 + lead * 10.5);
        canvas.MoveTo(m.MmToPixelsX(0, left), base);
        // The trace takes 400 steps of 0.625 mm in landscape or 0.425 mm in portrait. The last
        // point is i = 399, one step short of the right edge.
        for (int i = 0; i < 400; ++i)
            canvas.LineTo(m.MmToPixelsX(0, left + i * (right - left) / 400.0),
                          base - static_cast<int>(30 * std::sin(i / 7.0)));
    }
    m.SetY(bottom + 2);
    m.DrawSeparator(1);
}

// Six pages, portrait, four landscape, portrait, with the footers handed over now after, now
// before the NewPage that closes the page, as the driver does. Each page carries the footer
// current when it is closed: returns their numbers, page by page.
std::vector<int> ComposeSixPages(TPrintModel& m) {
    // SetLandscape acts on the next page to be started, not on the open one, so it comes before
    // BeginDoc here and before the NewPage calls below.
    m.SetLandscape(false);
    m.BeginDoc();
    m.PrintFooter(Footer(1));
    DrawReportPage(m, false);
    // Page 1 is still open here and stays portrait; the NewPage that follows closes it with footer
    // 1 and starts page 2 in landscape.
    m.SetLandscape(true);
    m.NewPage();
    m.PrintFooter(Footer(2));  // after the NewPage: replaced below before page 2 is closed
    DrawReportPage(m, true);
    m.PrintFooter(Footer(3));  // before the NewPage: page 2 is closed with it
    m.NewPage();
    DrawReportPage(m, true);
    m.NewPage();  // no new footer: page 3 keeps 3
    // Footer 4 is replaced by 5 before page 4 is closed, so like 2 it appears on no page.
    m.PrintFooter(Footer(4));
    DrawReportPage(m, true);
    m.PrintFooter(Footer(5));
    m.NewPage();
    DrawReportPage(m, true);
    // Page 5 is still open and keeps its landscape size and footer 5; only page 6 turns back to
    // portrait.
    m.SetLandscape(false);
    m.NewPage();
    m.PrintFooter(Footer(6));
    DrawReportPage(m, false);
    // No NewPage follows page 6, so EndDoc is what closes it, with footer 6.
    m.EndDoc();
    // Index 0 is page 1, so callers look up page - 1. The list must be kept in step with the calls
    // above.
    return {1, 3, 3, 5, 5, 6};
}

// The report is composed and printed once for the whole suite, and its tests only read the file.
// What they share is static because gtest makes a new fixture object for each test.
class SixPagePdf : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The folder has to outlive the model and every test of the suite, because the PDF at
        // path_ lies in it.
        dir_ = new TempDir;
        CairoDocumentModel model(DocumentFormat::Pdf, SettingsIn(*dir_));
        footers_ = new std::vector<int>(ComposeSixPages(model));
        model.Print();
        // A PDF holds all pages in one file, where PNG and SVG give one file a page. The check
        // also guards the [0] on the next line.
        ASSERT_EQ(model.OutputPaths().size(), 1u);
        path_ = new std::string(model.OutputPaths()[0]);
    }
    // Deleting a null pointer does nothing, so this also works when the setup stopped before path_
    // was set.
    static void TearDownTestSuite() {
        delete path_;
        delete footers_;
        delete dir_;
    }

    // Runs pdftotext on a single page by giving it as both first and last page. With bbox the
    // result is HTML with the box of each word, for WordsOf; without it, plain UTF-8 text.
    static std::string PageText(int page, bool bbox = false) {
        std::vector<std::string> argv{
            "pdftotext", "-enc", "UTF-8", "-f", std::to_string(page), "-l", std::to_string(page)};
        if (bbox) argv.push_back("-bbox");
        argv.push_back(*path_);
        // "-" as the output name makes pdftotext write to standard output instead of a file beside
        // the PDF.
        argv.push_back("-");
        return ToolOutput(argv);
    }

    static TempDir* dir_;
    static std::vector<int>* footers_;
    static std::string* path_;
};

TempDir* SixPagePdf::dir_ = nullptr;
std::vector<int>* SixPagePdf::footers_ = nullptr;
std::string* SixPagePdf::path_ = nullptr;

TEST_F(SixPagePdf, PagesHaveTheirSizesAndOrientations) {
    // With a page range pdfinfo prints a size and a rotation line for each page, instead of one
    // size for the document.
    const std::string info = ToolOutput({"pdfinfo", "-f", "1", "-l", "6", *path_});
    // "Page    1 size: 595.276 x 841.89 pts (A4)", "Page    1 rot:  0"
    std::map<int, std::string> sizes, rotations;
    for (const std::string& line : Lines(info)) {
        int page = 0;
        char value[64] = {};
        // A space in the format matches any run of blanks, also none, so the padding of the page
        // number does not matter. "Pages:" fails at %d and gives 0, a "rot:" line stops after the
        // number and gives 1; only a full match gives 2. The width 63 leaves room for the final
        // zero in value.
        if (std::sscanf(line.c_str(), "Page %d size: %63[^\n]", &page, value) == 2)
            sizes[page] = value;
        if (std::sscanf(line.c_str(), "Page %d rot: %63s", &page, value) == 2)
            rotations[page] = value;
    }
    // The line break belongs to the searched text: without it 60 pages would match too.
    EXPECT_NE(info.find("Pages:           6\n"), std::string::npos) << info;
    // A4 is 210 x 297 mm; at 72 points per 25.4 mm that is 595.276 x 841.89 points.
    const std::string portrait = "595.276 x 841.89 pts (A4)";
    const std::string landscape = "841.89 x 595.276 pts (A4)";
    const std::map<int, std::string> expected = {{1, portrait},  {2, landscape}, {3, landscape},
                                                 {4, landscape}, {5, landscape}, {6, portrait}};
    // Whole maps are compared, so a missing page fails as well as a wrong size.
    EXPECT_EQ(sizes, expected) << info;
    // Rotation 0 everywhere means that landscape comes from a page box with its sides swapped, not
    // from a turned portrait page. A page without a "rot:" line gives an empty string here and
    // fails.
    for (int page = 1; page <= 6; ++page) EXPECT_EQ(rotations[page], "0") << page;
}

TEST_F(SixPagePdf, FontsAreEmbeddedSubsets) {
    // name type encoding emb sub uni object ID
    const std::vector<std::string> lines = Lines(ToolOutput({"pdffonts", *path_}));
    // pdffonts prints two heading lines first, so three lines mean at least one font; without this
    // check the loop below could pass on an empty list.
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 2; i < lines.size(); ++i) {
        // The subset prefix: six capitals and '+'.
        const bool prefixed = lines[i].size() > 7 && lines[i][6] == '+' &&
                              std::all_of(lines[i].begin(), lines[i].begin() + 6,
                                          [](char c) { return c >= 'A' && c <= 'Z'; });
        EXPECT_TRUE(prefixed) << lines[i];
        // The three columns are emb, sub and uni: the font is embedded, it is a subset, and it has
        // a map to Unicode, which the text tests here rely on to read Chinese back.
        EXPECT_NE(lines[i].find(" yes yes yes "), std::string::npos)
            << "not a subset: " << lines[i];
    }
}

TEST_F(SixPagePdf, EveryPageCarriesItsFooterOnceAndTheTitleComesBack) {
    for (int page = 1; page <= 6; ++page) {
        // Texts are drawn as GBK and compared as UTF-8, so a match also shows that the conversion
        // and the font's Unicode map are right.
        const std::string text = PageText(page);
        EXPECT_EQ(CountOf(text, kReportTitleUtf8), 1u) << "page " << page << ":\n" << text;
        EXPECT_EQ(CountOf(text, kOutpatientUtf8), 1u) << "page " << page;
        EXPECT_EQ(CountOf(text, kPrintTimeUtf8), 1u) << "page " << page << ":\n" << text;
        for (int n = 1; n <= 6; ++n) {
            // Page 2, for example, has (*footers_)[1] = 3: mark 3 must be there once and the other
            // five not at all. Marks 2 and 4 are expected on no page.
            EXPECT_EQ(CountOf(text, FooterMark(n)), n == (*footers_)[page - 1] ? 1u : 0u)
                << "page " << page << ", footer " << n << ":\n"
                << text;
        }
    }
}

// The words of one page's pdftotext -bbox output, by their text.
std::map<std::string, PdfWord> WordsOf(const std::string& html) {
    // A text that occurs twice keeps only its last box, so look up only words that are unique on
    // the page, such as the title or a footer mark.
    std::map<std::string, PdfWord> words;
    for (const PdfPageWords& page : PdfWordsByPage(html))
        for (const PdfWord& word : page.words) words[word.text] = word;
    return words;
}

TEST_F(SixPagePdf, TitleIsCentredAndFooterSitsAtTheBottomRight) {
    // Points per millimetre, about 2.835, as pdftotext gives its boxes in points with y growing
    // downwards from the top of the page.
    constexpr double kMm = 72 / 25.4;
    // One portrait and one landscape page are enough: these are the two page sizes, and on each
    // the footer must follow its own width and height.
    for (const int page : {1, 2}) {
        const double width = page == 1 ? 595.276 : 841.89;
        const double height = page == 1 ? 841.89 : 595.276;
        const auto words = WordsOf(PageText(page, true));
        ASSERT_TRUE(words.count(std::string(kReportTitleUtf8))) << page;
        const PdfWord title = words.at(std::string(kReportTitleUtf8));
        // Half the sum of the left and right edges is the middle of the title; on page 1 it must
        // lie within 1 mm of 297.638 points.
        EXPECT_NEAR((title.xMin + title.xMax) / 2, width / 2, 1 * kMm) << page;
        EXPECT_NEAR(title.yMin, 5 * kMm, 1.5 * kMm) << page;  // on the print line at 5 mm

        const std::string mark = FooterMark((*footers_)[page - 1]);
        ASSERT_TRUE(words.count(mark)) << page;
        const PdfWord footer = words.at(mark);
        // Below the portrait frame (5 mm above the bottom), its line ending 2 mm above it, its
        // right edge at the 5 mm margin.
        EXPECT_GT(footer.yMin, height - 5 * kMm) << page;
        // On page 1 the footer's box must start below 827.72 points and end at 836.72 or above:
        // 841.89 less 2 mm, plus half a point for rounding.
        EXPECT_LE(footer.yMax, height - 2 * kMm + 0.5) << page;
        EXPECT_LT(footer.yMax - footer.yMin, 3 * kMm) << page;  // 6 points
        // The footer is several words, so its right edge is the largest xMax among the words whose
        // top lies within half a point of the mark's top.
        double right = 0;
        for (const auto& [text, word] : words)
            if (std::abs(word.yMin - footer.yMin) < 0.5) right = std::max(right, word.xMax);
        EXPECT_NEAR(right, width - 5 * kMm, 0.5 * kMm) << page;
    }
}

// A report draws its picture on every page; the PDF holds it once. Another picture is an image
// of its own, and a page shows the picture it was given, not the one drawn before.
TEST(PdfPages, APictureOnEveryPageIsEmbeddedOnce) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Pdf, SettingsIn(dir));
    // Six pixels of one colour for a 3 x 2 picture; the vector's length has to be width times
    // height.
    const TBitmap logo{3, 2, std::vector<std::uint32_t>(6, 0xFF2040C0)};
    TBitmap other = logo;
    // The other picture has the same size and differs in its last pixel only, so telling the two
    // apart takes the pixels themselves, all of them.
    other.Pixels[5] = 0xFFC04020;
    model.BeginDoc();
    model.GetCanvas().StretchDraw({100, 100, 400, 300}, logo);
    for (int page = 2; page <= 3; ++page) {
        model.NewPage();
        // The temporary has equal pixels but is an object of its own, so the picture must be
        // recognised by its content and not by its address.
        model.GetCanvas().StretchDraw({100, 100, 400, 300}, TBitmap(logo));  // a copy
    }
    // Drawn on page 3, which is still open and already holds the logo; that is why page 3 is
    // expected twice below.
    model.GetCanvas().StretchDraw({500, 100, 800, 300}, other);
    model.EndDoc();
    model.Print();
    ASSERT_EQ(model.OutputPaths().size(), 1u);
    // pdfimages -list: "page num type width height color comp bpc enc interp object ID ...".
    const std::vector<std::string> rows =
        Lines(ToolOutput({"pdfimages", "-list", model.OutputPaths()[0]}));
    std::vector<std::string> pagesDrawn;
    std::set<std::string> objects;
    // The first two rows are the column titles and a line of dashes.
    for (std::size_t i = 2; i < rows.size(); ++i) {
        std::istringstream row(rows[i]);
        // Splits the row at blanks. Counted from 0, cell 0 is the page, cell 2 the type and cell
        // 10 the object number, hence the check for at least 11 cells.
        std::vector<std::string> cell{std::istream_iterator<std::string>(row), {}};
        ASSERT_GE(cell.size(), 11u) << rows[i];
        if (cell[2] != "image") continue;  // its soft mask
        pagesDrawn.push_back(cell[0]);
        objects.insert(cell[10]);
    }
    // There are four uses on three pages but only two image objects: the rows for the logo on
    // pages 1, 2 and 3 share one object number.
    EXPECT_EQ(pagesDrawn, (std::vector<std::string>{"1", "2", "3", "3"}));
    EXPECT_EQ(objects.size(), 2u) << "the logo once, the other picture once";
}

TEST(SvgPages, OneValidFilePerPageSizedInPoints) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Svg, SettingsIn(dir));
    const std::vector<int> footers = ComposeSixPages(model);
    model.Print();
    const std::vector<std::string>& paths = model.OutputPaths();
    ASSERT_EQ(paths.size(), 6u);
    // The count covers all that lies in the folder, so a seventh file next to the six returned
    // paths would show.
    EXPECT_EQ(FilesUnder(dir.path() / "out").size(), 6u);
    // The value of an attribute of the <svg> element that is a length in points.
    const auto points = [](const std::string& svg, const std::string& name) {
        const std::size_t element = svg.find("<svg");
        // The leading space keeps longer names out: a search for width must not stop at
        // stroke-width.
        const std::size_t at = svg.find(" " + name + "=\"", element);
        // -1 stands for a missing attribute or a wrong unit; no expected length is near it, so the
        // comparison fails.
        if (element == std::string::npos || at == std::string::npos) return -1.0;
        char* end = nullptr;
        // The 3 covers the space, the equals sign and the quote around the name. strtod stops at
        // the first character after the number, which is where the unit has to begin.
        const double value = std::strtod(svg.c_str() + at + name.size() + 3, &end);
        return std::string_view(end, 3) == "pt\"" ? value : -1.0;
    };
    for (std::size_t i = 0; i < paths.size(); ++i) {
        // Page numbers have three digits and start at 1, so the first file ends in "-001.svg". The
        // fixed "-00" holds up to page 9.
        EXPECT_NE(paths[i].find("-00" + std::to_string(i + 1) + ".svg"), std::string::npos)
            << paths[i];
        EXPECT_EQ(RunProgram({"xmllint", "--noout", paths[i]}).status, 0)
            << paths[i] << " is not well-formed XML (or xmllint, libxml2-utils, is missing)";
        const std::string svg = ReadFile(paths[i]);
        // Indexes 1 to 4 are pages 2 to 5, the landscape ones of ComposeSixPages.
        const bool landscape = i >= 1 && i <= 4;
        EXPECT_NEAR(points(svg, "width"), landscape ? 841.89 : 595.276, 0.01) << svg.substr(0, 300);
        EXPECT_NEAR(points(svg, "height"), landscape ? 595.276 : 841.89, 0.01)
            << svg.substr(0, 300);
        EXPECT_EQ(CountOf(svg, "<svg"), 1u);
    }
}

TEST(SvgPages, GridIsOnePathForEachFamilyOfLines) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Svg, SettingsIn(dir));
    model.SetLandscape(true);
    model.BeginDoc();
    model.DrawGrid(20, 40, 270, 172);
    model.EndDoc();
    model.Print();
    ASSERT_EQ(model.OutputPaths().size(), 1u);
    const std::string svg = ReadFile(model.OutputPaths()[0]);
    // Cairo writes each stroke as one <path> with "fill:none".
    EXPECT_EQ(CountOf(svg, "fill:none;stroke-width"), 2u);
    // Cairo writes colours as percentages of 255: 192 / 255 is 75.294118 %. Each of the two
    // colours is stroked once, however many lines the grid has.
    EXPECT_EQ(CountOf(svg, "stroke:rgb(100%,75.294118%,75.294118%)"), 1u);        // 255, 192, 192
    EXPECT_EQ(CountOf(svg, "stroke:rgb(94.117647%,37.647059%,43.921569%)"), 1u);  // 240, 96, 112
}

// Cairo numbers page groups and images from process-wide counters; pages are renumbered so that
// the same drawing gives the same bytes, and every reference still names its definition.
TEST(SvgPages, TheSameDrawingGivesTheSameBytesInOneProcess) {
    std::vector<std::string> pages;
    // Both runs share one process, so the second starts with Cairo's counters already moved on by
    // the first. Run alone, neither would show a number that leaks into the file.
    for (int run = 0; run < 2; ++run) {
        TempDir dir;
        CairoDocumentModel model(DocumentFormat::Svg, SettingsIn(dir));
        model.BeginDoc();
        model.DrawGrid(20, 40, 190, 100);
        TBitmap picture{2, 2, {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFFFFFFFF}};
        // The picture is drawn twice so that the page has more than one place where a reference
        // must match its definition.
        model.GetCanvas().StretchDraw({100, 100, 300, 300}, picture);
        model.GetCanvas().StretchDraw({400, 100, 600, 300}, picture);
        model.EndDoc();
        model.Print();
        ASSERT_EQ(model.OutputPaths().size(), 1u);
        pages.push_back(ReadFile(model.OutputPaths()[0]));
    }
    EXPECT_EQ(pages[0], pages[1]);
    const std::string& svg = pages[0];
    EXPECT_EQ(CountOf(svg, "id=\"surface1\""), 1u);
    for (std::size_t at = svg.find("\"#image"); at != std::string::npos;
         at = svg.find("\"#image", at + 1)) {
        // Cuts the id out between the '#' and the closing quote: for "#image1" in quotes the
        // quotes are 8 apart, and 8 - 2 leaves the 6 characters of image1.
        const std::string id = svg.substr(at + 2, svg.find('"', at + 1) - at - 2);
        EXPECT_EQ(CountOf(svg, "id=\"" + id + "\""), 1u) << id;
    }
    // Without a reference the loop above would not run at all and would prove nothing.
    EXPECT_NE(svg.find("\"#image1\""), std::string::npos) << "the picture is referenced";
}

TEST(SvgIds, RenumberedInOrderOfAppearanceEachKindOnItsOwn) {
    // In the first pair surface7 and image12 both become 1, as each kind has its own count. In the
    // second a reference comes before its definition and already fixes the number: image9 is seen
    // first and becomes 1, image3 becomes 2. The last pair ends without a closing quote, and the
    // id is still renumbered.
    const struct {
        std::string_view in, out;
    } cases[] = {
        {R"(<g id="surface7"><image id="image12"/><use xlink:href="#image12"/></g>)",
         R"(<g id="surface1"><image id="image1"/><use xlink:href="#image1"/></g>)"},
        {R"(<use xlink:href="#image9"/><image id="image9"/><image id="image3"/>)",
         R"(<use xlink:href="#image1"/><image id="image1"/><image id="image2"/>)"},
        {R"(<g id="surface40"/><g id="surface2"/><use xlink:href="#surface40"/>)",
         R"(<g id="surface1"/><g id="surface2"/><use xlink:href="#surface1"/>)"},
        // Other ids, and names that merely begin alike, are left.
        {R"(<symbol id="glyph0-3"/><use xlink:href="#glyph0-3"/><g id="surfaces"/>#image)",
         R"(<symbol id="glyph0-3"/><use xlink:href="#glyph0-3"/><g id="surfaces"/>#image)"},
        {"", ""},
        {R"(id="surface123)", R"(id="surface1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(NumberSvgIdsInOrder(c.in), c.out) << c.in;
}

TEST(PngPages, OneFilePerPageAtTheResolution) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    ComposeSixPages(model);
    model.Print();
    const std::vector<std::string>& paths = model.OutputPaths();
    ASSERT_EQ(paths.size(), 6u);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PngPage page(paths[i]);
        // An image that could not be read has no size, so this stops with the path instead of a
        // puzzling size mismatch.
        ASSERT_TRUE(page.ok()) << paths[i];
        const bool landscape = i >= 1 && i <= 4;
        // 210 mm at 300 dpi is 2480.3 pixels and 297 mm is 3507.9, rounded to 2480 and 3508.
        EXPECT_EQ(page.width(), landscape ? 3508 : 2480) << i;
        EXPECT_EQ(page.height(), landscape ? 2480 : 3508) << i;
        // pHYs: 300 dpi is 11811 pixels a metre.
        const std::string bytes = ReadFile(paths[i]);
        // The PNG standard puts pHYs before the image data, so the search meets the chunk before
        // any compressed bytes that might look like its name.
        const std::size_t phys = bytes.find("pHYs");
        ASSERT_NE(phys, std::string::npos);
        // The cast matters where char is signed: a byte of 0x80 or more would turn negative and
        // spoil the sum. The four bytes after the name are the horizontal value, highest byte
        // first; 11811 is 00 00 2E 23.
        const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        EXPECT_EQ(at(phys + 4) << 24 | at(phys + 5) << 16 | at(phys + 6) << 8 | at(phys + 7),
                  11811);
    }
}

// A text box in the PDF, read back by pdftotext: lines are whole characters, and when text is
// left out the last line ends in "…".
std::vector<std::string> TextRectLines(const std::string& gbk, double linesOfRoom) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Pdf, SettingsIn(dir));
    model.BeginDoc();
    model.SetFontSize(10);
    // The line height depends on the font size, so SetFontSize has to come first.
    const int line = model.GetCanvas().TextHeight(gbk);
    // Only the left, right and top edges are used, a box 90 mm wide from 50 mm down; the height
    // comes from linesOfRoom, so 3.5 means three and a half lines at 10 points.
    const TRect rect = model.MmRect(20, 50, 110, 50);
    model.DrawTextRect(
        gbk, {rect.left, rect.top, rect.right, rect.top + static_cast<int>(linesOfRoom * line)}, 1);
    model.Print();
    // -layout keeps each printed line as one line of output, so the callers can check where lines
    // begin and end.
    return Lines(
        ToolOutput({"pdftotext", "-enc", "UTF-8", "-layout", model.OutputPaths()[0], "-"}));
}

TEST(TextRect, WrappedLinesComeBackWhole) {
    std::string text;
    for (int i = 0; i < 12; ++i)
        text += "\xF1\xBC\xD0\xD4\xD0\xC4\xC2\xC9 sinus rhythm ";  // 窦性心律
    const std::vector<std::string> lines = TextRectLines(text, 3.5);
    ASSERT_GE(lines.size(), 3u);
    const std::string sinus = "\u7AA6\u6027\u5FC3\u5F8B";
    // rfind with position 0 can only match at the start, so 0 means that the line begins with this
    // text.
    EXPECT_EQ(lines[0].rfind(sinus + " sinus rhythm", 0), 0u) << lines[0];
    // Counted over all lines together. The first and last character of the Chinese word are
    // counted apart, because a line may break inside it, while "sinus" must stay whole to be
    // found.
    std::size_t words = 0, first = 0, last = 0;
    for (const std::string& l : lines) {
        EXPECT_EQ(CountOf(l, "\uFFFD"), 0u) << l;  // no character split
        EXPECT_EQ(CountOf(l, "\u2026"), 0u) << l;  // nothing left out
        words += CountOf(l, "sinus");
        first += CountOf(l, "\u7AA6");  // 窦 and 律: a Chinese word may break between them
        last += CountOf(l, "\u5F8B");
    }
    // Shrunk until it fits: every word is there.
    EXPECT_EQ(words, 12u);
    EXPECT_EQ(first, 12u);
    EXPECT_EQ(last, 12u);
}

TEST(TextRect, TextLeftOutEndsInAnEllipsisAndNoLineStartsWithClosingPunctuation) {
    std::string text;
    // The 120 full-width characters need about five lines at 10 points, where about 25 fit into 90
    // mm; the box has room for one and a half.
    for (int i = 0; i < 40; ++i) text += "\xD0\xD8\xC3\xC6\xA3\xAC";  // 胸闷，
    const std::vector<std::string> lines = TextRectLines(text, 1.5);
    ASSERT_FALSE(lines.empty());
    const std::string last = lines.back();
    // The ellipsis takes three bytes in UTF-8, so these are the last three bytes of the text.
    EXPECT_EQ(last.substr(last.size() - 3), "\u2026") << last;
    for (const std::string& l : lines) EXPECT_NE(l.rfind("\uFF0C", 0), 0u) << l;
}

TEST(Delivery, ReportsInSeveralThreadsAtOnce) {
    TempDir dir;
    constexpr int kThreads = 4;
    // Sized before the threads start: each thread writes only its own element and the vectors do
    // not move, so no lock is needed.
    std::vector<std::string> paths(kThreads);
    std::vector<std::string> errors(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        // i is captured by value because the loop changes it while the thread runs; the rest is
        // captured by reference and lives until after the joins.
        threads.emplace_back([&, i] {
            try {
                CairoDocumentModel model(i % 2 ? DocumentFormat::Pdf : DocumentFormat::Svg,
                                         SettingsIn(dir));
                ComposeSixPages(model);
                model.Print();
                paths[i] = model.OutputPaths().front();
            } catch (const std::exception& e) {
                // An exception that leaves a thread's function ends the whole program, so its text
                // is kept and checked after the joins.
                errors[i] = e.what();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) {
        ASSERT_EQ(errors[i], "") << i;
        // The even threads write SVG; for them the check is that no error came up and that the
        // file count at the end is right.
        if (i % 2 == 0) continue;
        const std::string text = ToolOutput({"pdftotext", "-enc", "UTF-8", paths[i], "-"});
        EXPECT_EQ(CountOf(text, kReportTitleUtf8), 6u) << i;
        // Footer 3 closes both page 2 and page 3.
        EXPECT_EQ(CountOf(text, FooterMark(3)), 2u) << i;
    }
    // Two PDF files and two sets of six SVG pages, 14 in one shared folder: had two threads picked
    // the same name, there would be fewer.
    EXPECT_EQ(FilesUnder(dir.path() / "out").size(), 2u + 2u * 6u);
}

// What Print, Preview or neither leave in the output and preview folders.
TEST(Delivery, FilesOnlyWherePrintOrPreviewPutThem) {
    struct Case {
        DocumentFormat format;
        const char* call;  // "print", "preview", "none"
        std::size_t outputs, previews;
    };
    // The report has two pages, so a PDF counts as one file and a PNG or SVG report as two.
    const Case cases[] = {
        {DocumentFormat::Pdf, "print", 1, 0},   {DocumentFormat::Pdf, "preview", 0, 1},
        {DocumentFormat::Pdf, "none", 0, 0},    {DocumentFormat::Png, "print", 2, 0},
        {DocumentFormat::Png, "preview", 0, 2}, {DocumentFormat::Svg, "none", 0, 0},
        {DocumentFormat::Svg, "preview", 0, 2},
    };
    for (const Case& c : cases) {
        TempDir dir;
        {
            // The model lives in a block of its own, so the folders are counted after its
            // destructor has run and anything it left or removed is taken into account.
            CairoDocumentModel model(c.format, SettingsIn(dir));
            model.BeginDoc();
            DrawReportPage(model, false);
            model.NewPage();
            model.EndDoc();
            // Composed in memory: nothing on disk yet, not even the folders.
            EXPECT_TRUE(FilesUnder(dir.path()).empty());
            if (std::string(c.call) == "print") model.Print();
            if (std::string(c.call) == "preview") model.Preview();
        }
        const auto outputs = FilesUnder(dir.path() / "out");
        const auto previews = FilesUnder(dir.path() / "preview");
        EXPECT_EQ(outputs.size(), c.outputs) << c.call;
        EXPECT_EQ(previews.size(), c.previews) << c.call;
        for (const auto& file : outputs) {
            EXPECT_EQ(file.extension(), "." + std::string(DocumentExtension(c.format)));
            EXPECT_EQ(file.filename().string().rfind("report-", 0), 0u) << file;
        }
        for (const auto& file : previews)
            EXPECT_EQ(file.filename().string().rfind("preview-", 0), 0u) << file;
    }
}

TEST(Delivery, PreviewStartsTheCommandOnTheFirstFile) {
    TempDir dir;
    const fs::path marker = dir.path() / "marker";
    // The script writes its arguments, one a line, to a temporary name and then renames it. The
    // marker thus appears complete, and the waiting test cannot read half of it.
    const fs::path viewer = dir.Write(
        "viewer.sh", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + marker.string() + ".tmp\"\nmv \"" +
                         marker.string() + ".tmp\" \"" + marker.string() + "\"\n");
    fs::permissions(viewer, fs::perms::owner_all);
    for (const DocumentFormat format : {DocumentFormat::Pdf, DocumentFormat::Png}) {
        // The marker of the round before would end the wait at once and be compared with the wrong
        // file name.
        fs::remove(marker);
        PrintSettings settings = SettingsIn(dir);
        // The quotes keep a path with spaces together as the program's name; --fit must arrive as
        // an argument of its own, ahead of the file.
        settings.PreviewCommand = "\"" + viewer.string() + "\" --fit";
        CairoDocumentModel model(format, settings);
        model.BeginDoc();
        model.NewPage();
        model.EndDoc();
        model.Preview();
        // The viewer may still be running when Preview returns, so the marker is awaited for up to
        // 1000 times 10 ms, ten seconds.
        for (int i = 0; i < 1000 && !fs::exists(marker); ++i) usleep(10000);
        ASSERT_TRUE(fs::exists(marker));
        // The PNG report has two pages, and still the viewer gets only the first one's path.
        EXPECT_EQ(ReadFile(marker), "--fit\n" + model.OutputPaths().front() + "\n");
        EXPECT_EQ(fs::path(model.OutputPaths().front()).parent_path(), dir.path() / "preview");
    }
}

TEST(Delivery, UnwritableFolderIsAnOutputErrorAndLeavesNoFile) {
    TempDir dir;
    // A regular file stands where the pattern needs a folder, so the folder "reports" cannot be
    // made below it, whatever rights the user has.
    const fs::path blocker = dir.Write("plain-file", "not a folder");
    for (const DocumentFormat format :
         {DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Svg}) {
        PrintSettings settings = SettingsIn(dir);
        settings.Output = (blocker / "reports/report-{unique}.{ext}").string();
        CairoDocumentModel model(format, settings);
        model.BeginDoc();
        model.NewPage();
        try {
            model.Print();
            // Reached only when Print did not throw.
            ADD_FAILURE() << "no error";
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_OUTPUT);
            // The message has to name the folder and give the system's reason, so that a user can
            // tell what to correct.
            EXPECT_NE(std::string(e.what()).find((blocker / "reports").string()), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("Not a directory"), std::string::npos) << e.what();
        }
    }
    EXPECT_EQ(FilesUnder(dir.path()), std::vector<fs::path>{blocker});
}

TEST(Delivery, ModelDroppedAfterAnErrorLeavesNothing) {
    TempDir dir;
    for (const DocumentFormat format :
         {DocumentFormat::Pdf, DocumentFormat::Png, DocumentFormat::Svg}) {
        try {
            // The model is made inside the try block, so it is destroyed on the way to the catch,
            // before the folder is looked at.
            CairoDocumentModel model(format, SettingsIn(dir));
            model.BeginDoc();
            DrawReportPage(model, false);
            model.NewPage();
            // 1e300 mm has no pixel number that fits an int; the conversion throws, which stands
            // in for any failure with one page closed and another open.
            model.MmToPixelsX(0, 1e300);  // the report fails half-way
            ADD_FAILURE() << "no error";
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), QELPRT_E_INTERNAL);
        }
    }
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
}

#ifdef QELPRT_HAVE_CUPS
TEST(Delivery, PrinterModelPreviewsAsPdf) {
    TempDir dir;
    // The preview goes through a PDF file, so this needs no printer and looks for the result in
    // the same preview folder as the other models.
    CupsPrintModel model(SettingsIn(dir));
    model.BeginDoc();
    DrawReportPage(model, false);
    model.EndDoc();
    model.Preview();
    ASSERT_EQ(model.OutputPaths().size(), 1u);
    const fs::path file = model.OutputPaths().front();
    EXPECT_EQ(file.extension(), ".pdf");
    // A PDF file begins with these five characters, so the content is checked as well as the
    // extension.
    EXPECT_EQ(ReadFile(file).substr(0, 5), "%PDF-");
    EXPECT_EQ(
        CountOf(ToolOutput({"pdftotext", "-enc", "UTF-8", file.string(), "-"}), kReportTitleUtf8),
        1u);
    EXPECT_EQ(model.LastJob().id, 0);  // nothing was printed
    EXPECT_TRUE(FilesUnder(dir.path() / "out").empty());
}
#endif

}  // namespace
}  // namespace qelprt::test
