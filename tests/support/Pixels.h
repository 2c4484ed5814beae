// Colours of pixels read back from Cairo image surfaces, for the tests that look at pages.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>
#include <ostream>

namespace qelprt::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << "rgb(" << c.r << "," << c.g << "," << c.b << ")";
}

inline constexpr Rgb kWhite{255, 255, 255};
inline constexpr Rgb kBlack{0, 0, 0};

// The pixel at (x, y) of an RGB24 or ARGB32 image surface the caller has flushed.
inline Rgb PixelAt(cairo_surface_t* surface, int x, int y) {
    const unsigned char* row =
        cairo_image_surface_get_data(surface) +
        static_cast<std::size_t>(y) * cairo_image_surface_get_stride(surface);
    const std::uint32_t pixel = reinterpret_cast<const std::uint32_t*>(row)[x];
    return {static_cast<int>(pixel >> 16 & 0xFF), static_cast<int>(pixel >> 8 & 0xFF),
            static_cast<int>(pixel & 0xFF)};
}

}  // namespace qelprt::test
