/*
 * Turns a left, top, width and height box into corner coordinates and stretches the bitmap over
 * it.
 */
#include "draw/Picture.h"

namespace qelprt {

void DrawPicture(const TBitmap* bitmap, std::int32_t left, std::int32_t top, std::int32_t width,
                 std::int32_t height, TCanvas* canvas) {
    if (bitmap == nullptr || canvas == nullptr) return;
    canvas->StretchDraw(TRect{left, top, left + width, top + height}, *bitmap);
}

}  // namespace qelprt
