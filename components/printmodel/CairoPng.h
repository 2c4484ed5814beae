// PNG files of the raster model's pages: the chunks written here, the rows compressed with a
// fast deflate (PngDeflate.h). Cairo's own writer compresses at zlib's default level and takes
// several times as long for an A4 page.
#pragma once

#include <cairo.h>

#include <string>

namespace qelprt {

// The CAIRO_FORMAT_RGB24 image surface as a PNG file: 8-bit RGB without alpha, every row with
// the "up" filter, the resolution recorded in its pHYs chunk so that viewers show the page at
// its size. Throws QelError (QELPRT_E_MEMORY when memory runs out, else QELPRT_E_INTERNAL).
std::string EncodePng(cairo_surface_t* image, double dpi);

}  // namespace qelprt
