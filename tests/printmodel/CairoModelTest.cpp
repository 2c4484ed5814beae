// The document models through their own interface: geometry, the print line, and what lands on
// a page, read back from PNG pages at 300 dpi as a person would look at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DocumentTestSupport.h"
#include "canvas/CairoCanvas.h"
#include "printmodel/CairoDocumentModel.h"
#include "printmodel/CairoPages.h"
#include "printmodel/CairoPng.h"
#include "printmodel/PageRecording.h"
#ifdef QELPRT_HAVE_QPDF
#include "printmodel/QpdfDocumentModel.h"
#endif
#include "printmodel/TraceModel.h"
#include "qelprt/error.hpp"
#include "support/TempDir.h"

#ifdef QELPRT_HAVE_CUPS
#include "printmodel/CupsPrintModel.h"
#ifdef QELPRT_HAVE_QPDF
#include "printmodel/QpdfCupsPrintModel.h"
#endif
#endif

namespace qelprt::test {
namespace {

// Drives the document models through the TPrintModel interface and judges them by their state and
// their printed pages. For geometry the TraceModel serves as the reference, so both models have to
// agree on scale, rounding and the print line. For drawing, a test begins a document, draws, and
// passes the model to PrintedPages, which prints it and loads the PNG files so that single pixels
// can be compared. The last tests cover calls in the wrong order, Cairo errors and the choice of a
// model by number and environment. Files go to a temporary directory made for each test.
constexpr double kPxPerMm = 300 / 25.4;

// The pixel holding the centre of a 1-pixel line at mm, at 300 dpi (no halves occur below).
int Px(double mm) { return static_cast<int>(std::lround(mm * kPxPerMm)); }

// The pages a PNG model wrote, read back.
std::vector<std::unique_ptr<PngPage>> PrintedPages(CairoDocumentModel& model) {
    // Print also ends a document that is still open. Unreadable pages are reported without
    // stopping, so callers assert the number of pages before they index them.
    model.Print();
    std::vector<std::unique_ptr<PngPage>> pages;
    for (const std::string& path : model.OutputPaths()) {
        pages.push_back(std::make_unique<PngPage>(path));
        EXPECT_TRUE(pages.back()->ok()) << path;
    }
    return pages;
}

// A TColor keeps red in its lowest byte and blue in its third, so 0xFF0000 becomes {0, 0, 255}.
Rgb RgbOf(TColor color) {
    return {static_cast<int>(color & 0xFF), static_cast<int>(color >> 8 & 0xFF),
            static_cast<int>(color >> 16 & 0xFF)};
}

TEST(DocumentModel, ScaleAndPixelsMatchTheTraceModelAt300Dpi) {
    TempDir dir;
    for (const bool landscape : {false, true}) {
        CairoDocumentModel model(DocumentFormat::Pdf, SettingsIn(dir));
        TraceModel trace;
        model.SetLandscape(landscape);
        trace.SetLandscape(landscape);
        model.BeginDoc();
        trace.BeginDoc();
        const TPrintScale a = model.GetScale();
        const TPrintScale b = trace.GetScale();
        EXPECT_EQ(a.DpiX, b.DpiX);
        EXPECT_EQ(a.DpiY, b.DpiY);
        EXPECT_EQ(a.PageWidthMm, b.PageWidthMm);
        EXPECT_EQ(a.PageHeightMm, b.PageHeightMm);
        // 210 mm at 300 dpi are 2480.3 pixels and 297 mm are 3507.9, rounded to 2480 and 3508.
        EXPECT_EQ(a.PageWidthPx, landscape ? 3508 : 2480);
        EXPECT_EQ(a.PageHeightPx, landscape ? 2480 : 3508);
        EXPECT_EQ(a.PixelsPerMmX, b.PixelsPerMmX);
        EXPECT_EQ(a.PixelsPerMmY, b.PixelsPerMmY);
        EXPECT_EQ(model.GetPageWidthMm(), landscape ? 297 : 210);
        EXPECT_EQ(model.GetPageHeightMm(), landscape ? 210 : 297);
        EXPECT_EQ(model.GetY(), trace.GetY());
    }
    // Rounding, halves included: a product of exactly n + 0.5 goes to the even neighbour.
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    TraceModel trace;
    // Sweeps from -20 to 400 mm in steps of 0.07 mm, so positions left of the page and beyond its
    // end are rounded alike too. ASSERT stops at the first difference instead of reporting
    // thousands.
    for (int i = -2000; i <= 40000; i += 7) {
        const double mm = i / 100.0;
        ASSERT_EQ(model.MmToPixelsX(0, mm), trace.MmToPixelsX(0, mm)) << mm;
        ASSERT_EQ(model.MmToPixelsY(1, mm), trace.MmToPixelsY(1, mm)) << mm;
    }
    // Where the product comes back as an exact half, 118.5 goes to 118 and 119.5 to 120; rounding
    // halves away from zero would give 119 for the first.
    for (const double pixels : {118.5, 119.5, 2480.5}) {
        const double mm = pixels / kPxPerMm;
        EXPECT_EQ(model.MmToPixelsX(0, mm), trace.MmToPixelsX(0, mm)) << mm;
    }
    // Each edge is rounded by itself: 118.11, 236.22, 360.24 and 472.44 pixels.
    EXPECT_EQ(model.MmRect(10, 20, 30.5f, 40), (TRect{118, 236, 360, 472}));
    EXPECT_EQ(model.MmRect(10, 20, 30.5f, 40), trace.MmRect(10, 20, 30.5f, 40));
}

TEST(DocumentModel, ScaleCanvasAndPagesFollowTheResolution) {
    TempDir dir;
    struct Case {
        int setting;
        double dpi;
    };
    // A setting outside the accepted range is replaced by 300, not moved to the nearest limit: 50
    // does not become 72, and 9999 does not become 600.
    const Case cases[] = {{72, 72}, {150, 150}, {600, 600}, {50, 300}, {9999, 300}};
    for (const Case& c : cases) {
        CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir, c.setting));
        model.BeginDoc();
        const TPrintScale scale = model.GetScale();
        EXPECT_EQ(scale.DpiX, c.dpi) << c.setting;
        EXPECT_EQ(scale.DpiY, c.dpi) << c.setting;
        EXPECT_DOUBLE_EQ(scale.PixelsPerMmX, c.dpi / 25.4);
        EXPECT_DOUBLE_EQ(scale.PixelsPerMmY, c.dpi / 25.4);
        // The page size is rounded at its own resolution and not scaled up from 300 dpi: at 600
        // dpi the width is 4960.6, so 4961 pixels and not twice 2480.
        EXPECT_EQ(scale.PageWidthPx, std::round(210 * c.dpi / 25.4));
        EXPECT_EQ(scale.PageHeightPx, std::round(297 * c.dpi / 25.4));
        EXPECT_EQ(model.MmToPixelsX(0, 100), std::lround(100 * c.dpi / 25.4));
        // PNG pages are recorded: the canvas measures with a CairoCanvas at the resolution.
        auto* canvas = dynamic_cast<RecordingCanvas*>(&model.GetCanvas());
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(canvas->Resolution(), c.dpi);
        model.EndDoc();
        const auto pages = PrintedPages(model);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0]->width(), scale.PageWidthPx) << c.setting;
        EXPECT_EQ(pages[0]->height(), scale.PageHeightPx) << c.setting;
    }
}

