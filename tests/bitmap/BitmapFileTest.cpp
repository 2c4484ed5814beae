/*
 * Checks LoadBitmapFile from the outside: bytes go into a file in a temporary directory, the file
 * is loaded, and the pixels or the error code and message are compared. Most bitmaps come from
 * WriteBmp, which also gives the expected pixels, and tests then cut, patch or damage the bytes.
 * Load turns a thrown QelError into an Outcome, so success and refusal are checked the same way.
 * Three parameterised suites cover formats, header fields and raw contents; single tests cover RLE
 * streams, paths, file kinds and threads.
 */
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bitmap/BmpWriter.h"
#include "host/BitmapFile.h"
#include "qelprt/error.hpp"
#include "support/TempDir.h"

namespace qelprt {
namespace test {
// Names the case in failure messages instead of dumping its bytes.
void PrintTo(const BmpFormat& format, std::ostream* os) { *os << format.name; }
}  // namespace test

namespace {

using test::BmpFormat;
using test::Encoding;
using test::TempDir;
using test::WriteBmp;
using test::WrittenBmp;

struct Outcome {
    int code = 0;  // 0: loaded
    std::string message;
    TBitmap bitmap;
};

// Catches QelError only. An exception of another type goes through to googletest and fails the
// test, so the loader is also held to its own error type.
Outcome Load(const std::string& path) {
    Outcome outcome;
    try {
        // When the loader throws, the assignment does not happen and the bitmap stays as
        // constructed; tests therefore look at the code before the pixels.
        outcome.bitmap = LoadBitmapFile(path);
    } catch (const QelError& e) {
        outcome.code = e.code();
        outcome.message = e.what();
    }
    return outcome;
}

// The path is the one the loader is expected to show, which can differ from the one passed in: a
// GBK name appears in UTF-8, a NUL byte as \0.
std::string Message(const std::string& shownPath, const std::string& reason) {
    return "cannot load the picture " + shownPath + ": " + reason;
}

std::string Hex(std::uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

// Channels of the 16-bit formats may be widened with another rounding.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance) {
    // Goes byte by byte, alpha included, because a difference of the whole numbers would mean
    // nothing: 0xFF101010 and 0xFF111010 are 0x10000 apart but differ by 1 in a single channel.
    for (int shift = 0; shift < 32; shift += 8) {
        const int ca = static_cast<int>(a >> shift & 0xFF),
                  cb = static_cast<int>(b >> shift & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

void ExpectPixels(const TBitmap& bitmap, const BmpFormat& format, const WrittenBmp& written) {
    // A failed ASSERT returns from this helper only; the calling test goes on. The size check
    // protects the indexing below, which runs over the expected pixels.
    ASSERT_EQ(bitmap.Width, format.width);
    ASSERT_EQ(bitmap.Height, format.height);
    ASSERT_EQ(bitmap.Pixels.size(), written.expected.size());
    // Five bits can become eight in two usual ways: 3 gives 24 when its bits are shifted and
    // repeated, but 25 when 3 * 255 / 31 is rounded. One step is allowed for that; the other
    // depths must match exactly.
    const int tolerance = format.bitsPerPixel == 16 ? 1 : 0;
    int wrong = 0;
    // Stops after five wrong pixels, so that a shifted image does not flood the log. Pixels are
    // stored row by row from the top, hence x = i % width and y = i / width.
    for (std::size_t i = 0; i < written.expected.size() && wrong < 5; ++i) {
        if (!Near(bitmap.Pixels[i], written.expected[i], tolerance)) {
            ++wrong;
            ADD_FAILURE() << "pixel (" << i % format.width << ", " << i / format.width
                          << "): " << Hex(bitmap.Pixels[i]) << " instead of "
                          << Hex(written.expected[i]);
        }
    }
}

// Formats with their sizes: the whole image must come out as written.
const BmpFormat kFormats[] = {
    {"Pal1", 1, Encoding::Rgb, 13, 7},
    {"Pal1TopDown", 1, Encoding::Rgb, 33, 4, true},
    {"Pal4", 4, Encoding::Rgb, 9, 5},
    {"Pal4FiveColours", 4, Encoding::Rgb, 7, 3, false, 40, 5},
    {"Pal4TwoColoursGap", 4, Encoding::Rgb, 5, 4, false, 40, 2, 64},
    {"Pal8", 8, Encoding::Rgb, 100, 100},
    {"Pal8TwentyColours", 8, Encoding::Rgb, 21, 6, false, 40, 20},
    {"Pal8TopDown", 8, Encoding::Rgb, 10, 10, true},
    {"Pal8Gap", 8, Encoding::Rgb, 5, 4, false, 40, 0, 64},
    {"Pal8InfoV5", 8, Encoding::Rgb, 8, 3, false, 124},
    {"Pal8Core", 8, Encoding::Rgb, 6, 4, false, 12},
    {"Rgb555", 16, Encoding::Rgb, 7, 3},
    {"Bitfields565", 16, Encoding::Bitfields, 48, 36, false, 40, 0, 0, test::kMasks565},
    {"Bitfields565TopDown", 16, Encoding::Bitfields, 5, 3, true, 40, 0, 0, test::kMasks565},
    {"Bitfields555", 16, Encoding::Bitfields, 6, 2, false, 40, 0, 0, test::kMasks555},
    {"Bitfields565InfoV2", 16, Encoding::Bitfields, 3, 5, false, 52, 0, 0, test::kMasks565},
    {"Rgb24", 24, Encoding::Rgb, 48, 36},
    {"Rgb24Odd", 24, Encoding::Rgb, 5, 3},
    {"Rgb24TopDown", 24, Encoding::Rgb, 7, 4, true},
    {"Rgb24Gap", 24, Encoding::Rgb, 3, 2, false, 40, 0, 100},
    {"Rgb24Core", 24, Encoding::Rgb, 5, 2, false, 12},
    {"Rgb32", 32, Encoding::Rgb, 11, 6},
    {"Bitfields32Bgr", 32, Encoding::Bitfields, 6, 5, false, 40, 0, 0, test::kMasksBgr},
    {"Bitfields32AlphaV3", 32, Encoding::Bitfields, 3, 5, false, 56, 0, 0, test::kMasksArgb},
    {"Bitfields32AlphaV4TopDown", 32, Encoding::Bitfields, 4, 4, true, 108, 0, 0, test::kMasksArgb},
    {"Bitfields32AlphaV5", 32, Encoding::Bitfields, 9, 4, false, 124, 0, 0, test::kMasksArgb},
    {"Rle8", 8, Encoding::Rle, 100, 100},
    {"Rle8Odd", 8, Encoding::Rle, 37, 9},
    {"Rle8ThreeColours", 8, Encoding::Rle, 30, 4, false, 40, 3},
    {"Rle4", 4, Encoding::Rle, 48, 36},
    {"Rle4Odd", 4, Encoding::Rle, 13, 5},
};

// googletest builds a new fixture for each test and format, so every run has its own directory
// object and the fixed file names below can be reused.
class BitmapFormats : public testing::TestWithParam<BmpFormat> {
protected:
    TempDir dir_;
};

TEST_P(BitmapFormats, DecodesEveryPixel) {
    const WrittenBmp written = WriteBmp(GetParam());
    const Outcome outcome = Load(dir_.Write("picture.bmp", written.bytes));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    ExpectPixels(outcome.bitmap, GetParam(), written);
}

// gdk-pixbuf decodes a cut file without a word; none of its prefixes may load.
TEST_P(BitmapFormats, RefusesEveryCutFile) {
    const BmpFormat& format = GetParam();
    const WrittenBmp written = WriteBmp(format);
    // The file header takes 14 bytes and the info header follows it: with a header of 40 bytes
    // this is 54.
    const std::size_t headerEnd = 14 + static_cast<std::size_t>(format.headerSize);
    std::vector<std::size_t> cuts;
    for (std::size_t size = 0; size < written.completeSize; ++size) {
        // Trying every length of a large file would be slow. Each length is tried up to 1100 bytes
        // past the headers, which covers a full palette of 256 * 4 = 1024 bytes and the first
        // pixel data. Beyond that it is every 41st length and the last seven: with a completeSize
        // of 11078 those are 11071 to 11077.
        if (size < headerEnd + 1100 || size % 41 == 0 || size + 8 > written.completeSize) {
            cuts.push_back(size);
        }
    }
    for (const std::size_t size : cuts) {
        const std::string path = dir_.Write("cut.bmp", written.bytes.substr(0, size));
        const Outcome outcome = Load(path);
        ASSERT_EQ(outcome.code, QELPRT_E_PICTURE) << "cut at " << size;
        // Shorter cuts may give other reasons, so only the code is checked for them: an empty file
        // is reported as empty, and a single byte is not a Windows bitmap.
        if (size >= headerEnd) {
            ASSERT_EQ(outcome.message, Message(path, "the file is truncated")) << "cut at " << size;
        }
    }
    // Only the end-of-bitmap code of an RLE stream can go: the image is whole without it.
    for (std::size_t size = written.completeSize; size < written.bytes.size(); ++size) {
        const Outcome outcome = Load(dir_.Write("cut.bmp", written.bytes.substr(0, size)));
        ASSERT_EQ(outcome.code, 0) << outcome.message;
        ExpectPixels(outcome.bitmap, format, written);
    }
}

// Damaged headers and pixel data give an error or a picture of the size the header allows,
// never a crash (run under AddressSanitizer).
TEST_P(BitmapFormats, SurvivesDamagedBytes) {
    const WrittenBmp written = WriteBmp(GetParam());
    // The seed is fixed and the standard prescribes the numbers mt19937 yields, so each run
    // damages the same bytes and a failure can be repeated. The plain % keeps that; the standard
    // distributions may differ between libraries.
    std::mt19937 random(20240611);
    const std::size_t headerArea = std::min<std::size_t>(written.bytes.size(), 80);
    int loaded = 0;
    for (int round = 0; round < 150; ++round) {
        std::string bytes = written.bytes;
        const int changes = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < changes; ++k) {
            // Every third round may hit any byte of the file. The others stay within the first 80
            // bytes, where the sizes, offsets and masks stand that steer the decoder.
            const std::size_t range = round % 3 == 0 ? bytes.size() : headerArea;
            // Since C++17 the right side of an assignment is evaluated first, so the value is
            // drawn before the position and the sequence does not depend on the compiler.
            bytes[random() % range] = static_cast<char>(random());
        }
        // The remainder is at most size - 1, so at least one byte is left.
        if (round % 5 == 0) bytes.resize(bytes.size() - random() % bytes.size());
        const Outcome outcome = Load(dir_.Write("damaged.bmp", bytes));
        if (outcome.code != 0) {
            ASSERT_EQ(outcome.code, QELPRT_E_PICTURE) << outcome.message;
            continue;
        }
        ++loaded;
        const TBitmap& bitmap = outcome.bitmap;
        ASSERT_GT(bitmap.Width, 0);
        ASSERT_GT(bitmap.Height, 0);
        // The same limit as in the TooWide and TooTall cases below, where 20001 is refused.
        ASSERT_LE(bitmap.Width, 20000);
        ASSERT_LE(bitmap.Height, 20000);
        ASSERT_EQ(bitmap.Pixels.size(),
                  static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height));
    }
    // Damage to colours alone still loads: the checks are not refusing everything.
    EXPECT_GT(loaded, 0);
}

// The format's name becomes part of the test's name, so names in kFormats must be unique and use
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Bitmaps, BitmapFormats, testing::ValuesIn(kFormats),
                         [](const testing::TestParamInfo<BmpFormat>& info) {
                             return std::string(info.param.name);
                         });

// Writes the lowest byte first, as BMP files store numbers: 20001 is 0x4E21 and becomes 21 4E 00
// 00. It overwrites bytes in place and checks no bounds, so offset + size must lie within the
// string.
void Patch(std::string& bytes, std::size_t offset, int size, std::uint32_t value) {
    for (int k = 0; k < size; ++k) bytes[offset + k] = static_cast<char>(value >> (8 * k) & 0xFF);
}

// Reads the four bytes at offset 10 from the highest down: 36 04 00 00 gives 0x436 = 1078. The
// string must hold at least 14 bytes.
std::size_t PixelOffset(const std::string& bytes) {
    std::size_t offset = 0;
    for (int k = 3; k >= 0; --k) offset = offset << 8 | static_cast<unsigned char>(bytes[10 + k]);
    return offset;
}

struct HeaderCase {
    const char* name;
    BmpFormat base;
    // Up to three little-endian fields to overwrite: offset, size in bytes, value.
    struct Field {
        std::size_t offset;
        // Entries a case leaves out are zero-initialised, and a size of 0 tells the test to skip
        // them.
        int size;
        std::uint32_t value;
    } fields[3];
    const char* reason;
};

constexpr BmpFormat kSmall24{"Small24", 24, Encoding::Rgb, 2, 2};
constexpr BmpFormat kSmall8{"Small8", 8, Encoding::Rgb, 2, 2};
constexpr BmpFormat kSmallRle8{"SmallRle8", 8, Encoding::Rle, 4, 2};
// Sets the masks by name, so that the fields before them keep their default values and need not be
// spelled out as in kFormats.
constexpr BmpFormat Small565() {
    BmpFormat format{"Small565", 16, Encoding::Bitfields, 2, 2};
    format.masks = test::kMasks565;
    return format;
}
constexpr BmpFormat kSmall565 = Small565();
// Offsets from the start of the file, with the 14 bytes of the file header counted in. kMasks is
// 14 + 40, so it only fits a base whose info header has 40 bytes.
constexpr std::size_t kMasks = 54, kOffBits = 10, kHeaderSize = 14, kWidth = 18, kHeight = 22,
                      kPlanes = 26, kBits = 28, kCompression = 30, kColoursUsed = 46;

// googletest finds PrintTo through the namespace of its argument, so it must stand in the same
// namespace as the type. That is also why the one for BmpFormat is in test.
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.name; }

class BitmapHeaders : public testing::TestWithParam<HeaderCase> {
protected:
    TempDir dir_;
};

// Each case starts from a bitmap that WriteBmp made and changes only the listed fields. The whole
// message is compared, so the test also fixes which check speaks first when several could refuse
// the file.
TEST_P(BitmapHeaders, AreRefusedWithTheReason) {
    std::string bytes = WriteBmp(GetParam().base).bytes;
    for (const auto& field : GetParam().fields) {
        if (field.size != 0) Patch(bytes, field.offset, field.size, field.value);
    }
    const std::string path = dir_.Write("header.bmp", bytes);
    const Outcome outcome = Load(path);
    EXPECT_EQ(outcome.code, QELPRT_E_PICTURE);
    EXPECT_EQ(outcome.message, Message(path, GetParam().reason));
}

// The limits are probed from both sides. 12000 x 9000 is refused for its 108 million pixels
// although each side is below 20000, while 4000 x 4000 passes the size checks and fails only
// because the data is missing. A height of 0x80000000 is -2147483648, whose positive value does
// not fit 32 signed bits, yet the message must show 2147483648. A pixel offset of 10000 counts as
// a cut file, but one of 2147483647 as a corrupt header.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapHeaders,
    testing::Values(
        HeaderCase{"HeaderOf20Bytes",
                   kSmall24,
                   {{kHeaderSize, 4, 20}},
                   "not a Windows bitmap (a header of 20 bytes)"},
        HeaderCase{"HeaderOf64Bytes",
                   kSmall24,
                   {{kHeaderSize, 4, 64}},
                   "not a Windows bitmap (a header of 64 bytes)"},
        HeaderCase{"WidthZero",
                   kSmall24,
                   {{kWidth, 4, 0}},
                   "the bitmap header is corrupt (an image of 0 x 2 pixels)"},
        HeaderCase{"WidthNegative",
                   kSmall24,
                   {{kWidth, 4, static_cast<std::uint32_t>(-5)}},
                   "the bitmap header is corrupt (an image of -5 x 2 pixels)"},
        HeaderCase{"HeightZero",
                   kSmall24,
                   {{kHeight, 4, 0}},
                   "the bitmap header is corrupt (an image of 2 x 0 pixels)"},
        HeaderCase{
            "TwoPlanes", kSmall24, {{kPlanes, 2, 2}}, "the bitmap header is corrupt (2 planes)"},
        HeaderCase{"SevenBits",
                   kSmall24,
                   {{kBits, 2, 7}},
                   "unsupported bitmap format (7 bits per pixel, compression 0)"},
        HeaderCase{"JpegInside",
                   kSmall24,
                   {{kCompression, 4, 4}},
                   "unsupported bitmap format (24 bits per pixel, compression 4)"},
        HeaderCase{"Rle8Of24Bits",
                   kSmall24,
                   {{kCompression, 4, 1}},
                   "unsupported bitmap format (24 bits per pixel, compression 1)"},
        HeaderCase{"Rle4Of8Bits",
                   kSmall8,
                   {{kCompression, 4, 2}},
                   "unsupported bitmap format (8 bits per pixel, compression 2)"},
        HeaderCase{"BitfieldsOf24Bits",
                   kSmall24,
                   {{kCompression, 4, 3}},
                   "unsupported bitmap format (24 bits per pixel, compression 3)"},
        HeaderCase{"TopDownRle",
                   kSmallRle8,
                   {{kHeight, 4, static_cast<std::uint32_t>(-2)}},
                   "the bitmap header is corrupt (a top-down image cannot be compressed)"},
        HeaderCase{"TooWide",
                   kSmall24,
                   {{kWidth, 4, 20001}},
                   "the picture is too large (20001 x 2 pixels)"},
        HeaderCase{"TooTall",
                   kSmall24,
                   {{kHeight, 4, static_cast<std::uint32_t>(-20001)}},
                   "the picture is too large (2 x 20001 pixels)"},
        HeaderCase{"TooManyPixels",
                   kSmall24,
                   {{kWidth, 4, 12000}, {kHeight, 4, 9000}},
                   "the picture is too large (12000 x 9000 pixels)"},
        HeaderCase{"MostNegativeHeight",
                   kSmall24,
                   {{kHeight, 4, 0x80000000u}},
                   "the picture is too large (2 x 2147483648 pixels)"},
        HeaderCase{"LargestAllowedButCut",
                   kSmall24,
                   {{kWidth, 4, 4000}, {kHeight, 4, 4000}},
                   "the file is truncated"},
        HeaderCase{"TooManyColours",
                   kSmall8,
                   {{kColoursUsed, 4, 257}},
                   "the bitmap header is corrupt (257 colours for 8 bits per pixel)"},
        HeaderCase{"NoColourMasks",
                   kSmall565,
                   {{kMasks, 4, 0}, {kMasks + 4, 4, 0}, {kMasks + 8, 4, 0}},
                   "the bitmap header is corrupt (no colour masks)"},
        HeaderCase{"PixelsInsideHeader",
                   kSmall24,
                   {{kOffBits, 4, 20}},
                   "the bitmap header is corrupt (pixel data at offset 20)"},
        HeaderCase{"PixelsPastTheEnd", kSmall24, {{kOffBits, 4, 10000}}, "the file is truncated"},
        HeaderCase{"PixelsFarAway",
                   kSmall24,
                   {{kOffBits, 4, 0x7FFFFFFF}},
                   "the bitmap header is corrupt (pixel data at offset 2147483647)"}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

struct ContentCase {
    const char* name;
    // The contents hold NUL bytes, so the cases use sv literals, whose length counts them; a
    // conversion from const char* would end at the first one.
    std::string_view bytes;
    const char* reason;
};

void PrintTo(const ContentCase& c, std::ostream* os) { *os << c.name; }

class BitmapContents : public testing::TestWithParam<ContentCase> {
protected:
    TempDir dir_;
};

TEST_P(BitmapContents, AreRefusedWithTheReason) {
    const std::string path = dir_.Write("content.bmp", std::string(GetParam().bytes));
    const Outcome outcome = Load(path);
    EXPECT_EQ(outcome.code, QELPRT_E_PICTURE);
    EXPECT_EQ(outcome.message, Message(path, GetParam().reason));
}

using namespace std::string_view_literals;

// The cases grow from nothing to a cut info header and show the order of the answers: an empty
// file has its own reason, then the two signature bytes must be right, and only a file that starts
// with BM can be called truncated. A lone B is too short for the signature and so is no bitmap.
INSTANTIATE_TEST_SUITE_P(
    Bitmaps, BitmapContents,
    testing::Values(ContentCase{"Empty", ""sv, "the file is empty"},
                    ContentCase{"OneByte", "B"sv, "not a Windows bitmap"},
                    ContentCase{"Text", "hello, world\n"sv, "not a Windows bitmap"},
                    ContentCase{"LowerCaseSignature", "bm\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv,
                                "not a Windows bitmap"},
                    ContentCase{"SignatureOnly", "BM"sv, "the file is truncated"},
                    ContentCase{"FileHeaderOnly", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0"sv,
                                "the file is truncated"},
                    ContentCase{"InfoHeaderCut", "BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\2\0"sv,
                                "the file is truncated"}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

// The three deleters tie GLib's release functions to unique_ptr, which does not call its deleter
// for a null pointer. An error that was never set therefore needs no test of its own.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};
struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};

// A real PNG under a .bmp name: gdk-pixbuf itself would decode it, the loader must not.
TEST(BitmapFile, RefusesAPngNamedBmp) {
    std::unique_ptr<GdkPixbuf, GObjectUnref> image(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 4, 3));
    ASSERT_NE(image, nullptr);
    gdk_pixbuf_fill(image.get(), 0x336699FF);
    gchar* rawBuffer = nullptr;
    gsize size = 0;
    GError* rawError = nullptr;
    const bool saved =
        gdk_pixbuf_save_to_buffer(image.get(), &rawBuffer, &size, "png", &rawError, nullptr);
    // Both results get their owner before the ASSERT below, because a failed ASSERT leaves the
    // function and would leak them.
    const std::unique_ptr<gchar, GFree> buffer(rawBuffer);
    const std::unique_ptr<GError, GErrorFree> error(rawError);
    ASSERT_TRUE(saved) << (error ? error->message : "");
    const std::string png(buffer.get(), size);
    // The first byte of a PNG file is not a letter; the name stands in bytes 1 to 3.
    ASSERT_EQ(png.substr(1, 3), "PNG");

    TempDir dir;
    const std::string path = dir.Write("logo.bmp", png);
    // Shows that the file is sound and that gdk-pixbuf goes by the contents, not by the extension.
    // Without this, the refusal below could come from a broken file.
    std::unique_ptr<GdkPixbuf, GObjectUnref> decoded(
        gdk_pixbuf_new_from_file(path.c_str(), nullptr));
    EXPECT_NE(decoded, nullptr);

    const Outcome outcome = Load(path);
    EXPECT_EQ(outcome.code, QELPRT_E_PICTURE);
    EXPECT_EQ(outcome.message, Message(path, "not a Windows bitmap"));
}

// A bitmap from another writer: gdk-pixbuf's own.
TEST(BitmapFile, ReadsWhatGdkPixbufWrites) {
    constexpr int kSavedWidth = 13, kSavedHeight = 7;
    std::unique_ptr<GdkPixbuf, GObjectUnref> image(
        gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, kSavedWidth, kSavedHeight));
    ASSERT_NE(image, nullptr);
    guint8* pixels = gdk_pixbuf_get_pixels(image.get());
    // A row may take more than 13 * 3 = 39 bytes, so rows must be reached through the stride and
    // not through the width.
    const int stride = gdk_pixbuf_get_rowstride(image.get());
    std::vector<std::uint32_t> expected;
    for (int y = 0; y < kSavedHeight; ++y) {
        for (int x = 0; x < kSavedWidth; ++x) {
            guint8* p = pixels + y * stride + x * 3;
            // The largest values are 12 * 19 = 228, 6 * 37 = 222 and 12 * 6 = 72, so nothing
            // wraps. Red depends on x alone and green on y alone, so a flipped row or a swapped
            // channel shows up as wrong pixels.
            p[0] = static_cast<guint8>(x * 19), p[1] = static_cast<guint8>(y * 37);
            p[2] = static_cast<guint8>(x * y);
            // Loaded pixels are 0xAARRGGBB, and those of an image without alpha are expected to be
            // fully opaque.
            expected.push_back(0xFF000000u | p[0] << 16 | p[1] << 8 | p[2]);
        }
    }
    TempDir dir;
    const std::string path = (dir.path() / "saved.bmp").string();
    GError* rawError = nullptr;
    const bool saved = gdk_pixbuf_save(image.get(), path.c_str(), "bmp", &rawError, nullptr);
    // Takes ownership before the ASSERT, as in the test above, and is empty when the file was
    // saved.
    const std::unique_ptr<GError, GErrorFree> error(rawError);
    ASSERT_TRUE(saved) << (error ? error->message : "");

    const Outcome outcome = Load(path);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.bitmap.Width, kSavedWidth);
    EXPECT_EQ(outcome.bitmap.Height, kSavedHeight);
    EXPECT_EQ(outcome.bitmap.Pixels, expected);
}

