// Writes Windows bitmap files of known content, for the loader's tests.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qelprt::test {

// Builds Windows bitmap files in memory, together with the pixels a correct decoder must return
// for them. WriteBmp takes a palette index per pixel from Pattern and its colour from
// PaletteColour, then encodes the rows as packed indices, RLE codes, plain bytes or masked
// channels. Headers and tables are built after the pixel data, because their size and offset
// fields depend on its length. For masked formats the expected colours pass through the same
// Quantise as the written pixels and then through Widen, so the loss in narrow channels is part of
// the expectation.
enum class Encoding { Rgb, Bitfields, Rle };

// Red, green, blue and alpha masks of a bitfield pixel.
using Masks = std::array<std::uint32_t, 4>;
constexpr Masks kMasks565{0xF800, 0x07E0, 0x001F, 0};
// Also the layout WriteBmp uses for 16-bit pixels whose encoding is Rgb, whatever the format's own
// masks say.
constexpr Masks kMasks555{0x7C00, 0x03E0, 0x001F, 0};
constexpr Masks kMasksArgb{0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000};
// Red sits in the lowest byte, the reverse of plain BGR pixels, so a loader that ignores the masks
// swaps red and blue.
constexpr Masks kMasksBgr{0x000000FF, 0x0000FF00, 0x00FF0000, 0};

// WriteBmp takes the combination as given, so the caller must choose one that exists. Up to 8 bits
// a pixel means a palette, and the bit count must divide 8; Rle goes with 4 or 8 bits. Bitfields
// goes with 16 or 32 bits and needs masks of at most 8 adjacent bits each, because Quantise shifts
// by 8 minus the mask's width.
struct BmpFormat {
    const char* name;
    int bitsPerPixel;
    Encoding encoding;
    int width;
    int height;
    bool topDown = false;
    int headerSize = 40;  // 12 (OS/2 core), 40, 52, 56, 108, 124
    int colors = 0;       // palette entries for up to 8 bits a pixel; 0: all 2^bits
    int gap = 0;          // bytes between the palette and the pixels
    Masks masks{};        // bitfields only
};

struct WrittenBmp {
    std::string bytes;
    std::vector<std::uint32_t> expected;  // 0xAARRGGBB, rows top-down
    // Every shorter prefix lacks pixels; for RLE, the end-of-bitmap code may be cut.
    std::size_t completeSize = 0;
};

namespace bmpdetail {

inline void Put16(std::string& s, std::uint32_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
// Low half first, which makes the whole value little-endian. A negative height arrives as two's
// complement: -10 is written as F6 FF FF FF.
inline void Put32(std::string& s, std::uint32_t v) {
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
inline void PutByte(std::string& s, unsigned v) { s += static_cast<char>(v & 0xFF); }

inline int Bits(std::uint32_t mask) {
    int bits = 0;
    for (; mask != 0; mask >>= 1) bits += mask & 1;
    return bits;
}
// An 8-bit channel cut to a mask's width, and widened back as a decoder does (bit
// replication), both for masks of 1 to 8 bits.
inline unsigned Quantise(unsigned v, std::uint32_t mask) {
    return mask == 0 ? 0 : v >> (8 - Bits(mask));
}
// Repeats the bits until at least 8 are filled, then drops the surplus at the low end. For a 5-bit
// 22, v becomes 22 << 5 | 22 = 726 with 10 bits filled, and 726 >> 2 gives 181. Full scale stays
// full: 31 widens to 255.
inline unsigned Widen(unsigned q, std::uint32_t mask) {
    const int bits = Bits(mask);
    if (bits == 0) return 0;
    unsigned v = 0;
    int filled = 0;
    for (; filled < 8; filled += bits) v = v << bits | q;
    return (v >> (filled - 8)) & 0xFF;
}
// Position of the mask's lowest set bit, 11 for 0xF800. The test for zero comes first because an
// empty mask would never reach a set bit.
inline int Shift(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1) == 0) mask >>= 1, ++shift;
    return shift;
}

// Index of the palette colour at (x, y): runs on the left half, a scatter on the right.
inline unsigned Pattern(int x, int y, int width, unsigned count) {
    // On the left the index changes every five pixels, long enough for RLE runs; on the right
    // neighbours mostly differ, which exercises absolute mode. Adding y shifts the pattern from
    // row to row, so a flipped or skewed picture shows.
    const unsigned v = x < width / 2 ? static_cast<unsigned>(x / 5 + y)
                                     : static_cast<unsigned>(x * 7 + y * 3 + (x * y) % 11);
    return v % count;
}

inline std::uint32_t PaletteColour(unsigned i) {
    static constexpr std::uint32_t kFirst[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                               0x0000FF, 0x123456, 0x8442C6, 0xFEDCBA};
    if (i < 8) return kFirst[i];
    // The product wraps at 32 bits and its upper 24 bits become the colour, so the result is the
    // same on every run.
    return (i * 0x9E3779B1u >> 8) & 0xFFFFFF;
}

// One row of RLE codes: runs of three or more, literal stretches in absolute mode.
inline void EncodeRleRow(std::string& out, const std::vector<unsigned>& row, bool rle8) {
    const std::size_t n = row.size();
    std::size_t i = 0;
    // Length of the run of equal indices starting at `at`, capped at 255 because the count is
    // stored in one byte.
    const auto runAt = [&](std::size_t at) {
        std::size_t r = 1;
        while (at + r < n && row[at + r] == row[at] && r < 255) ++r;
        return r;
    };
    while (i < n) {
        const std::size_t run = runAt(i);
        if (run >= 3) {
            PutByte(out, static_cast<unsigned>(run));
            // In RLE4 the byte holds two pixels that alternate along the run, so a run of one
            // index needs it in both halves.
            PutByte(out, rle8 ? row[i] : row[i] << 4 | row[i]);
            i += run;
            continue;
        }
        // Literals extend until a run worth encoding begins or the count byte is full. The row 7 7
        // 7 7 1 2 3 becomes 04 77 00 03 12 30 in RLE4 and 04 07 00 03 01 02 03 00 in RLE8.
        std::size_t end = i;
        while (end < n && end - i < 255 && runAt(end) < 3) ++end;
        const std::size_t count = end - i;
        // After a zero byte, the values 0, 1 and 2 are the codes for end of line, end of bitmap
        // and delta, so one or two literals can't use absolute mode. They go out as runs of length
        // one instead.
        if (count < 3) {
            for (; i < end; ++i) {
                PutByte(out, 1);
                PutByte(out, rle8 ? row[i] : row[i] << 4);
            }
            continue;
        }
        PutByte(out, 0);
        PutByte(out, static_cast<unsigned>(count));
        std::string data;
        for (std::size_t k = 0; k < count; ++k) {
            if (rle8) {
                PutByte(data, row[i + k]);
            } else if (k % 2 == 0) {
                PutByte(data, row[i + k] << 4);
            } else {
                data.back() = static_cast<char>(data.back() | row[i + k]);
            }
        }
        // Absolute data must end on a 16-bit boundary; the count byte doesn't include this
        // padding.
        if (data.size() % 2 != 0) data += '\0';
        out += data;
        i = end;
    }
}

}  // namespace bmpdetail