TEST(DocumentModel, OrientationAppliesToThePagesOpenedNext) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    EXPECT_EQ(model.GetPageWidthMm(), 210);
    model.SetLandscape(true);
    EXPECT_EQ(model.GetPageWidthMm(), 297);  // before BeginDoc: the page it would open
    model.BeginDoc();
    // Changes the orientation while page 1 is open. The change waits for NewPage, so the three
    // pages come out landscape, portrait, landscape.
    model.SetLandscape(false);
    EXPECT_EQ(model.GetPageWidthMm(), 297);  // the open page keeps its orientation
    EXPECT_EQ(model.GetScale().PageWidthPx, 3508);
    model.NewPage();
    EXPECT_EQ(model.GetPageWidthMm(), 210);
    EXPECT_EQ(model.GetPageHeightMm(), 297);
    model.SetLandscape(true);
    model.NewPage();
    model.EndDoc();
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 3u);
    const std::pair<int, int> sizes[] = {{3508, 2480}, {2480, 3508}, {3508, 2480}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        EXPECT_EQ(pages[i]->width(), sizes[i].first) << "page " << i + 1;
        EXPECT_EQ(pages[i]->height(), sizes[i].second) << "page " << i + 1;
    }
}

TEST(DocumentModel, PrintLineFollowsTheTraceRules) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Pdf, SettingsIn(dir));
    // The reference is taken before BeginDoc and used until after NewPage, so the model has to
    // keep one canvas for its whole life.
    TCanvas& canvas = model.GetCanvas();
    EXPECT_EQ(model.GetY(), 0.0f);
    model.BeginDoc();
    EXPECT_EQ(model.GetY(), 5.0f);

    model.SetFontName(kHeiti);
    model.SetFontSize(14);
    EXPECT_EQ(canvas.GetFontSize(), 14);  // one font for the model and its canvas
    // The expected positions below are built from this height: a text moves the print line to its
    // own top plus one line, whatever the print line was before.
    const int lineHeight = canvas.TextHeight(kReportTitle);
    EXPECT_GT(lineHeight, 14 * 300 / 72);  // a line is taller than an em
    model.TextOutMm(kReportTitle, 10, 20);
    EXPECT_FLOAT_EQ(model.GetY(), static_cast<float>(20 + lineHeight / kPxPerMm));
    model.SetAlignment(2);
    model.TextOutMm("", 0, 30);  // an empty text still takes its line
    EXPECT_FLOAT_EQ(model.GetY(), static_cast<float>(30 + lineHeight / kPxPerMm));
    model.SetFontSize(9);
    model.TextOutMm(kOutpatient, 10, 40);
    // Measured with another text on purpose: the line height depends on the font and its size, not
    // on the characters printed.
    EXPECT_FLOAT_EQ(model.GetY(), static_cast<float>(40 + canvas.TextHeight("x") / kPxPerMm));
    EXPECT_LT(canvas.TextHeight("x"), lineHeight);

    // A grid takes the print line to its bottom edge, while the separator drawn next leaves it
    // where it is.
    model.DrawGrid(20, 50, 270, 182.5f);
    EXPECT_EQ(model.GetY(), 182.5f);
    model.DrawSeparator(1);
    EXPECT_EQ(model.GetY(), 182.5f);
    model.SetY(77.25f);
    EXPECT_EQ(model.GetY(), 77.25f);
    model.NewPage();
    EXPECT_EQ(model.GetY(), 5.0f);
    EXPECT_EQ(canvas.GetFontSize(), 9);  // the font lasts from page to page
    model.EndDoc();
}

