// PNG files of the raster model's pages, written with libpng at a fast zlib level: Cairo's own
// writer compresses at the default level and takes several times as long for an A4 page.
#pragma once

#include <cairo.h>

#include <string>

namespace qelprt {

// zlib level 1..9; 2 keeps a grid page within a few hundred kilobytes at a fraction of the
// cost of level 6.
inline constexpr int kPngCompressionLevel = 2;

// The CAIRO_FORMAT_RGB24 image surface as a PNG file: 8-bit RGB without alpha, the resolution
// recorded in its pHYs chunk so that viewers show the page at its size. Throws QelError
// (QELPRT_E_MEMORY when memory runs out, else QELPRT_E_INTERNAL) naming libpng's complaint.
std::string EncodePng(cairo_surface_t* image, double dpi, int level = kPngCompressionLevel);

}  // namespace qelprt