// The RLE codes that skip pixels (delta, early end of line, early end of bitmap) leave them
// transparent; the coded pixels keep their colours.
TEST(BitmapFile, SkippedRlePixelsAreTransparent) {
    std::string bytes = WriteBmp({"Rle8", 8, Encoding::Rle, 6, 3}).bytes;
    // The headers and the palette are kept, and the pixel data behind them is replaced by a stream
    // written by hand.
    const std::size_t offset = PixelOffset(bytes);
    // Bottom row: 2 x colour 2, delta (2, 0), 2 x colour 3, end of line. Middle row: 1 x
    // colour 4, end of bitmap.
    bytes.resize(offset);
    // The sv suffix is needed: as a plain literal the stream would end at its first NUL, after two
    // bytes.
    bytes += "\x02\x02\x00\x02\x02\x00\x02\x03\x00\x00\x01\x04\x00\x01"sv;
    TempDir dir;
    const Outcome outcome = Load(dir.Write("skips.bmp", bytes));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const std::vector<std::uint32_t>& p = outcome.bitmap.Pixels;
    ASSERT_EQ(p.size(), 18u);
    const std::uint32_t red = 0xFFFF0000, green = 0xFF00FF00, blue = 0xFF0000FF;
    // A 0 marks a pixel the stream skips. The others rest on the palette WriteBmp makes, which is
    // expected to hold red, green and blue as colours 2, 3 and 4.
    const std::uint32_t bottom[6] = {red, red, 0, 0, green, green};
    for (int x = 0; x < 6; ++x) {
        // The stream starts with the bottom row, but Pixels starts with the top one: of the three
        // rows of six, the bottom one is 12 to 17, the middle one 6 to 11 and the top one 0 to 5.
        const std::uint32_t got = p[12 + x];
        if (bottom[x] == 0) {
            // Only the alpha byte is compared; the colour bits of a transparent pixel are left
            // open.
            EXPECT_EQ(got >> 24, 0u) << "bottom x " << x;
        } else {
            EXPECT_EQ(got, bottom[x]) << "bottom x " << x;
        }
    }
    EXPECT_EQ(p[6], blue);
    for (int i : {7, 8, 9, 10, 11, 0, 1, 2, 3, 4, 5}) EXPECT_EQ(p[i] >> 24, 0u) << "pixel " << i;
}