TEST(DocumentModel, TextWidthIsTheCanvasWidthInMillimetres) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Svg, SettingsIn(dir));
    TCanvas& canvas = model.GetCanvas();
    for (const int points : {6, 9, 14}) {
        model.SetFontSize(points);
        for (const std::string_view text : {kReportTitle, kOutpatient, std::string_view("HR 72")}) {
            // The model returns a float, so the canvas's pixel width is divided in double and then
            // narrowed the same way before the comparison.
            EXPECT_FLOAT_EQ(model.TextWidthMm(text),
                            static_cast<float>(canvas.TextWidth(text) / kPxPerMm));
        }
        EXPECT_GT(model.TextWidthMm(kReportTitle), model.TextWidthMm(kOutpatient));
    }
    EXPECT_EQ(model.TextWidthMm(""), 0.0f);
}

// A landscape page with the report's 250 x 132 mm grid at (20, 40), and a canvas line.
class GridPage : public testing::Test {
protected:
    // Done in SetUp and not in a constructor because ASSERT_EQ returns from the function, which a
    // constructor does not allow. The orientation is set before BeginDoc so that it applies to the
    // first page.
    void SetUp() override {
        model_.SetLandscape(true);
        model_.BeginDoc();
        TCanvas& canvas = model_.GetCanvas();
        model_.DrawGrid(20, 40, 270, 172);
        canvas.SetPenWidth(1);
        canvas.SetPenColor(0);
        canvas.MoveTo(1000, kLineRow);
        canvas.LineTo(2000, kLineRow);
        model_.EndDoc();
        pages_ = PrintedPages(model_);
        ASSERT_EQ(pages_.size(), 1u);
    }

