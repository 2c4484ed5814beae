// Copying a loaded picture into a box of the page.
#pragma once

#include <cstdint>

#include "host/TCanvas.h"

namespace qelprt {

// The whole bitmap stretched into (left, top, left + width, top + height); nothing without a
// bitmap or a canvas.
void DrawPicture(const TBitmap* bitmap, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, TCanvas* canvas);

}  // namespace qelprt
