#include "printmodel/CairoPng.h"

#include <png.h>

#include <array>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

// What the libpng callbacks report back. libpng leaves by longjmp, so nothing with a
// destructor may live in the frames it jumps over: the callbacks only fill in this record.
struct PngState {
    std::string* out = nullptr;
    bool outOfMemory = false;
    std::array<char, 160> message{};
};

void OnError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngState*>(png_get_error_ptr(png));
    std::strncpy(state->message.data(), message != nullptr ? message : "unknown error",
                 state->message.size() - 1);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void OnWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* state = static_cast<PngState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->out->append(reinterpret_cast<const char*>(data), length);
    } catch (const std::bad_alloc&) {
        failed = true;
    }
    if (failed) {
        state->outOfMemory = true;
        png_error(png, "out of memory");
    }
}

void OnFlush(png_structp) {}

// One row of a Cairo RGB24 surface (one 32-bit word a pixel, 0x00RRGGBB in native order) as
// RGB bytes, each pixel stored as a word whose fourth byte the next pixel overwrites; out has
// room for one byte more than the row. libpng's filler and byte-order transforms take several
// times as long.
void ToRgb(const unsigned char* row, int width, unsigned char* out) {
    for (int x = 0; x < width; ++x) {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof pixel);
        const std::uint32_t rgb =
            std::endian::native == std::endian::little ? __builtin_bswap32(pixel) >> 8 : pixel << 8;
        std::memcpy(out, &rgb, sizeof rgb);
        out += 3;
    }
}

// rgb: room for one row of RGB bytes, made by the caller, since libpng leaves by longjmp.
bool WriteRows(png_structp png, png_infop info, const unsigned char* data, int width, int height,
               int stride, double dpi, int level, unsigned char* rgb) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_set_compression_level(png, level);
    // Trying every filter per row costs more than it saves on mostly white pages.
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        ToRgb(data + static_cast<std::ptrdiff_t>(y) * stride, width, rgb);
        png_write_row(png, rgb);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string EncodePng(cairo_surface_t* image, double dpi, int level) {
    if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
        throw QelError(QELPRT_E_INTERNAL, "a PNG page needs an RGB24 image surface");
    cairo_surface_flush(image);
    const unsigned char* data = cairo_image_surface_get_data(image);
    const int width = cairo_image_surface_get_width(image);
    const int height = cairo_image_surface_get_height(image);
    const int stride = cairo_image_surface_get_stride(image);
    if (data == nullptr || width <= 0 || height <= 0)
        throw QelError(QELPRT_E_INTERNAL, "a PNG page has no pixels");

    std::string out;
    out.reserve(static_cast<std::size_t>(width) * height / 16);
    std::vector<unsigned char> rgb(static_cast<std::size_t>(width) * 3 + 1);
    PngState state;
    state.out = &out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, OnError, OnWarning);
    if (png == nullptr) throw QelError(QELPRT_E_MEMORY, "libpng cannot start a PNG file");
    png_infop info = png_create_info_struct(png);
    const bool started = info != nullptr;
    bool written = false;
    if (started) {
        png_set_write_fn(png, &state, OnWrite, OnFlush);
        written = WriteRows(png, info, data, width, height, stride, dpi, level, rgb.data());
    }
    png_destroy_write_struct(&png, started ? &info : nullptr);
    if (!started) throw QelError(QELPRT_E_MEMORY, "libpng cannot start a PNG file");
    if (!written) {
        if (state.outOfMemory) throw QelError(QELPRT_E_MEMORY, "out of memory writing a PNG page");
        throw QelError(QELPRT_E_INTERNAL,
                       std::string("libpng cannot write a PNG page: ") + state.message.data());
    }
    return out;
}

}  // namespace qelprt