    // Row 1300 lies just below the major line at 110 mm, whose centre is at 1299.2, so the paper
    // beside the canvas line's ends can be checked as white.
    static constexpr int kLineRow = 1300;
    // Declared before model_, as members are initialised in this order and the model's settings
    // are made from the directory.
    TempDir dir_;
    CairoDocumentModel model_{DocumentFormat::Png, SettingsIn(dir_)};
    std::vector<std::unique_ptr<PngPage>> pages_;
};

TEST_F(GridPage, LinesHaveTheirColoursAndCellsStayWhite) {
    const PngPage& page = *pages_[0];
    EXPECT_EQ(page.width(), 3508);
    EXPECT_EQ(page.height(), 2480);
    const Rgb minor = RgbOf(kGridMinorColor);
    const Rgb major = RgbOf(kGridMajorColor);
    const int midRow = Px(42.5);     // between the lines at 42 and 43 mm
    const int midColumn = Px(21.5);  // between the lines at 21 and 22 mm
    struct Case {
        const char* what;
        int x, y;
        Rgb colour;
    };
    // Lines are counted from the box's top left corner, a major one every 5 mm: x 25 is 20 + 5 and
    // y 170 is 40 + 130. The height of 132 mm is no multiple of 5, so the bottom edge is a minor
    // line. A major line covers the pixel of its centre and the one before it, 294 and 295 for x
    // 25 mm.
    const Case cases[] = {
        {"minor line at x 21 mm", Px(21), midRow, minor},
        {"minor line at x 269 mm", Px(269), midRow, minor},
        {"major line at x 25 mm (2 px, left)", Px(25) - 1, midRow, major},
        {"major line at x 25 mm (2 px, right)", Px(25), midRow, major},
        {"major line at the left edge", Px(20), midRow, major},
        {"major line at the right edge, 270 mm", Px(270), midRow, major},
        {"minor line at y 41 mm", midColumn, Px(41), minor},
        {"major line at y 45 mm", midColumn, Px(45), major},
        {"major line at y 170 mm", midColumn, Px(170), major},
        {"minor line at the bottom edge, 172 mm", midColumn, Px(172), minor},
        {"inside a cell", midColumn, midRow, kWhite},
        {"next to a minor line", Px(21) + 1, midRow, kWhite},
        {"next to a major line", Px(25) + 1, midRow, kWhite},
        {"left of the box", Px(19.5), midRow, kWhite},
        {"right of the box", Px(270.5), midRow, kWhite},
        {"above the box", midColumn, Px(39.5), kWhite},
        {"below the box", midColumn, Px(172.5), kWhite},
    };
    for (const Case& c : cases) EXPECT_EQ(page.At(c.x, c.y), c.colour) << c.what;
}

TEST_F(GridPage, CanvasLinesLieOverTheGrid) {
    const PngPage& page = *pages_[0];
    EXPECT_EQ(page.At(1500, kLineRow), kBlack);
    EXPECT_EQ(page.At(1001, kLineRow), kBlack);
    EXPECT_EQ(page.At(1999, kLineRow), kBlack);
    EXPECT_EQ(page.At(990, kLineRow), kWhite);
    // Where the line crosses a grid line, the line wins.
    const int column = Px(105);  // a major line between x 1000 and 2000
    EXPECT_EQ(page.At(column, kLineRow), kBlack);
    EXPECT_EQ(page.At(column, kLineRow + 5), RgbOf(kGridMajorColor));
    EXPECT_NE(page.At(1500, kLineRow - 1), kBlack);
    EXPECT_NE(page.At(1500, kLineRow + 1), kBlack);
}

