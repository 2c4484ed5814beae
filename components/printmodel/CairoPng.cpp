#include "printmodel/CairoPng.h"

#include <zlib.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "printmodel/PngDeflate.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1A\n";
constexpr unsigned char kFilterUp = 2;
constexpr int kStripRows = 32;                  // rows filtered before they are compressed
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
    const auto* typed = reinterpret_cast<const Bytef*>(out.data() + start);
    PutBigEndian(
        out, static_cast<std::uint32_t>(crc32(0, typed, static_cast<uInt>(out.size() - start))));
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

// The rows, each its filter byte and its bytes less the bytes above it, compressed.
std::string CompressedRows(const unsigned char* data, int width, int height, int stride) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    ZlibStream stream((rowBytes + 1) * static_cast<std::size_t>(height));
    std::vector<unsigned char> above(rowBytes + 1, 0), current(rowBytes + 1);
    std::vector<unsigned char> strip((rowBytes + 1) * kStripRows);
    int inStrip = 0;
    for (int y = 0; y < height; ++y) {
        ToRgb(data + static_cast<std::ptrdiff_t>(y) * stride, width, current.data());
        unsigned char* out = strip.data() + (rowBytes + 1) * static_cast<std::size_t>(inStrip);
        out[0] = kFilterUp;
        for (std::size_t i = 0; i < rowBytes; ++i)
            out[i + 1] = static_cast<unsigned char>(current[i] - above[i]);
        above.swap(current);
        if (++inStrip == kStripRows || y + 1 == height) {
            stream.Add(strip.data(), (rowBytes + 1) * static_cast<std::size_t>(inStrip));
            inStrip = 0;
        }
    }
    return stream.Finish();
}

}  // namespace

std::string EncodePng(cairo_surface_t* image, double dpi) {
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

    try {
        const std::string rows = CompressedRows(data, width, height, stride);
        std::string out;
        out.reserve(rows.size() + rows.size() / kIdatBytes * 12 + 128);
        out.append(kSignature);
        // 8 bits a sample, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
        std::string header =
            BigEndianBytes({static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)});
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
    } catch (const std::bad_alloc&) {
        throw QelError(QELPRT_E_MEMORY, "out of memory writing a PNG page");
    }
}

}  // namespace qelprt
