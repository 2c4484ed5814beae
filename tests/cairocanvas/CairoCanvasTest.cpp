// Lines, rectangles and pictures on the pixel grid, and how lines are gathered into strokes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"
#include "qelprt/error.hpp"

namespace qelprt::test {
namespace {

// Tests the canvas by drawing on small pages and reading the result back, either pixel by pixel
// from an image or as text from an SVG document. Images show which pixels are covered and in what
// colour; the SVG shows how many strokes were emitted and in what order. Lines are held back until
// Flush, a changed pen, another drawing or a new page, and they are dropped with the canvas, so
// tests flush before they read lines. Rectangles and pictures are drawn at once. The table-driven
// tests take their cases from the lists instantiated after them.
bool IsDark(Rgb c) { return c.r + c.g + c.b < 3 * 128; }

// ---- Lines on the pixel grid ----

struct LineCase {
    // Becomes part of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char* name;
    // As passed to SetPenWidth; zero and negative values draw one pixel wide.
    std::int32_t width;
    bool horizontal;
    int at;     // the row (horizontal) or column the line is drawn at
    int first;  // the rows or columns it must cover completely
    int last;
};

class LineGrid : public testing::TestWithParam<LineCase> {};

// The covered rows start at `at` minus half the width, rounded down. Width 3 at 20 covers 19 to
// 21; width 2 at 30 covers 29 and 30, the extra pixel lying before the line. Pixels must be fully
// black, so a line placed half a pixel off fails as two grey rows.
TEST_P(LineGrid, CoversExactlyItsRowsOrColumns) {
    const LineCase& c = GetParam();
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetPenWidth(c.width);
    if (c.horizontal) {
        canvas.MoveTo(10, c.at);
        canvas.LineTo(90, c.at);
    } else {
        canvas.MoveTo(c.at, 10);
        canvas.LineTo(c.at, 90);
    }
    canvas.Flush();
    // Swaps the coordinates for vertical lines, so that one loop serves both directions.
    const auto pixel = [&](int along, int across) {
        return c.horizontal ? page.At(along, across) : page.At(across, along);
    };
    // Stays clear of the end pixels at 10 and 90, where coverage depends on how the ends fall on
    // the grid. ASSERT stops at the first wrong pixel.
    for (int along = 11; along < 90; ++along) {
        for (int across = c.first; across <= c.last; ++across)
            ASSERT_EQ(pixel(along, across), kBlack) << "along " << along << " across " << across;
        ASSERT_EQ(pixel(along, c.first - 1), kWhite) << "along " << along;
        ASSERT_EQ(pixel(along, c.last + 1), kWhite) << "along " << along;
    }
    // Butt caps: nothing beyond the ends.
    EXPECT_EQ(pixel(8, c.at), kWhite);
    EXPECT_EQ(pixel(92, c.at), kWhite);
}

INSTANTIATE_TEST_SUITE_P(Pens, LineGrid,
                         testing::Values(LineCase{"OnePixelRow", 1, true, 10, 10, 10},
                                         LineCase{"ZeroIsOnePixel", 0, true, 10, 10, 10},
                                         LineCase{"NegativeIsOnePixel", -4, false, 33, 33, 33},
                                         LineCase{"OnePixelColumn", 1, false, 47, 47, 47},
                                         LineCase{"ThreePixelRows", 3, true, 20, 19, 21},
                                         LineCase{"ThreePixelColumns", 3, false, 20, 19, 21},
                                         LineCase{"TwoPixelsEndAtTheRow", 2, true, 30, 29, 30},
                                         LineCase{"FivePixelColumns", 5, false, 60, 58, 62}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ColorCase {
    const char* name;
    TColor color;
    Rgb expected;
};

class PenColor : public testing::TestWithParam<ColorCase> {};

// Taking 0x00336699 apart gives blue 0x33, green 0x66 and red 0x99.
TEST_P(PenColor, IsBlueGreenRedFromTheHighByteDown) {
    const ColorCase& c = GetParam();
    ImagePage page(40, 40);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetPenWidth(3);
    canvas.SetPenColor(c.color);
    // The getter returns the value as it was set, including a high byte that plays no part in
    // drawing.
    EXPECT_EQ(canvas.GetPenColor(), c.color);
    canvas.MoveTo(5, 20);
    canvas.LineTo(35, 20);
    canvas.Flush();
    EXPECT_EQ(page.At(20, 20), c.expected);
    // Width 3 at row 20 covers rows 19 to 21, so this row must have the full colour too.
    EXPECT_EQ(page.At(20, 19), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Colors, PenColor,
                         testing::Values(ColorCase{"Red", 0x000000FF, {255, 0, 0}},
                                         ColorCase{"Green", 0x0000FF00, {0, 255, 0}},
                                         ColorCase{"Blue", 0x00FF0000, {0, 0, 255}},
                                         ColorCase{"Mixed", 0x00336699, {0x99, 0x66, 0x33}},
                                         ColorCase{"HighByteIgnored", 0xFF0000FF, {255, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CairoLines, LongPolylineIsContinuousAndOneStroke) {
    constexpr int kPoints = 1000;
    // A sine with a one-pixel zigzag: no three points in line, which Cairo would merge.
    const auto yAt = [](int i) {
        // Heights stay between 20 and 181, inside the 200-pixel image, and x runs from 10 to 1009.
        return 100 + i % 2 + static_cast<int>(std::lround(80 * std::sin(i / 25.0)));
    };
    ImagePage image(1020, 200);
    SvgPage svg;
    // The same drawing goes to both pages: the image can show gaps, and the SVG can show the
    // number of strokes.
    for (cairo_t* cr : {image.cr(), svg.cr()}) {
        CairoCanvas canvas(cr, kDpi);
        canvas.MoveTo(10, yAt(0));
        for (int i = 1; i < kPoints; ++i) canvas.LineTo(10 + i, yAt(i));
        canvas.Flush();
    }
    for (int i = 0; i + 1 < kPoints; ++i) {
        // Each column between two points is darkened somewhere between their two heights.
        const int x = 10 + i;
        bool dark = false;
        // One row of slack on each side allows for where the line falls between the two heights.
        for (int y = std::min(yAt(i), yAt(i + 1)) - 1; y <= std::max(yAt(i), yAt(i + 1)) + 1; ++y)
            dark = dark || IsDark(image.At(x, y));
        ASSERT_TRUE(dark) << "gap at x = " << x;
    }
    const std::string& document = svg.Finish();
    EXPECT_EQ(CountOf(document, kStrokeMark), 1u);
    // One segment for each LineTo. Fewer would mean that points were lost or merged.
    EXPECT_EQ(CountOf(document, " L "), static_cast<std::size_t>(kPoints - 1));
}

TEST(CairoLines, WaitForFlushOrAnotherDrawing) {
    ImagePage page(60, 60);
    CairoCanvas canvas(page.cr(), kDpi);
    // The line stays pending while the pen is set to what it already is; only a real change may
    // stroke it, and then still with the old pen.
    canvas.MoveTo(5, 10);
    canvas.LineTo(55, 10);
    EXPECT_EQ(page.At(30, 10), kWhite) << "stroked at LineTo";
    canvas.SetPenWidth(1);
    canvas.SetPenColor(0x01000000);  // the same colour
    EXPECT_EQ(page.At(30, 10), kWhite) << "stroked though the pen did not change";
    // A different width can't share a stroke with the pending line, so that line has to be drawn
    // first.
    canvas.SetPenWidth(2);
    EXPECT_EQ(page.At(30, 10), kBlack) << "not stroked when the pen changed";

    canvas.MoveTo(5, 30);
    canvas.LineTo(55, 30);
    // The rectangle lies away from the line, so the dark pixel at row 30 can only come from the
    // line itself.
    canvas.Rectangle(40, 40, 50, 50);
    EXPECT_EQ(page.At(30, 30), kBlack) << "not stroked before a rectangle";
}

TEST(CairoLines, PendingLinesAreDroppedWithTheCanvas) {
    // The model may already have ended the page: drawing them then would start another.
    ImagePage page(60, 60);
    {
        CairoCanvas canvas(page.cr(), kDpi);
        canvas.MoveTo(5, 10);
        canvas.LineTo(55, 10);
    }
    cairo_set_source_rgb(page.cr(), 0, 0, 0);
    // If the canvas had left its lines in the context's path, this stroke would draw them now.
    cairo_stroke(page.cr());  // the context's path is empty again
    EXPECT_EQ(page.At(30, 10), kWhite);
    EXPECT_EQ(cairo_status(page.cr()), CAIRO_STATUS_SUCCESS);
}

// ---- One stroke per pen ----

struct StrokeCase {
    const char* name;
    // Draws on a fresh canvas; the test flushes afterwards, so lines left pending at the end still
    // count.
    std::function<void(CairoCanvas&)> draw;
    std::size_t strokes;
};

class Strokes : public testing::TestWithParam<StrokeCase> {};

TEST_P(Strokes, OnePerPenAndDrawingInBetween) {
    SvgPage page;
    {
        // The canvas goes out of scope before Finish closes the document and hands over its text.
        CairoCanvas canvas(page.cr(), kDpi);
        GetParam().draw(canvas);
        canvas.Flush();
    }
    EXPECT_EQ(CountOf(page.Finish(), kStrokeMark), GetParam().strokes);
}

// Doesn't call MoveTo, so a second call carries on from the last point of the first. The heights
// alternate between 50 and 70, which keeps neighbouring segments out of line with each other.
void Zigzag(CairoCanvas& canvas, int from, int to) {
    for (int i = from; i < to; ++i) canvas.LineTo(10 + i, 50 + (i % 2) * 20);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Strokes,
    testing::Values(StrokeCase{"NothingDrawn", [](CairoCanvas& c) { c.MoveTo(1, 1); }, 0},
                    StrokeCase{"ManyLineTos", [](CairoCanvas& c) { Zigzag(c, 0, 500); }, 1},
                    StrokeCase{"MoveTosInBetween",
                               [](CairoCanvas& c) {
                                   // Fifty separate lines with one pen still make a single stroke:
                                   // MoveTo begins a new piece of the path without drawing what
                                   // came before.
                                   for (int i = 0; i < 50; ++i) {
                                       c.MoveTo(10, 10 + 2 * i);
                                       c.LineTo(200, 10 + 2 * i);
                                   }
                               },
                               1},
                    StrokeCase{"SamePenSetAgain",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   c.SetPenWidth(0);  // draws 1 pixel wide, as before
                                   // Black is already the pen's colour, so this is no change
                                   // either.
                                   c.SetPenColor(0);
                                   // Measuring puts nothing on the page, so it must not force the
                                   // pending lines out.
                                   c.TextWidth(kGuo);
                                   Zigzag(c, 10, 20);
                               },
                               1},
                    StrokeCase{"WidthChanges",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   // The first ten points are stroked here with the old width, the
                                   // next ten at Flush.
                                   c.SetPenWidth(3);
                                   Zigzag(c, 10, 20);
                               },
                               2},
                    StrokeCase{"ColorChanges",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   c.SetPenColor(0xFF);
                                   Zigzag(c, 10, 20);
                                   c.SetPenColor(0xFF00);
                                   Zigzag(c, 20, 30);
                               },
                               3},
                    StrokeCase{"TextInBetween",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   // Text must appear above the lines drawn before it, which
                                   // splits them into two strokes.
                                   c.TextOut(0, 0, kGuo);
                                   Zigzag(c, 10, 20);
                               },
                               2},
                    StrokeCase{"RectangleInBetween",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   // The outline is a stroke of its own, between the two zigzags.
                                   c.Rectangle(0, 0, 30, 30);
                                   Zigzag(c, 10, 20);
                               },
                               3},
                    StrokeCase{"PictureInBetween",
                               [](CairoCanvas& c) {
                                   Zigzag(c, 0, 10);
                                   // The picture ends the pending stroke but adds none itself,
                                   // hence two and not three.
                                   c.StretchDraw({0, 0, 10, 10}, TBitmap{1, 1, {0xFF000000}});
                                   Zigzag(c, 10, 20);
                               },
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CairoLines, StrokedBeforeTheTextThatFollows) {
    SvgPage page;
    {
        CairoCanvas canvas(page.cr(), kDpi);
        canvas.MoveTo(0, 40);
        canvas.LineTo(300, 40);
        canvas.TextOut(10, 10, kGuo);
        canvas.Flush();
    }
    const std::string& document = page.Finish();
    const auto stroke = document.find(kStrokeMark);
    // Looks for the use of a glyph, not its definition, because only the use marks where the text
    // is painted.
    const auto glyph = document.find("<use xlink:href=\"#glyph");
    ASSERT_NE(stroke, std::string::npos);
    ASSERT_NE(glyph, std::string::npos);
    // SVG paints in document order, so the earlier position means the line lies below the text.
    EXPECT_LT(stroke, glyph);
}

// ---- Rectangles ----

struct RectangleCase {
    const char* name;
    std::int32_t width;
    int outerFirst;  // the outline covers outerFirst..innerLast from the left/top edge
    int innerLast;
};

class RectangleOutline : public testing::TestWithParam<RectangleCase> {};

// Width 3 gives offsets -1 to 1. The left edge then covers columns 19 to 21; the right edge, whose
// bound 80 is exclusive, is centred on 79 and covers 78 to 80.
TEST_P(RectangleOutline, OnTheGridWithItsInsideKept) {
    const RectangleCase& c = GetParam();
    constexpr Rgb kPaper{230, 230, 230};
    constexpr Rgb kGrid{0, 200, 0};
    constexpr int kLeft = 20, kTop = 20, kRight = 80, kBottom = 60;
    ImagePage page(100, 80, kPaper);
    CairoCanvas canvas(page.cr(), kDpi);
    // 0x00C800 has 200 in the green byte, the kGrid colour. The line is one pixel wide, on row 40.
    canvas.SetPenColor(0x0000C800);  // a grid line in green
    canvas.MoveTo(0, 40);
    canvas.LineTo(100, 40);
    // The change of colour strokes the grid line, so it is on the page before the rectangle.
    canvas.SetPenColor(0);
    canvas.SetPenWidth(c.width);
    canvas.Rectangle(kLeft, kTop, kRight, kBottom);
    canvas.Flush();

    // Left and right edges (right exclusive), top and bottom edges (bottom exclusive).
    const int lo = c.outerFirst, hi = c.innerLast;
    for (int d = lo; d <= hi; ++d) {
        // Vertical edges are read at row 30, clear of the grid line, which could otherwise be
        // mistaken for part of the outline.
        EXPECT_EQ(page.At(kLeft + d, 30), kBlack) << d;
        EXPECT_EQ(page.At(kRight - 1 - d, 30), kBlack) << d;
        EXPECT_EQ(page.At(50, kTop + d), kBlack) << d;
        EXPECT_EQ(page.At(50, kBottom - 1 - d), kBlack) << d;
    }
    // The first pixel beyond the outline on each side must be untouched paper, which rules out a
    // wider or blurred edge.
    EXPECT_EQ(page.At(kLeft + lo - 1, 30), kPaper);
    EXPECT_EQ(page.At(kRight - lo, 30), kPaper);
    EXPECT_EQ(page.At(50, kTop + lo - 1), kPaper);
    EXPECT_EQ(page.At(50, kBottom - lo), kPaper);
    EXPECT_EQ(page.At(kLeft + hi + 1, 30), kPaper);
    // Mitred corners are square.
    EXPECT_EQ(page.At(kLeft + lo, kTop + lo), kBlack);
    EXPECT_EQ(page.At(kRight - 1 - lo, kBottom - 1 - lo), kBlack);
    // Inside: paper and the grid line under it.
    EXPECT_EQ(page.At(50, 30), kPaper);
    // Only an outline is drawn: a filled rectangle would have covered the grid line.
    EXPECT_EQ(page.At(50, 40), kGrid);
}

INSTANTIATE_TEST_SUITE_P(Pens, RectangleOutline,
                         testing::Values(RectangleCase{"OnePixel", 1, 0, 0},
                                         RectangleCase{"ThreePixels", 3, -1, 1},
                                         RectangleCase{"FivePixels", 5, -2, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CairoRectangle, CornersInAnyOrderAndEmptyDrawsNothing) {
    ImagePage forward(60, 60), reversed(60, 60), empty(60, 60), blank(60, 60);
    // These canvases are temporaries that are never flushed, so the test also relies on a
    // rectangle being drawn at once.
    CairoCanvas(forward.cr(), kDpi).Rectangle(10, 15, 50, 45);
    CairoCanvas(reversed.cr(), kDpi).Rectangle(50, 45, 10, 15);
    {
        CairoCanvas canvas(empty.cr(), kDpi);
        // One rectangle without width and one without height; neither may leave even a line.
        canvas.Rectangle(10, 15, 10, 45);
        canvas.Rectangle(10, 15, 50, 15);
    }
    // Shows that something was drawn; otherwise the comparison of bytes below could pass on two
    // blank pages.
    EXPECT_EQ(forward.At(10, 30), kBlack);
    EXPECT_EQ(forward.Bytes(), reversed.Bytes());
    EXPECT_EQ(empty.Bytes(), blank.Bytes());
}

// ---- Pages ----

TEST(CairoCanvasBind, NextPageKeepsPenAndFont) {
    ImagePage first(60, 60), second(60, 60);
    CairoCanvas canvas(first.cr(), kDpi);
    canvas.SetPenWidth(3);
    canvas.SetPenColor(0xFF);
    canvas.SetFontName(kHei);
    canvas.SetFontSize(12);
    // Measured before the change of page and again after it: an equal width shows that the font's
    // name and size were kept.
    const std::int32_t width = canvas.TextWidth(kReport);
    canvas.MoveTo(5, 10);
    canvas.LineTo(55, 10);  // pending: belongs to the first page

    // Strokes the pending line on the first page before turning to the second.
    canvas.Bind(second.cr());
    canvas.MoveTo(5, 30);
    canvas.LineTo(55, 30);
    canvas.Flush();

    EXPECT_EQ(first.At(30, 10), (Rgb{255, 0, 0}));
    EXPECT_EQ(first.At(30, 30), kWhite);
    EXPECT_EQ(second.At(30, 10), kWhite);
    // Rows 29 and 31 are coloured only if the width of 3 came along, and they are red only if the
    // colour did.
    EXPECT_EQ(second.At(30, 29), (Rgb{255, 0, 0}));
    EXPECT_EQ(second.At(30, 31), (Rgb{255, 0, 0}));
    EXPECT_EQ(canvas.Context(), second.cr());
    EXPECT_EQ(canvas.GetFontSize(), 12);
    EXPECT_EQ(canvas.TextWidth(kReport), width);
}

TEST(CairoCanvasBind, KeepsItsOwnReferenceToTheContext) {
    ImagePage page(40, 40);
    // A second context on the page's own surface, so that the test can give up its reference and
    // still read the pixels through the page.
    cairo_t* cr = cairo_create(cairo_get_target(page.cr()));
    CairoCanvas canvas(cr, kDpi);
    // Cairo contexts are reference counted. Without a reference of its own, the canvas would draw
    // through a freed context from here on.
    cairo_destroy(cr);  // the canvas still holds it
    canvas.MoveTo(5, 20);
    canvas.LineTo(35, 20);
    canvas.Flush();
    EXPECT_EQ(page.At(20, 20), kBlack);
}

// ---- Pictures ----

constexpr std::uint32_t kRedPx = 0xFFFF0000, kGreenPx = 0xFF00FF00, kBluePx = 0xFF0000FF,
                        kYellowPx = 0xFFFFFF00;
// What the pixel values above must look like on the page. Bitmap pixels are 0xAARRGGBB, while the
// pen's TColor has blue above red.
constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};
constexpr Rgb kGrey{128, 128, 128};

// Every pixel of [x0, x1) x [y0, y1) is c.
::testing::AssertionResult Filled(const ImagePage& page, int x0, int y0, int x1, int y1, Rgb c) {
    // Stops at the first wrong pixel and names it, which keeps a failure short. An area without
    // width or height passes.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (page.At(x, y) != c)
                return ::testing::AssertionFailure()
                       << "(" << x << "," << y << ") is " << page.At(x, y) << ", not " << c;
    return ::testing::AssertionSuccess();
}

TEST(CairoStretchDraw, FourPixelsFillFourQuadrantsToTheEdges) {
    ImagePage page(140, 150, kGrey);
    CairoCanvas canvas(page.cr(), kDpi);
    // The box is 100 by 100, so each source pixel fills 50 by 50. The quadrants must meet sharply,
    // with no blend of colours between them.
    canvas.StretchDraw({20, 30, 120, 130}, TBitmap{2, 2, {kRedPx, kGreenPx, kBluePx, kYellowPx}});
    canvas.Flush();
    EXPECT_TRUE(Filled(page, 20, 30, 70, 80, kRed));
    EXPECT_TRUE(Filled(page, 70, 30, 120, 80, kGreen));
    EXPECT_TRUE(Filled(page, 20, 80, 70, 130, kBlue));
    EXPECT_TRUE(Filled(page, 70, 80, 120, 130, kYellow));
    // Outside dest: untouched on every side.
    EXPECT_TRUE(Filled(page, 0, 0, 140, 30, kGrey));
    EXPECT_TRUE(Filled(page, 0, 130, 140, 150, kGrey));
    EXPECT_TRUE(Filled(page, 0, 30, 20, 130, kGrey));
    EXPECT_TRUE(Filled(page, 120, 30, 140, 130, kGrey));
}

struct StretchCase {
    const char* name;
    TRect dest;
    TBitmap bitmap;
    // Bounds are half-open, as in Filled. Areas next to the box are listed as grey to catch
    // drawing outside it.
    std::vector<std::pair<TRect, Rgb>> areas;  // each filled with its colour
};

class Stretch : public testing::TestWithParam<StretchCase> {};

TEST_P(Stretch, FillsTheBoxInEachDirection) {
    const StretchCase& c = GetParam();
    ImagePage page(120, 120, kGrey);
    CairoCanvas canvas(page.cr(), kDpi);
    // Needs no Flush before the page is read, as pictures are drawn at once.
    canvas.StretchDraw(c.dest, c.bitmap);
    for (const auto& [area, color] : c.areas)
        EXPECT_TRUE(Filled(page, area.left, area.top, area.right, area.bottom, color));
}

// Case by case: GCC 12 warns, wrongly, of a vector in a braced table of cases.
std::vector<StretchCase> StretchCases() {
    std::vector<StretchCase> cases;
    const auto add = [&cases](const char* name, TRect dest, std::int32_t width, std::int32_t height,
                              std::vector<std::uint32_t> pixels,
                              std::vector<std::pair<TRect, Rgb>> areas) {
        cases.push_back({name, dest, TBitmap{width, height, std::move(pixels)}, std::move(areas)});
    };
    // The box is 90 pixels wide, so each of the three source pixels takes 30.
    add("ThirdsAcross", {10, 10, 100, 40}, 3, 1, {kRedPx, kGreenPx, kBluePx},
        {{{10, 10, 40, 40}, kRed},
         {{40, 10, 70, 40}, kGreen},
         {{70, 10, 100, 40}, kBlue},
         {{10, 40, 100, 60}, kGrey}});
    add("HalvesDown", {5, 0, 15, 100}, 1, 2, {kRedPx, kBluePx},
        {{{5, 0, 15, 50}, kRed}, {{5, 50, 15, 100}, kBlue}, {{15, 0, 30, 100}, kGrey}});
    // Left is greater than right and top greater than bottom, so the picture is mirrored both
    // ways: the last pixel, yellow, comes out at the top left and the first, red, at the bottom
    // right.
    add("ReversedDestMirrors", {100, 100, 0, 0}, 2, 2, {kRedPx, kGreenPx, kBluePx, kYellowPx},
        {{{0, 0, 50, 50}, kYellow}, {{50, 50, 100, 100}, kRed}, {{100, 0, 120, 120}, kGrey}});
    add("TransparentLeavesThePage", {0, 0, 10, 10}, 1, 1, {0x00000000}, {{{0, 0, 10, 10}, kGrey}});
    // A bitmap without width or height draws nothing and is no error, as long as its pixel list is
    // empty too.
    add("ZeroWidthBitmap", {0, 0, 100, 100}, 0, 5, {}, {{{0, 0, 120, 120}, kGrey}});
    add("ZeroHeightBitmap", {0, 0, 100, 100}, 5, 0, {}, {{{0, 0, 120, 120}, kGrey}});
    add("EmptyDest", {30, 30, 30, 90}, 1, 1, {kRedPx}, {{{0, 0, 120, 120}, kGrey}});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Boxes, Stretch, testing::ValuesIn(StretchCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Alpha 0x80 is 128 of 255, about half. Over white, red stays at 255, while green and blue keep
// 255 * (1 - 128/255) = 127; the tolerance of 1 allows for rounding.
TEST(CairoStretchDraw, AlphaIsBlendedOverThePage) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.StretchDraw({0, 0, 10, 10}, TBitmap{1, 1, {0x80FF0000}});
    const Rgb c = page.At(5, 5);
    EXPECT_EQ(c.r, 255);
    EXPECT_NEAR(c.g, 127, 1);
    EXPECT_NEAR(c.b, 127, 1);
}

TEST(CairoStretchDraw, ShrinkingAveragesThinStripes) {
    // One-pixel black and white columns, halved: every pixel becomes a grey, none stays black
    // or white as dropping every other column would leave it.
    TBitmap stripes{200, 200, std::vector<std::uint32_t>(200 * 200)};
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x) stripes.Pixels[y * 200 + x] = x % 2 ? 0xFFFFFFFF : 0xFF000000;
    // Two source columns fall on each page pixel, so the ideal value is about 128. The tolerance
    // of 32 leaves room for the filter but not for plain black or white.
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.StretchDraw({0, 0, 100, 100}, stripes);
    // The step of 3 visits both odd and even columns, and the margin of 10 keeps the edges out of
    // this test.
    for (int y = 10; y < 90; y += 7)
        for (int x = 10; x < 90; x += 3) ASSERT_NEAR(page.At(x, y).g, 128, 32) << x << "," << y;
}

TEST(CairoStretchDraw, ShrinkingKeepsTheEdges) {
    // Averaging reaches over the picture's edge; padding keeps the edge pixels' colour.
    TBitmap red{300, 200, std::vector<std::uint32_t>(300 * 200, kRedPx)};
    ImagePage page(120, 120, kGrey);
    CairoCanvas canvas(page.cr(), kDpi);
    // Three source columns and nearly three source rows fall on each page pixel, so the filter
    // also reaches past the border. Without padding, the outermost pixels would mix with the grey
    // page.
    canvas.StretchDraw({10, 20, 110, 90}, red);
    EXPECT_TRUE(Filled(page, 10, 20, 110, 90, kRed));
    EXPECT_TRUE(Filled(page, 0, 0, 120, 20, kGrey));
    EXPECT_TRUE(Filled(page, 0, 90, 120, 120, kGrey));
    EXPECT_TRUE(Filled(page, 0, 20, 10, 90, kGrey));
    EXPECT_TRUE(Filled(page, 110, 20, 120, 90, kGrey));
}

// The canvas keeps the picture it drew last for the next page; each draw still shows its own
// pixels, however little they differ from the last (alpha included) and whatever the size.
TEST(CairoStretchDraw, EachDrawShowsItsOwnPicture) {
    // Only needed to construct the canvas; each draw below binds a page of its own.
    ImagePage first(1, 1);
    CairoCanvas canvas(first.cr(), kDpi);
    // The order matters, since each entry is meant to be mistaken for the one before it: the same
    // picture again, one pixel changed, the same pixels in another shape, then a change of alpha.
    const std::vector<std::pair<TBitmap, Rgb>> draws = {
        {TBitmap{2, 1, {kRedPx, kRedPx}}, kRed},      {TBitmap{2, 1, {kRedPx, kRedPx}}, kRed},
        {TBitmap{2, 1, {kRedPx, kBluePx}}, kBlue},     // one pixel differs
        {TBitmap{1, 2, {kRedPx, kBluePx}}, kBlue},     // the same pixels, another shape
        {TBitmap{1, 2, {kRedPx, 0x00000000}}, kGrey},  // transparent
        {TBitmap{2, 1, {kRedPx, kRedPx}}, kRed},
    };
    for (std::size_t i = 0; i < draws.size(); ++i) {
        ImagePage page(20, 20, kGrey);
        // One canvas serves all draws. A new one each time would have no earlier picture to
        // confuse with the next.
        canvas.Bind(page.cr());
        canvas.StretchDraw({0, 0, 20, 20}, draws[i].first);
        canvas.Flush();
        // (15, 15) lies in the right half and the lower half, so for both shapes it shows the
        // second source pixel, the one that varies.
        EXPECT_EQ(page.At(15, 15), draws[i].second) << "draw " << i;
    }
}

struct BadPicture {
    const char* name;
    TBitmap bitmap;
};

class BadPictures : public testing::TestWithParam<BadPicture> {};

// The pixel list must hold exactly width times height entries: 2 by 2 with three pixels is
// refused, and so is 1 by 1 with two.
TEST_P(BadPictures, AreRefusedWithAPictureError) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    try {
        canvas.StretchDraw({0, 0, 10, 10}, GetParam().bitmap);
        // Reached only if StretchDraw returns normally. FAIL records the failure and returns, so
        // the handler below doesn't see it.
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_PICTURE);
        EXPECT_NE(std::string(e.what()).find("picture of"), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, BadPictures,
                         testing::Values(BadPicture{"TooFewPixels", {2, 2, {1, 2, 3}}},
                                         BadPicture{"TooManyPixels", {1, 1, {1, 2}}},
                                         BadPicture{"WiderThanCairo", {40000, 1, {}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Errors ----

TEST(CairoCanvasErrors, RefusesWhatItCannotDrawOn) {
    ImagePage page(10, 10);
    // Gives the error code that `make` throws, or 0 if it throws nothing. Other exception types
    // pass through and fail the test.
    const auto code = [](const std::function<void()>& make) {
        try {
            make();
        } catch (const QelError& e) {
            return e.code();
        }
        return 0;
    };
    EXPECT_EQ(code([] { CairoCanvas(nullptr, kDpi); }), QELPRT_E_ARGUMENT);
    EXPECT_EQ(code([&] { CairoCanvas(page.cr(), 0); }), QELPRT_E_ARGUMENT);
    // NaN compares false with everything, so a plain test for values of zero or less would let it
    // through.
    EXPECT_EQ(code([&] { CairoCanvas(page.cr(), std::nan("")); }), QELPRT_E_ARGUMENT);
    EXPECT_EQ(code([&] { CairoCanvas(page.cr(), kDpi, nullptr); }), QELPRT_E_ARGUMENT);
    // The constructor succeeds here; the refusal comes from Bind, which has to check its context
    // as well.
    EXPECT_EQ(code([&] { CairoCanvas(page.cr(), kDpi).Bind(nullptr); }), QELPRT_E_ARGUMENT);
}

TEST(CairoCanvasErrors, FlushReportsAFailedContext) {
    ImagePage page(10, 10);
    CairoCanvas canvas(page.cr(), kDpi);
    // Cairo keeps the first error of a context for good, so it is still there when Flush looks at
    // the status.
    cairo_restore(page.cr());  // without a save: the context fails
    try {
        // Nothing is pending, so the error must be reported even when there is no line to stroke.
        canvas.Flush();
        FAIL() << "no error";
    } catch (const QelError& e) {
        EXPECT_EQ(e.code(), QELPRT_E_INTERNAL);
        // The message has to carry Cairo's own description of the failure, which names the
        // unmatched restore.
        EXPECT_NE(std::string(e.what()).find("restore"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace qelprt::test