TEST(DocumentModel, GridLeavesThePenAndThePolylineAsTheReportSetThem) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    TCanvas& canvas = model.GetCanvas();
    constexpr TColor kBlue = 0xFF0000;
    canvas.SetPenWidth(3);
    canvas.SetPenColor(kBlue);
    canvas.MoveTo(300, 1000);
    canvas.LineTo(600, 1000);
    // Drawn in the middle of a polyline: the grid has to leave the pen's width and colour alone,
    // and the current point too, or the next LineTo would not go on from (600, 1000).
    model.DrawGrid(10, 60, 200, 120);
    EXPECT_EQ(canvas.GetPenWidth(), 3);
    EXPECT_EQ(canvas.GetPenColor(), kBlue);
    canvas.LineTo(900, 1000);  // goes on from (600, 1000)
    model.EndDoc();
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 1u);
    const PngPage& page = *pages[0];
    // The columns are at 38.1, 63.5 and 74.5 mm, between grid lines, so only the canvas line can
    // colour them. The first belongs to the segment before the grid, the other two to the one
    // after it.
    for (const int x : {450, 750, 880}) {
        for (const int y : {999, 1000, 1001})
            EXPECT_EQ(page.At(x, y), RgbOf(kBlue)) << x << "," << y;
        EXPECT_NE(page.At(x, 1002), RgbOf(kBlue)) << x;  // three pixels wide
    }
    // The grid was drawn after the first segment, so it lies over it.
    const int gridColumn = Px(40);
    EXPECT_EQ(page.At(gridColumn, 1000), RgbOf(kGridMajorColor));
}

TEST(DocumentModel, SeparatorIsAThinRuleBetweenTheMargins) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    model.SetY(100);
    model.DrawSeparator(1);
    model.SetY(150);
    model.DrawSeparator(0);  // no other kind draws anything
    model.EndDoc();
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 1u);
    const PngPage& page = *pages[0];
    // The rule is one pixel thick on row 1181. It runs from column 59 up to, but not including,
    // 2421, as the checks on both sides of each end show.
    const int row = Px(100);
    const int left = Px(5);
    const int right = 2480 - Px(5);
    EXPECT_TRUE(page.Dark(left, row));
    EXPECT_TRUE(page.Dark(1240, row));
    EXPECT_TRUE(page.Dark(right - 1, row));
    EXPECT_FALSE(page.Dark(left - 1, row));
    EXPECT_FALSE(page.Dark(right, row));
    EXPECT_FALSE(page.Dark(1240, row - 1));
    EXPECT_FALSE(page.Dark(1240, row + 1));
    EXPECT_FALSE(page.AnyDark(0, Px(150) - 3, 2480, Px(150) + 3));
}

TEST(DocumentModel, TextsStandWhereTheReportPutsThem) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    model.SetFontName(kHeiti);
    model.SetFontSize(14);
    // Alignment 2 centres the text on the page and alignment 0 starts it at the given x, as the
    // ink found below confirms.
    model.SetAlignment(2);
    model.TextOutMm(kReportTitle, 0, 10);
    model.SetAlignment(0);
    model.SetFontSize(9);
    model.TextOutMm(kOutpatient, 30, 30);
    model.EndDoc();
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 1u);
    const PngPage& page = *pages[0];

    // The ink of a band of rows: its first and last dark columns.
    auto inkColumns = [&page](int top, int bottom) {
        // A band without ink leaves first at the page's width and last at -1, so the ASSERT_LT on
        // the title fails instead of measuring nothing.
        int first = page.width(), last = -1;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < page.width(); ++x)
                if (page.Dark(x, y)) first = std::min(first, x), last = std::max(last, x);
        return std::pair{first, last};
    };
    const auto [titleLeft, titleRight] = inkColumns(Px(10), Px(17));
    ASSERT_LT(titleLeft, titleRight);
    EXPECT_NEAR((titleLeft + titleRight) / 2.0, 1240, Px(1)) << titleLeft << " " << titleRight;
    // An em of 14 points is 4.94 mm, so five characters take about 24.7 mm; 20 leaves room for the
    // blank edges of the outer glyphs.
    EXPECT_GT(titleRight - titleLeft, Px(20));           // five characters at 14 points
    EXPECT_FALSE(page.AnyDark(0, Px(8), 2480, Px(10)));  // nothing above its top

    const auto [left, right] = inkColumns(Px(30), Px(35));
    EXPECT_GE(left, Px(30));
    EXPECT_LT(left, Px(30.6));
    EXPECT_LT(right, Px(30) + model.GetCanvas().TextWidth(kOutpatient));
}

