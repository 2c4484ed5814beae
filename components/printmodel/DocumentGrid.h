// The ECG paper of the document models' DrawGrid, in device pixels: where each family of lines
// lies on the page, whatever draws it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/TCanvas.h"

namespace qelprt {

// One family of grid lines (minor or major), in device pixels, pen offset included.
struct GridLines {
    std::int32_t width = 1;
    TColor color = 0;
    std::vector<double> columns;
    std::vector<double> rows;
};

// The minor lines, then the major ones, each running from x0 to x1 (rows) or y0 to y1 (columns).
struct GridDrawing {
    std::array<GridLines, 2> families;
    double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

// The grid in the box (mm, corners in any order) on a page of pageWidthMm x pageHeightMm at
// pixelsPerMm. Throws as MmToWholePixels does, naming DrawGrid.
GridDrawing LayOutGrid(double left, double top, double right, double bottom, double pageWidthMm,
                       double pageHeightMm, double pixelsPerMm);

}  // namespace qelprt
