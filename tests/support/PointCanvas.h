// A canvas double that keeps the pen's path as points: MoveTo starts a new polyline.
#pragma once

#include <utility>
#include <vector>

#include "support/RecordingModel.h"

namespace qelprt::test {

using Point = std::pair<std::int32_t, std::int32_t>;

// Keeps what is drawn in public fields that a test reads afterwards, while text and rectangles
// fall through to NullCanvas and leave no trace.
class PointCanvas : public NullCanvas {
public:
    void MoveTo(std::int32_t x, std::int32_t y) override { lines.push_back({{x, y}}); }
    // Extends the newest polyline, so a MoveTo must come first: MoveTo(0, 0), LineTo(5, 0),
    // MoveTo(9, 9) leaves two polylines, the second with one point.
    void LineTo(std::int32_t x, std::int32_t y) override { lines.back().push_back({x, y}); }
    std::int32_t GetPenWidth() const override { return penWidth; }
    // Counts every call, even one that sets the width already in force.
    void SetPenWidth(std::int32_t w) override { penWidth = w, ++penChanges; }
    TColor GetPenColor() const override { return penColor; }
    void SetPenColor(TColor c) override { penColor = c, ++penChanges; }
    void StretchDraw(const TRect& dest, const TBitmap& bitmap) override {
        stretched.push_back({dest, bitmap.Width});
    }

    std::vector<std::vector<Point>> lines;
    std::vector<std::pair<TRect, std::int32_t>> stretched;
    std::int32_t penWidth = 1;
    TColor penColor = 0;
    int penChanges = 0;
};

}  // namespace qelprt::test