TEST(DocumentModel, FooterStandsAtTheBottomOfEveryPage) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    model.SetFontSize(12);
    // Set once, while page 1 is open, and expected on the page opened later as well. That page is
    // landscape, so the footer's place has to follow each page's own size.
    model.PrintFooter(std::string(kPrintTime) + " 2026-12-22 08:30");
    model.SetLandscape(true);
    model.NewPage();
    model.EndDoc();
    EXPECT_EQ(model.GetCanvas().GetFontSize(), 12);  // the footer's 6 points are its own
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 2u);
    // 6 points at 300 dpi: an em of 25 pixels, a line of up to 40; its right edge at the 5 mm
    // margin, its line's bottom 2 mm above the page's bottom edge.
    for (const auto& page : pages) {
        // Every bound is measured from this page's right and bottom edges. On the portrait page
        // that gives 3508 - 24 = 3484 and 2480 - 59 = 2421.
        const int bottom = page->height() - Px(2);
        const int right = page->width() - Px(5);
        EXPECT_TRUE(page->AnyDark(right - Px(40), bottom - 40, right, bottom)) << page->width();
        EXPECT_FALSE(page->AnyDark(0, bottom, page->width(), page->height())) << page->width();
        EXPECT_FALSE(page->AnyDark(0, 0, page->width(), bottom - 45)) << page->width();
        EXPECT_FALSE(page->AnyDark(right, bottom - 45, page->width(), bottom)) << page->width();
        EXPECT_FALSE(page->AnyDark(0, bottom - 45, right - Px(60), bottom)) << page->width();
        // Below the portrait frame, which ends 5 mm above the bottom.
        EXPECT_FALSE(page->AnyDark(0, 0, page->width(), page->height() - Px(5) + 1))
            << page->width();
    }
}

// Too long for its size, the text is drawn smaller, still wrapped within the rectangle.
TEST(DocumentModel, TextRectShrinksItsTextToTheRectangle) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    model.SetFontSize(10);
    TCanvas& canvas = model.GetCanvas();
    std::string text;
    for (int i = 0; i < 20; ++i) text += kReportTitle;  // 100 characters
    const int line = canvas.TextHeight(text);
    // At 10 points an em is about 41.7 pixels, so the 800 pixel width takes some 19 characters a
    // line. The 100 characters would need six lines where two and a half fit, which forces a
    // smaller size.
    const TRect rect{300, 500, 1100, 500 + line * 5 / 2};  // room for two and a half lines
    model.DrawTextRect(text, rect, 1);
    model.EndDoc();
    const auto pages = PrintedPages(model);
    ASSERT_EQ(pages.size(), 1u);
    const PngPage& page = *pages[0];
    // The canvas's own size has to be back after the box, or the texts that follow would be
    // printed in the reduced size.
    EXPECT_EQ(canvas.GetFontSize(), 10);  // the smaller size was the box's alone
    EXPECT_TRUE(page.AnyDark(rect.left, rect.top, rect.right, rect.top + line));
    // More lines than two of 10 points: the lower half holds text too.
    EXPECT_TRUE(page.AnyDark(rect.left, rect.top + 2 * line, rect.right, rect.bottom));
    // Nothing outside the rectangle: lines are wrapped within its width and height.
    EXPECT_FALSE(page.AnyDark(0, rect.bottom, page.width(), page.height()));
    EXPECT_FALSE(page.AnyDark(0, 0, page.width(), rect.top));
    EXPECT_FALSE(page.AnyDark(0, rect.top, rect.left, rect.bottom));
    EXPECT_FALSE(page.AnyDark(rect.right, rect.top, page.width(), rect.bottom));
    // The first line is filled to near the right edge: no character's width short of it.
    EXPECT_TRUE(page.AnyDark(rect.right - canvas.TextWidth("\xD0\xC4") - 10, rect.top, rect.right,
                             rect.top + line));
}

