// Pages for the canvas tests: an image surface read back pixel by pixel, and an SVG document
// kept in memory, whose elements show how the canvas stroked.
#pragma once

#include <cairo-svg.h>
#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "canvas/CairoCanvas.h"
#include "canvas/CairoHandles.h"
#include "support/Pixels.h"
#include "support/TextLines.h"

namespace qelprt::test {

inline constexpr double kDpi = 300;

// GBK bytes of the texts the tests use.
inline constexpr std::string_view kHei = "\xBA\xDA\xCC\xE5";   // 黑体
inline constexpr std::string_view kSong = "\xCB\xCE\xCC\xE5";  // 宋体
inline constexpr std::string_view kGuo = "\xB9\xFA";           // 国
inline constexpr std::string_view kReport =
    "\xD0\xC4\xB5\xE7\xCD\xBC\xB1\xA8\xB8\xE6";                                 // 心电图报告
inline constexpr std::string_view kSinus = "\xF1\xBC\xD0\xD4\xD0\xC4\xC2\xC9";  // 窦性心律

// An opaque image page, one unit a device pixel, filled with background.
class ImagePage {
public:
    ImagePage(int width, int height, Rgb background = kWhite)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr_(cairo_create(surface_.get())) {
        cairo_set_source_rgb(cr_.get(), background.r / 255.0, background.g / 255.0,
                             background.b / 255.0);
        cairo_paint(cr_.get());
    }

    cairo_t* cr() const { return cr_.get(); }
    int width() const { return cairo_image_surface_get_width(surface_.get()); }
    int height() const { return cairo_image_surface_get_height(surface_.get()); }

    Rgb At(int x, int y) const {
        cairo_surface_flush(surface_.get());
        return PixelAt(surface_.get(), x, y);
    }

    // The raw rows, to compare whole pages.
    std::string Bytes() const {
        cairo_surface_flush(surface_.get());
        const auto* data =
            reinterpret_cast<const char*>(cairo_image_surface_get_data(surface_.get()));
        return std::string(data, static_cast<std::size_t>(height()) *
                                     cairo_image_surface_get_stride(surface_.get()));
    }

private:
    cairo::SurfaceHandle surface_;
    cairo::ContextHandle cr_;
};

// An SVG page in points, scaled to device pixels as a print model does.
class SvgPage {
public:
    SvgPage()
        : surface_(cairo_svg_surface_create_for_stream(Append, &text_, 400, 400)),
          cr_(cairo_create(surface_.get())) {
        cairo_scale(cr_.get(), 72.0 / kDpi, 72.0 / kDpi);
    }

    cairo_t* cr() const { return cr_.get(); }

    // Ends the document and returns it.
    const std::string& Finish() {
        cr_.reset();
        cairo_surface_finish(surface_.get());
        return text_;
    }

private:
    static cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
    }

    std::string text_;
    cairo::SurfaceHandle surface_;
    cairo::ContextHandle cr_;
};

// Each stroke Cairo's SVG surface writes is one <path> with "fill:none".
inline constexpr std::string_view kStrokeMark = "fill:none;stroke-width";

}  // namespace qelprt::test
