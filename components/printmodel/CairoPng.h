// PNG files of the raster model's pages: the chunks written here, the rows compressed with
// libdeflate. zlib at level 2 through libpng took about 50 ms for a 300 dpi page and Cairo's own
// writer several times as long; libdeflate takes 40, and smaller files.
#pragma once

#include <cairo.h>

#include <string>

namespace qelprt {

// libdeflate's level: 3 makes files a twentieth smaller than 2 in the same time (1 is slower
// than both in libdeflate 1.14).
inline constexpr int kPngDeflateLevel = 3;

// The CAIRO_FORMAT_RGB24 image surface as a PNG file: 8-bit RGB without alpha, every row with
// the "up" filter, the resolution recorded in its pHYs chunk so that viewers show the page at
// its size. Throws QelError (QELPRT_E_MEMORY when memory runs out, else QELPRT_E_INTERNAL).
std::string EncodePng(cairo_surface_t* image, double dpi);

// The same file, the rows filtered in the surface's own memory, which is left meaningless: a
// page's worth of memory less for a page that is done with.
std::string EncodeAndSpendPng(cairo_surface_t* image, double dpi);

}  // namespace qelprt