TEST(DocumentModel, OutOfOrderCallsAreErrorsNamingTheOperation) {
    TempDir dir;
    struct Case {
        const char* what;
        std::function<void(TPrintModel&)> call;
        std::string message;
    };
    // The messages start with the public operation that was called and, for lengths, the value
    // that was refused. 1e30f is widened from float to double before it is printed, hence the
    // digits 1.0000000150474662e+30.
    const Case cases[] = {
        {"NewPage first", [](auto& m) { m.NewPage(); }, "NewPage: the document has not begun"},
        {"EndDoc first", [](auto& m) { m.EndDoc(); }, "EndDoc: the document has not begun"},
        {"Print first", [](auto& m) { m.Print(); }, "Print: the document has no page"},
        {"Preview first", [](auto& m) { m.Preview(); }, "Preview: the document has no page"},
        {"BeginDoc twice", [](auto& m) { m.BeginDoc(), m.BeginDoc(); },
         "BeginDoc: the document has already begun"},
        {"NewPage after EndDoc", [](auto& m) { m.BeginDoc(), m.EndDoc(), m.NewPage(); },
         "NewPage: the document has already ended"},
        {"not a length", [](auto& m) { m.MmToPixelsX(0, NAN); }, "MmToPixelsX: nan mm"},
        {"too long", [](auto& m) { m.MmRect(0, 0, 1e30f, 1); },
         "MmRect: 1.0000000150474662e+30 mm"},
        {"grid off the scale", [](auto& m) { m.DrawGrid(0, 0, INFINITY, 10); }, "DrawGrid: inf mm"},
    };
    // Both PDF models.
    std::vector<std::function<std::unique_ptr<TPrintModel>()>> models = {
        [&] { return std::make_unique<CairoDocumentModel>(DocumentFormat::Pdf, SettingsIn(dir)); }};
#ifdef QELPRT_HAVE_QPDF
    models.push_back([&] { return std::make_unique<QpdfDocumentModel>(SettingsIn(dir)); });
#endif
    for (const auto& make : models)
        for (const Case& c : cases) {
            // A new model for each case, because the calls leave a document begun or ended and
            // would change the next case's outcome.
            const std::unique_ptr<TPrintModel> model = make();
            try {
                c.call(*model);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const QelError& e) {
                EXPECT_EQ(e.code(), QELPRT_E_INTERNAL) << c.what;
                // Tests for a prefix, so a message may carry more detail after the expected words.
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u)
                    << c.what << ": " << e.what();
            }
        }
    // None of these sequences gets as far as printing, so the directory has to stay empty.
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
}

TEST(DocumentModel, EndDocTwiceAndPrintWithoutEndDocFinishTheDocumentOnce) {
    TempDir dir;
    CairoDocumentModel model(DocumentFormat::Png, SettingsIn(dir));
    model.BeginDoc();
    model.NewPage();
    model.Print();  // closes the open page
    EXPECT_EQ(model.OutputPaths().size(), 2u);
    model.EndDoc();
    // Printing again writes the two pages to new files. OutputPaths lists just the latest print's
    // two, while the directory then holds four.
    model.Print();
    EXPECT_EQ(model.OutputPaths().size(), 2u);
    EXPECT_EQ(FilesUnder(dir.path() / "out").size(), 4u);
}

TEST(CairoErrors, BecomeQelErrorsNamingTheStep) {
    struct Case {
        cairo_status_t status;
        int code;
        std::string message;
    };
    // The text is the step passed in, a colon and Cairo's own description of the status. Running
    // out of memory has its own code; the other status tried here is an internal error.
    const Case cases[] = {
        {CAIRO_STATUS_NO_MEMORY, QELPRT_E_MEMORY, "cannot end a PDF page: out of memory"},
        {CAIRO_STATUS_INVALID_SIZE, QELPRT_E_INTERNAL,
         "cannot end a PDF page: invalid value (typically too big) for the size of the input "
         "(surface, pattern, etc.)"},
    };
    for (const Case& c : cases) {
        try {
            CheckCairo(c.status, "cannot end a PDF page");
            ADD_FAILURE() << "no error";
        } catch (const QelError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    EXPECT_NO_THROW(CheckCairo(CAIRO_STATUS_SUCCESS, "anything"));
    // A surface the PNG writer cannot take.
    cairo::SurfaceHandle argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4));
    // EncodePng has to refuse the ARGB32 surface with an error instead of writing a picture from
    // pixels laid out in another way.
    try {
        EncodePng(argb.get(), 300);
        ADD_FAILURE() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_INTERNAL);
    }
}

