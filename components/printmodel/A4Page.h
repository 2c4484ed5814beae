// The A4 page the document models draw on: its size in millimetres and device pixels, and the
// print scale they report for it.
#pragma once

#include "host/TPrintModel.h"
#include "printmodel/CairoPages.h"

namespace qelprt {

// A4 in portrait or landscape at `dpi`, the pixels rounded once, halves to even.
PageFrame A4Frame(bool landscape, double dpi);

// What GetScale reports for such a page.
TPrintScale ScaleOf(const PageFrame& frame);

}  // namespace qelprt
