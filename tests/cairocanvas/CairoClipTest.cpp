// The canvas's clip: what it draws while a clip is set stops at the clip's edges, lines drawn
// before it are stroked whole, and after NoClip the whole page is drawn on again.
#include <gtest/gtest.h>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"

namespace qelprt::test {
namespace {

// Dark pixels in row y from x0 up to, not including, x1.
int DarkInRow(const ImagePage& page, int y, int x0, int x1) {
    int dark = 0;
    for (int x = x0; x < x1; ++x) dark += page.At(x, y) == kBlack ? 1 : 0;
    return dark;
}

int DarkInColumn(const ImagePage& page, int x, int y0, int y1) {
    int dark = 0;
    for (int y = y0; y < y1; ++y) dark += page.At(x, y) == kBlack ? 1 : 0;
    return dark;
}

TEST(CairoClip, CutsLinesAtItsEdgesRightAndBottomExclusive) {
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.ClipRect({20, 30, 60, 70});
    canvas.MoveTo(0, 50);
    canvas.LineTo(99, 50);
    canvas.MoveTo(40, 0);
    canvas.LineTo(40, 99);
    canvas.Flush();
    EXPECT_EQ(DarkInRow(page, 50, 20, 60), 40);
    EXPECT_EQ(DarkInRow(page, 50, 0, 20), 0);
    EXPECT_EQ(DarkInRow(page, 50, 60, 100), 0);
    EXPECT_EQ(DarkInColumn(page, 40, 30, 70), 40);
    EXPECT_EQ(DarkInColumn(page, 40, 0, 30), 0);
    EXPECT_EQ(DarkInColumn(page, 40, 70, 100), 0);
}

TEST(CairoClip, LinesBeforeItAndAfterNoClipAreDrawnWhole) {
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.MoveTo(0, 10);
    canvas.LineTo(100, 10);  // pending when the clip comes
    canvas.ClipRect({20, 30, 60, 70});
    canvas.MoveTo(0, 40);
    canvas.LineTo(100, 40);
    canvas.NoClip();
    canvas.MoveTo(0, 80);
    canvas.LineTo(100, 80);
    canvas.Flush();
    EXPECT_GE(DarkInRow(page, 10, 0, 100), 99);
    EXPECT_EQ(DarkInRow(page, 40, 0, 100), 40);
    EXPECT_EQ(DarkInRow(page, 80, 0, 100), DarkInRow(page, 10, 0, 100));
}

TEST(CairoClip, CutsRectanglesAndPicturesToo) {
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.ClipRect({0, 0, 50, 100});
    canvas.Rectangle(10, 10, 90, 90);
    canvas.StretchDraw({10, 95, 90, 100}, TBitmap{1, 1, {0xFF000000}});
    canvas.Flush();
    EXPECT_EQ(DarkInRow(page, 10, 0, 100), 40);  // the top edge, from 10 to the clip at 50
    EXPECT_EQ(DarkInColumn(page, 89, 0, 100), 0);
    EXPECT_EQ(DarkInRow(page, 97, 0, 100), 40);
}

}  // namespace
}  // namespace qelprt::test
