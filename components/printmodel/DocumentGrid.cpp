#include "printmodel/DocumentGrid.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "canvas/CairoCanvas.h"
#include "printmodel/A4DocumentModel.h"
#include "printmodel/PageMetrics.h"

namespace qelprt {
namespace {

constexpr std::int64_t kMajorEvery = 5;  // minor lines from one major line to the next

// The grid lines of one direction that lie on the page: from + k mm for k = first..last.
struct LineRange {
    std::int64_t first = 0;
    std::int64_t last = -1;
};

LineRange LinesOnPage(double from, double to, double pageMm) {
    constexpr double kSlack = 1e-9;  // a box of whole millimetres keeps its last line
    const double first = std::max(0.0, std::ceil(-from - kSlack));
    const double last =
        std::min(std::floor(to - from + kSlack), std::floor(pageMm - from + kSlack));
    if (last < first) return {};
    return {static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)};
}

}  // namespace

GridDrawing LayOutGrid(double left, double top, double right, double bottom, double pageWidthMm,
                       double pageHeightMm, double pixelsPerMm) {
    const auto toPixels = [pixelsPerMm](double mm) {
        return MmToWholePixels("DrawGrid", mm, pixelsPerMm);
    };
    const auto lineWidth = [pixelsPerMm](double mm) {
        return std::max<std::int32_t>(1, MmToWholePixels("line width", mm, pixelsPerMm));
    };
    for (const double mm : {left, top, right, bottom}) toPixels(mm);
    double l = left, t = top, r = right, b = bottom;
    if (r < l) std::swap(l, r);
    if (b < t) std::swap(t, b);
    const LineRange columns = LinesOnPage(l, r, pageWidthMm);
    const LineRange rows = LinesOnPage(t, b, pageHeightMm);

    const std::int32_t minorWidth = lineWidth(kGridMinorLineMm);
    const std::int32_t majorWidth = std::max(minorWidth, lineWidth(kGridMajorLineMm));
    // Lines run over the box's edges by the outer lines' half width, so corners are closed.
    const std::int32_t before = majorWidth / 2;
    const std::int32_t after = majorWidth - before;
    GridDrawing grid;
    grid.x0 = toPixels(l) - before;
    grid.x1 = toPixels(r) + after;
    grid.y0 = toPixels(t) - before;
    grid.y1 = toPixels(b) + after;

    // One path for each family of lines: minor first, major over them.
    for (const bool major : {false, true}) {
        GridLines& lines = grid.families[major ? 1 : 0];
        lines.width = major ? majorWidth : minorWidth;
        lines.color = major ? kGridMajorColor : kGridMinorColor;
        const double offset = PenCentreOffset(lines.width);
        for (std::int64_t k = columns.first; k <= columns.last; ++k)
            if ((k % kMajorEvery == 0) == major)
                lines.columns.push_back(toPixels(l + static_cast<double>(k)) + offset);
        for (std::int64_t k = rows.first; k <= rows.last; ++k)
            if ((k % kMajorEvery == 0) == major)
                lines.rows.push_back(toPixels(t + static_cast<double>(k)) + offset);
    }
    return grid;
}

}  // namespace qelprt
