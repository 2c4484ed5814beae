#include "printmodel/CairoPng.h"

#include <libdeflate.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1A\n";
constexpr unsigned char kFilterUp = 2;
constexpr std::size_t kIdatBytes = 256 * 1024;  // compressed bytes in one IDAT chunk

void PutBigEndian(std::string& out, std::uint32_t value) {
    const char bytes[] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                          static_cast<char>(value >> 8), static_cast<char>(value)};
    out.append(bytes, sizeof bytes);
}

void PutChunk(std::string& out, const char (&type)[5], std::string_view data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.append(type, 4);
    out.append(data);
    PutBigEndian(out, libdeflate_crc32(0, out.data() + start, out.size() - start));
}

std::string BigEndianBytes(std::initializer_list<std::uint32_t> values) {
    std::string out;
    for (const std::uint32_t v : values) PutBigEndian(out, v);
    return out;
}

// One row of a Cairo RGB24 surface (one 32-bit word a pixel, 0x00RRGGBB in native order) as
// RGB bytes, each pixel stored as a word whose fourth byte the next pixel overwrites; out has
// room for one byte more than the row.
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

// The rows, each its filter byte and its bytes less the bytes above it, written to out from
// its start: (3 * width + 1) * height bytes. out may be data itself: a row is read whole before
// its filtered bytes, which end no later than the next row begins, are written.
void FilterRows(const unsigned char* data, int width, int height, int stride, unsigned char* out) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    std::vector<unsigned char> above(rowBytes + 1, 0), current(rowBytes + 1);
    for (int y = 0; y < height; ++y) {
        ToRgb(data + static_cast<std::ptrdiff_t>(y) * stride, width, current.data());
        out[0] = kFilterUp;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<unsigned char>(current[i] - above[i]);
        above.swap(current);
        out += rowBytes + 1;
    }
}

struct FreeCompressor {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

// The zlib stream of the bytes.
std::string Compressed(const unsigned char* bytes, std::size_t size) {
    const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
        libdeflate_alloc_compressor(kPngDeflateLevel));
    if (!compressor) throw std::bad_alloc();
    // Pages compress to a tenth or less; the bound is for the page that does not.
    for (const std::size_t room :
         {size / 4 + 1024, libdeflate_zlib_compress_bound(compressor.get(), size)}) {
        const auto out = std::make_unique_for_overwrite<char[]>(room);
        const std::size_t n =
            libdeflate_zlib_compress(compressor.get(), bytes, size, out.get(), room);
        if (n != 0) return std::string(out.get(), n);
    }
    throw QelError(QELPRT_E_INTERNAL, "libdeflate cannot compress a PNG page");
}

struct Pixels {
    unsigned char* data;
    int width, height, stride;
};

Pixels PixelsOf(cairo_surface_t* image) {
    if (image == nullptr || cairo_surface_get_type(image) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(image) != CAIRO_FORMAT_RGB24)
        throw QelError(QELPRT_E_INTERNAL, "a PNG page needs an RGB24 image surface");
    cairo_surface_flush(image);
    const Pixels p{cairo_image_surface_get_data(image), cairo_image_surface_get_width(image),
                   cairo_image_surface_get_height(image), cairo_image_surface_get_stride(image)};
    if (p.data == nullptr || p.width <= 0 || p.height <= 0)
        throw QelError(QELPRT_E_INTERNAL, "a PNG page has no pixels");
    return p;
}

std::size_t FilteredSize(const Pixels& p) {
    return (static_cast<std::size_t>(p.width) * 3 + 1) * static_cast<std::size_t>(p.height);
}

std::string PngFile(const std::string& rows, const Pixels& p, double dpi) {
    std::string out;
    out.reserve(rows.size() + rows.size() / kIdatBytes * 12 + 128);
    out.append(kSignature);
    // 8 bits a sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    std::string header =
        BigEndianBytes({static_cast<std::uint32_t>(p.width), static_cast<std::uint32_t>(p.height)});
    header.append("\x08\x02\x00\x00\x00", 5);
    PutChunk(out, "IHDR", header);
    const auto perMetre = static_cast<std::uint32_t>(std::lround(dpi / 0.0254));
    std::string physical = BigEndianBytes({perMetre, perMetre});
    physical.push_back('\x01');  // the unit is the metre
    PutChunk(out, "pHYs", physical);
    for (std::size_t at = 0; at < rows.size(); at += kIdatBytes)
        PutChunk(out, "IDAT", std::string_view(rows).substr(at, kIdatBytes));
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace

std::string EncodePng(cairo_surface_t* image, double dpi) {
    const Pixels p = PixelsOf(image);
    try {
        const auto rows = std::make_unique_for_overwrite<unsigned char[]>(FilteredSize(p));
        FilterRows(p.data, p.width, p.height, p.stride, rows.get());
        return PngFile(Compressed(rows.get(), FilteredSize(p)), p, dpi);
    } catch (const std::bad_alloc&) {
        throw QelError(QELPRT_E_MEMORY, "out of memory writing a PNG page");
    }
}

std::string EncodeAndSpendPng(cairo_surface_t* image, double dpi) {
    const Pixels p = PixelsOf(image);
    try {
        FilterRows(p.data, p.width, p.height, p.stride, p.data);
        cairo_surface_mark_dirty(image);
        return PngFile(Compressed(p.data, FilteredSize(p)), p, dpi);
    } catch (const std::bad_alloc&) {
        throw QelError(QELPRT_E_MEMORY, "out of memory writing a PNG page");
    }
}

}  // namespace qelprt