// A stream of do-nothing codes must not be read for ever.
TEST(BitmapFile, RefusesAnRleStreamWithoutEnd) {
    std::string bytes = WriteBmp({"Rle8", 8, Encoding::Rle, 2, 1}).bytes;
    bytes.resize(PixelOffset(bytes));
    // Each group of four bytes is a delta of (0, 0), which moves nowhere. The 256 bytes neither
    // set a pixel nor reach an end code, so a decoder that waits for the image to fill gets no
    // further.
    for (int k = 0; k < 64; ++k) bytes += "\x00\x02\x00\x00"sv;
    TempDir dir;
    const std::string path = dir.Write("endless.bmp", bytes);
    EXPECT_EQ(Load(path).message, Message(path, "the compressed pixel data has no end"));
}

// Some writers give the offset of the palette as the pixels'.
TEST(BitmapFile, TakesThePixelsAfterThePaletteWhenTheOffsetLeavesItOut) {
    const BmpFormat format{"Pal8", 8, Encoding::Rgb, 7, 3};
    const WrittenBmp written = WriteBmp(format);
    std::string bytes = written.bytes;
    // 54 is 14 + 40, where the palette begins. The pixels really start behind its entries, and the
    // loader must find them there. An offset inside the header, such as 20, is refused in the
    // header cases instead.
    Patch(bytes, kOffBits, 4, 54);
    TempDir dir;
    const Outcome outcome = Load(dir.Write("offset.bmp", bytes));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    ExpectPixels(outcome.bitmap, format, written);
}