TEST(GetPrintModelEx, MakesEachDocumentModelWithTheSettingsOfNow) {
    TempDir dir;
    // Points to a directory that was not created, so a configuration on the machine running the
    // test cannot change the outcome.
    ScopedEnv config("QELPRT_CONFIG_DIR", (dir.path() / "no-config").c_str());
    // 150 differs from the default of 300, so finding it in the model shows that the settings were
    // read when the model was made.
    ScopedEnv resolution("QELPRT_RESOLUTION", "150");
    struct Case {
        std::int32_t number;
        const char* writer;  // QELPRT_PDFWRITER, nullptr: unset
        DocumentFormat format;
        bool cairo;  // drawn by CairoDocumentModel, else by QpdfDocumentModel
    };
    const bool qpdf =
#ifdef QELPRT_HAVE_QPDF
        true;
#else
        false;
#endif
    // With no writer named, PDF and printer output go to the qpdf model if it is built in, else to
    // Cairo; "cairo" chooses Cairo in either build. PNG and SVG are drawn by Cairo regardless.
    const Case cases[] = {{kPrintModelPdf, nullptr, DocumentFormat::Pdf, !qpdf},
                          {kPrintModelPdf, "cairo", DocumentFormat::Pdf, true},
                          {kPrintModelPng, nullptr, DocumentFormat::Png, true},
                          {kPrintModelSvg, nullptr, DocumentFormat::Svg, true},
                          {kPrintModelPrinter, nullptr, DocumentFormat::Pdf, !qpdf},
                          {kPrintModelPrinter, "cairo", DocumentFormat::Pdf, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.number) + " " + (c.writer ? c.writer : "-"));
        // Lives for one pass of the loop, so one case's writer does not leak into the next.
        ScopedEnv writer("QELPRT_PDFWRITER", c.writer);
        std::unique_ptr<TPrintModel> model(GetPrintModelEx(0, c.number));
#ifndef QELPRT_HAVE_CUPS
        // In a build without CUPS the printer's number gives no model at all, not a document model
        // in its place.
        if (c.number == kPrintModelPrinter) {
            EXPECT_EQ(model, nullptr);
            continue;
        }
#endif
        if (!c.cairo) {
#ifdef QELPRT_HAVE_QPDF
            auto* document = dynamic_cast<QpdfDocumentModel*>(model.get());
            ASSERT_NE(document, nullptr);
            EXPECT_EQ(document->GetScale().DpiX, 150);
#ifdef QELPRT_HAVE_CUPS
            // Checks both directions at once: the printer's number must give the CUPS model, and
            // the plain PDF number must not.
            EXPECT_EQ(c.number == kPrintModelPrinter,
                      dynamic_cast<QpdfCupsPrintModel*>(model.get()) != nullptr);
#endif
#endif
            continue;
        }
        auto* document = dynamic_cast<CairoDocumentModel*>(model.get());
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->Format(), c.format);
        EXPECT_EQ(document->GetScale().DpiX, 150);
#ifdef QELPRT_HAVE_CUPS
        // The same two-way check for the Cairo models; the CUPS one also passes the cast to
        // CairoDocumentModel above, so that cast alone could not tell them apart.
        EXPECT_EQ(c.number == kPrintModelPrinter,
                  dynamic_cast<CupsPrintModel*>(model.get()) != nullptr);
#endif
    }
    std::unique_ptr<TPrintModel> trace(GetPrintModelEx(0, kPrintModelTrace));
    EXPECT_NE(dynamic_cast<TraceModel*>(trace.get()), nullptr);
    // A number that stands for no model gives a null pointer, not an error.
    EXPECT_EQ(GetPrintModelEx(0, 5), nullptr);
}

}  // namespace
}  // namespace qelprt::test