// The bitmap file of `format`, with colours from a fixed pattern, and what it should decode to.
inline WrittenBmp WriteBmp(const BmpFormat& f) {
    using namespace bmpdetail;
    const bool paletted = f.bitsPerPixel <= 8;
    const bool core = f.headerSize == 12;
    // Formats without a palette still draw from 256 pattern colours.
    const unsigned count = paletted ? (f.colors != 0 ? f.colors : 1u << f.bitsPerPixel) : 256;
    // 16-bit pixels and 32-bit bitfield ones are masked; 32-bit BI_RGB is plain BGR and a byte.
    const bool masked =
        f.bitsPerPixel == 16 || (f.bitsPerPixel == 32 && f.encoding == Encoding::Bitfields);
    const Masks& m = f.encoding == Encoding::Rgb ? kMasks555 : f.masks;
    // Only headers of 56 bytes and more have a field for the alpha mask; with a shorter one the
    // pixels are expected to be opaque.
    const bool alphaMask = masked && f.headerSize >= 56 && f.masks[3] != 0;

    WrittenBmp out;
    std::vector<std::uint32_t> colour(static_cast<std::size_t>(f.width) * f.height);
    std::vector<unsigned> index(colour.size());
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            const std::size_t at = static_cast<std::size_t>(y) * f.width + x;
            index[at] = Pattern(x, y, f.width, count);
            // Successive indices give alpha 0, 85, 170, 255, 84 and so on. The expected alpha is
            // never quantised, so such a format needs an alpha mask 8 bits wide.
            const std::uint32_t alpha = alphaMask ? (index[at] * 85u) & 0xFF : 0xFF;
            colour[at] = alpha << 24 | PaletteColour(index[at]);
        }
    }

    // Pixel data, bottom row first unless top-down.
    std::string pixels;
    for (int r = 0; r < f.height; ++r) {
        const int y = f.topDown ? r : f.height - 1 - r;
        std::vector<unsigned> row(index.begin() + static_cast<std::ptrdiff_t>(y) * f.width,
                                  index.begin() + static_cast<std::ptrdiff_t>(y + 1) * f.width);
        if (f.encoding == Encoding::Rle) {
            EncodeRleRow(pixels, row, f.bitsPerPixel == 8);
            // End-of-line code between rows; the last row is closed by the end-of-bitmap code
            // instead.
            if (r + 1 < f.height) Put16(pixels, 0x0000);
            continue;
        }
        std::string line;
        unsigned bitBuffer = 0;
        int bitCount = 0;
        for (int x = 0; x < f.width; ++x) {
            const std::uint32_t c = colour[static_cast<std::size_t>(y) * f.width + x];
            const unsigned red = c >> 16 & 0xFF, green = c >> 8 & 0xFF, blue = c & 0xFF;
            if (paletted) {
                // The leftmost pixel ends up in the highest bits of the byte.
                bitBuffer = bitBuffer << f.bitsPerPixel | row[x];
                bitCount += f.bitsPerPixel;
                if (bitCount == 8) PutByte(line, bitBuffer), bitBuffer = 0, bitCount = 0;
            } else if (!masked) {
                PutByte(line, blue), PutByte(line, green), PutByte(line, red);
                if (f.bitsPerPixel == 32) PutByte(line, 0);  // unused: no alpha in BI_RGB
            } else {
                const unsigned channel[4] = {red, green, blue, c >> 24};
                std::uint32_t v = 0;
                for (int k = 0; k < 4; ++k) {
                    if (m[k] != 0) v |= Quantise(channel[k], m[k]) << Shift(m[k]);
                }
                if (f.bitsPerPixel == 16) {
                    Put16(line, v);
                } else {
                    Put32(line, v);
                }
            }
        }
        // A part-filled last byte keeps its pixels at the high end. Five 4-bit pixels take two and
        // a half bytes, so three are written and the row is then padded to four.
        if (bitCount > 0) PutByte(line, bitBuffer << (8 - bitCount));
        while (line.size() % 4 != 0) line += '\0';
        pixels += line;
    }
    // Written low byte first, this gives 00 01, the end-of-bitmap code.
    if (f.encoding == Encoding::Rle) Put16(pixels, 0x0100);

    // What a decoder widens the channels of a 16- or 32-bit bitfield pixel to.
    if (masked) {
        for (std::uint32_t& c : colour) {
            const unsigned channel[3] = {c >> 16 & 0xFF, c >> 8 & 0xFF, c & 0xFF};
            std::uint32_t widened = c & 0xFF000000;
            for (int k = 0; k < 3; ++k) {
                widened |= Widen(Quantise(channel[k], m[k]), m[k]) << (16 - 8 * k);
            }
            c = widened;
        }
    }

    std::string tables;
    if (paletted) {
        for (unsigned i = 0; i < count; ++i) {
            const std::uint32_t c = PaletteColour(i);
            PutByte(tables, c), PutByte(tables, c >> 8), PutByte(tables, c >> 16);
            // Entries are blue, green, red; headers other than the 12-byte one add a fourth,
            // reserved byte.
            if (!core) PutByte(tables, 0);
        }
    }
    const bool masksInHeader = f.headerSize >= 52;
    // A 40-byte header has no room for masks, so the three colour masks follow it as a separate
    // table.
    if (f.encoding == Encoding::Bitfields && !masksInHeader) {
        for (int k = 0; k < 3; ++k) Put32(tables, f.masks[k]);
    }
    // The filler is not zero, so a loader that ignores the header's pixel offset reads visibly
    // wrong data.
    tables += std::string(static_cast<std::size_t>(f.gap), '\x5A');

    std::string info;
    Put32(info, static_cast<std::uint32_t>(f.headerSize));
    const int height = f.topDown ? -f.height : f.height;
    if (core) {
        Put16(info, f.width), Put16(info, height), Put16(info, 1), Put16(info, f.bitsPerPixel);
    } else {
        Put32(info, f.width), Put32(info, static_cast<std::uint32_t>(height));
        Put16(info, 1), Put16(info, f.bitsPerPixel);
        Put32(info, f.encoding == Encoding::Rgb         ? 0
                    : f.encoding == Encoding::Bitfields ? 3
                    : f.bitsPerPixel == 8               ? 1
                                                        : 2);
        Put32(info, static_cast<std::uint32_t>(pixels.size()));
        Put32(info, 2835), Put32(info, 2835);
        // Zero stands for the full palette of 2^bits entries, matching `count` above.
        Put32(info, paletted ? static_cast<std::uint32_t>(f.colors) : 0);
        Put32(info, 0);
        if (masksInHeader) {
            for (int k = 0; k < (f.headerSize >= 56 ? 4 : 3); ++k) Put32(info, f.masks[k]);
        }
        if (f.headerSize >= 108) Put32(info, 0x73524742);  // 'sRGB'
        // The fields written so far fill 40, 52 or 56 bytes exactly; the longer headers get zeros
        // for the rest.
        info.resize(static_cast<std::size_t>(f.headerSize), '\0');
    }

    // The 14 bytes are the file header: the two letters, then three 32-bit fields.
    const std::size_t offset = 14 + info.size() + tables.size();
    std::string& file = out.bytes;
    file = "BM";
    Put32(file, static_cast<std::uint32_t>(offset + pixels.size()));
    Put32(file, 0);
    Put32(file, static_cast<std::uint32_t>(offset));
    file += info + tables + pixels;
    out.expected = std::move(colour);
    out.completeSize = file.size() - (f.encoding == Encoding::Rle ? 2 : 0);
    return out;
}

}  // namespace qelprt::test