// The file may be longer than its header calls for, though not shorter: the 300 added bytes must
// change neither the result nor the size of the image.
TEST(BitmapFile, ExtraBytesAfterThePixelsAreIgnored) {
    const BmpFormat format{"Rgb24", 24, Encoding::Rgb, 5, 3};
    const WrittenBmp written = WriteBmp(format);
    TempDir dir;
    const Outcome outcome = Load(dir.Write("extra.bmp", written.bytes + std::string(300, '\xAB')));
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    ExpectPixels(outcome.bitmap, format, written);
}

TEST(BitmapFile, NamesWhatIsNotAReadableFile) {
    TempDir dir;
    const std::string missing = (dir.path() / "missing.bmp").string();
    const std::string fifo = (dir.path() / "pipe.bmp").string();
    // Opening a pipe for reading normally waits until someone opens it for writing, which nobody
    // does here. A loader that simply opened it would hang the test instead of failing it.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string inMissingDir = (dir.path() / "nothing" / "logo.bmp").string();
    const struct {
        std::string path, reason;
    } cases[] = {
        {missing, "the file does not exist"},
        {inMissingDir, "the file does not exist"},
        {dir.path().string(), "it is a directory"},
        {fifo, "it is not a regular file"},
        {"", "no file named"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = Load(c.path);
        EXPECT_EQ(outcome.code, QELPRT_E_PICTURE) << c.path;
        EXPECT_EQ(outcome.message, Message(c.path, c.reason));
    }
    // The length is given because the constructor without it would stop at the NUL and leave
    // "logo". The message is expected to show the byte as a backslash and a zero.
    const std::string withNul("logo\0.bmp", 9);
    EXPECT_EQ(Load(withNul).message, Message("logo\\0.bmp", "the path contains a NUL byte"));
}

TEST(BitmapFile, NamesAnUnreadableFile) {
    // Permission bits do not hold root back, so the file would load and the test would fail for no
    // fault of the loader.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.Write("locked.bmp", WriteBmp(kSmall24).bytes);
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    // The end of the message is the system's text for the error, so the test relies on its English
    // wording.
    EXPECT_EQ(Load(path).message, Message(path, "cannot open it: Permission denied"));
}

// The host gives GBK bytes; the file system holds UTF-8 names.
TEST(BitmapFile, FindsTheUtf8NameOfAGbkPath) {
    TempDir dir;
    const BmpFormat format{"Rgb24", 24, Encoding::Rgb, 4, 3};
    const WrittenBmp written = WriteBmp(format);
    dir.Write("图片.bmp", written.bytes);
    // These four bytes are 图片 in GBK. No file has that name byte for byte; the one on disk was
    // written under the UTF-8 name, so the load succeeds only if the path is converted.
    const std::string gbk = dir.path().string() + "/\xCD\xBC\xC6\xAC.bmp";
    const Outcome outcome = Load(gbk);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    ExpectPixels(outcome.bitmap, format, written);

    // Found under its UTF-8 name, which the message then shows.
    std::filesystem::create_directory(dir.path() / "empty");
    // An empty file is found but cannot be loaded, which brings out a message that names the path
    // actually opened.
    dir.Write("empty/图片.bmp", "");
    EXPECT_EQ(Load(dir.path().string() + "/empty/\xCD\xBC\xC6\xAC.bmp").message,
              Message(dir.path().string() + "/empty/图片.bmp", "the file is empty"));
}

TEST(BitmapFile, ShowsAMissingGbkPathInUtf8) {
    TempDir dir;
    const std::string d = dir.path().string();
    // The directory appears unchanged in both readings, so the cases count on a temporary path in
    // ASCII. The last case shows that a pure ASCII name, the same in both encodings, is not given
    // twice.
    const struct {
        std::string path, shown;
    } cases[] = {
        // Not UTF-8: only the GBK reading makes sense.
        {d + "/\xB1\xA8\xB8\xE6.bmp", d + "/报告.bmp"},
        // Valid UTF-8 as well ("ȱʧ"): both readings.
        {d + "/\xC8\xB1\xCA\xA7.bmp", d + "/ȱʧ.bmp (read as GBK: " + d + "/缺失.bmp)"},
        {d + "/图片.bmp", d + "/图片.bmp (read as GBK: " + d + "/鍥剧墖.bmp)"},
        {d + "/logo.bmp", d + "/logo.bmp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Load(c.path).message, Message(c.shown, "the file does not exist"));
    }
}

// Both names exist side by side, and the two pictures differ in size so that the result tells
// which was opened: 3 x 2 for the bytes as given, 5 x 4 for the converted name. The file system
// must accept a name that is not valid UTF-8, as the usual Linux ones do.
TEST(BitmapFile, PrefersTheFileNamedByTheBytesAsGiven) {
    TempDir dir;
    const BmpFormat asGiven{"Pal1", 1, Encoding::Rgb, 3, 2};
    const BmpFormat decoded{"Rgb24", 24, Encoding::Rgb, 5, 4};
    const std::string gbkName = "\xCD\xBC\xC6\xAC.bmp";
    dir.Write(gbkName, WriteBmp(asGiven).bytes);
    dir.Write("图片.bmp", WriteBmp(decoded).bytes);
    const Outcome outcome = Load(dir.path().string() + "/" + gbkName);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.bitmap.Width, 3);
    EXPECT_EQ(outcome.bitmap.Height, 2);
}

// Reports run in several threads at once.
TEST(BitmapFile, LoadsInSeveralThreadsAtOnce) {
    TempDir dir;
    std::vector<BmpFormat> formats;
    for (const BmpFormat& format : kFormats) {
        for (const std::string_view name : {"Pal8", "Bitfields565", "Rle8", "Rle4"}) {
            // Compares the whole text, so "Pal8" does not pick up "Pal8Gap". The count checked
            // below catches a name that is no longer in kFormats.
            if (format.name == name) formats.push_back(format);
        }
    }
    ASSERT_EQ(formats.size(), 4u);
    std::vector<std::string> paths;
    std::vector<std::vector<std::uint32_t>> reference;
    for (const BmpFormat& format : formats) {
        const WrittenBmp written = WriteBmp(format);
        paths.push_back(dir.Write(std::string(format.name) + ".bmp", written.bytes));
        // The reference is loaded before any thread starts and checked against the written pixels,
        // so a later mismatch points to the loads running at the same time.
        const TBitmap bitmap = LoadBitmapFile(paths.back());
        ExpectPixels(bitmap, format, written);
        reference.push_back(bitmap.Pixels);
    }
    // One counter for each thread: no two threads write the same element, so no lock is needed,
    // and the test reads them only after the joins.
    std::vector<int> mismatches(8, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // t is captured by value because the loop changes it while the thread may still be
        // starting; the rest is shared by reference and outlives the joins.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                // With four files, threads 0 and 4 begin with the same one while 1, 2 and 3 begin
                // with others, so equal and different files are loaded at once. In 20 rounds each
                // thread loads every file five times.
                const std::size_t k = static_cast<std::size_t>(t + round) % paths.size();
                try {
                    if (LoadBitmapFile(paths[k]).Pixels != reference[k]) ++mismatches[t];
                } catch (const QelError&) {
                    // An exception that leaves a thread's function ends the whole program, so a
                    // refused load is counted here and reported by the main thread.
                    ++mismatches[t];
                }
            }
        });
    }
    // Joining comes before the counters are read, and destroying a thread that was not joined
    // would end the program.
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

}  // namespace
}  // namespace qelprt
