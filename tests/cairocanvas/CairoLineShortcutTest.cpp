// The canvas leaves out the segments Cairo's path would drop anyway (no length, or going on in
// the direction of a horizontal or vertical run). What it draws must be, byte for byte, what
// one cairo_line_to a LineTo draws: polylines that stand still, double back and run straight,
// at each pen width, on a page in device pixels and on one scaled as the vector pages are.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"

namespace qelprt::test {
namespace {

struct Point {
    std::int32_t x, y;
};

// A walk of mostly small steps: standing still, along an axis, backwards, diagonal; now and
// then a new start.
std::vector<std::vector<Point>> Walks(std::uint32_t seed, int size) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> kind(0, 9), step(-3, 3), start(0, size - 1);
    std::vector<std::vector<Point>> walks(1, {{start(random), start(random)}});
    for (int i = 0; i < 3000; ++i) {
        Point p = walks.back().back();
        switch (kind(random)) {
            case 0:
                break;  // no length
            case 1:
            case 2:
            case 3:
                p.x += step(random);  // horizontal, often the same way as before
                break;
            case 4:
            case 5:
                p.y += step(random);
                break;
            case 6:
                walks.push_back({{start(random), start(random)}});
                continue;
            default:
                p.x += step(random), p.y += step(random);
        }
        p.x = std::clamp(p.x, 0, size - 1);
        p.y = std::clamp(p.y, 0, size - 1);
        walks.back().push_back(p);
    }
    return walks;
}

// The same lines, each LineTo its own cairo_line_to, stroked as the canvas strokes.
void DrawPlainly(cairo_t* cr, const std::vector<std::vector<Point>>& walks, int width) {
    const double o = width % 2 == 1 ? 0.5 : 0.0;
    cairo_new_path(cr);
    for (const auto& walk : walks) {
        if (walk.size() < 2) continue;
        cairo_move_to(cr, walk[0].x + o, walk[0].y + o);
        for (std::size_t i = 1; i < walk.size(); ++i)
            cairo_line_to(cr, walk[i].x + o, walk[i].y + o);
    }
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_stroke(cr);
}

void DrawOnCanvas(cairo_t* cr, const std::vector<std::vector<Point>>& walks, int width) {
    CairoCanvas canvas(cr, kDpi);
    canvas.SetPenWidth(width);
    for (const auto& walk : walks) {
        if (walk.size() < 2) continue;
        canvas.MoveTo(walk[0].x, walk[0].y);
        for (std::size_t i = 1; i < walk.size(); ++i) canvas.LineTo(walk[i].x, walk[i].y);
    }
    canvas.Flush();
}

TEST(CairoLineShortcuts, DrawWhatEveryLineToDraws) {
    constexpr int kSize = 160;
    for (double scale : {1.0, 72.0 / kDpi * 4}) {
        for (int width : {1, 2, 3, 4}) {
            for (std::uint32_t seed = 1; seed <= 6; ++seed) {
                const auto walks = Walks(seed, kSize);
                const int pixels = static_cast<int>(kSize * scale);
                ImagePage plain(pixels, pixels), canvas(pixels, pixels);
                cairo_scale(plain.cr(), scale, scale);
                cairo_scale(canvas.cr(), scale, scale);
                DrawPlainly(plain.cr(), walks, width);
                DrawOnCanvas(canvas.cr(), walks, width);
                ASSERT_EQ(plain.Bytes(), canvas.Bytes())
                    << "scale " << scale << ", width " << width << ", seed " << seed;
            }
        }
    }
}

}  // namespace
}  // namespace qelprt::test
