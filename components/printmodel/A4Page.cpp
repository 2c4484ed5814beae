/*
 * Works out an A4 page's size in millimetres and whole pixels for a resolution, and turns that
 * frame into the scale reported to callers.
 */
#include "printmodel/A4Page.h"

#include "printmodel/PageMetrics.h"

namespace qelprt {

PageFrame A4Frame(bool landscape, double dpi) {
    const double pixelsPerMm = dpi / kMmPerInch;
    PageFrame frame;
    frame.widthMm = landscape ? kA4LongSideMm : kA4ShortSideMm;
    frame.heightMm = landscape ? kA4ShortSideMm : kA4LongSideMm;
    // At 300 dpi, 210 mm come to 2480.3 and 297 mm to 3507.9, so portrait is 2480 by 3508 pixels.
    frame.widthPx = static_cast<int>(RoundHalfToEven(ProductAsDouble(frame.widthMm, pixelsPerMm)));
    frame.heightPx =
        static_cast<int>(RoundHalfToEven(ProductAsDouble(frame.heightMm, pixelsPerMm)));
    frame.dpi = dpi;
    return frame;
}

TPrintScale ScaleOf(const PageFrame& frame) {
    TPrintScale scale;
    scale.DpiX = frame.dpi;
    scale.DpiY = frame.dpi;
    scale.PageWidthMm = frame.widthMm;
    scale.PageHeightMm = frame.heightMm;
    scale.PageWidthPx = frame.widthPx;
    scale.PageHeightPx = frame.heightPx;
    // Taken from the resolution, not from the rounded page size: 300 dpi gives 11.811, while 2480
    // / 210 would give 11.810.
    scale.PixelsPerMmX = frame.dpi / kMmPerInch;
    scale.PixelsPerMmY = frame.dpi / kMmPerInch;
    return scale;
}

}  // namespace qelprt
