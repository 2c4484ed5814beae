#include <errno.h>
#include <fcntl.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "canvas/Gbk.h"
#include "host/BitmapFile.h"
#include "qelprt/error.hpp"

namespace qelprt {
namespace {

// A hostile header must not make us allocate gigabytes.
constexpr std::int64_t kMaxSide = 20000;
constexpr std::int64_t kMaxPixels = 16'000'000;
// Room for an ICC profile or other data between the palette and the pixels.
constexpr std::uint64_t kMaxGap = 16u << 20;

constexpr std::size_t kFileHeaderSize = 14;
constexpr std::size_t kCoreHeaderSize = 12;
constexpr std::size_t kMaxHeaderSize = 124;
constexpr std::size_t kChunkSize = 64 * 1024;

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using PixbufPtr = std::unique_ptr<GdkPixbuf, GObjectUnref>;

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// gdk-pixbuf warns when a loader is dropped unclosed, so the last owner closes it.
class PixbufLoader {
public:
    PixbufLoader() {
        GError* raw = nullptr;
        loader_ = gdk_pixbuf_loader_new_with_type("bmp", &raw);
        error_.reset(raw);
    }
    ~PixbufLoader() {
        if (loader_ == nullptr) return;
        if (!closed_) gdk_pixbuf_loader_close(loader_, nullptr);
        g_object_unref(loader_);
    }
    PixbufLoader(const PixbufLoader&) = delete;
    PixbufLoader& operator=(const PixbufLoader&) = delete;

    bool ok() const { return loader_ != nullptr && error_ == nullptr; }
    const char* message() const { return error_ ? error_->message : "unknown error"; }

    void Write(const std::uint8_t* data, std::size_t size) {
        if (!ok() || size == 0) return;
        GError* raw = nullptr;
        if (!gdk_pixbuf_loader_write(loader_, data, size, &raw)) error_.reset(Ensure(raw));
    }
    void Close() {
        if (closed_) return;
        closed_ = true;
        GError* raw = nullptr;
        const bool closed = gdk_pixbuf_loader_close(loader_, &raw);
        if (!ok()) {
            if (raw != nullptr) g_error_free(raw);
        } else if (!closed || raw != nullptr) {
            error_.reset(Ensure(raw));
        }
    }
    // The decoded image, with its own reference; null if none.
    PixbufPtr TakePixbuf() const {
        GdkPixbuf* pixbuf = ok() ? gdk_pixbuf_loader_get_pixbuf(loader_) : nullptr;
        return PixbufPtr(pixbuf != nullptr ? GDK_PIXBUF(g_object_ref(pixbuf)) : nullptr);
    }

private:
    static GError* Ensure(GError* raw) {
        return raw != nullptr ? raw
                              : g_error_new_literal(GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED,
                                                    "the decoder gave no reason");
    }

    GdkPixbufLoader* loader_ = nullptr;
    ErrorPtr error_;
    bool closed_ = false;
};

bool IsUtf8(std::string_view text) {
    return g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
}

// A NUL would end what() before the reason.
std::string EscapeNul(std::string text) {
    for (std::size_t at = text.find('\0'); at != std::string::npos; at = text.find('\0', at)) {
        text.replace(at, 1, "\\0");
    }
    return text;
}

[[noreturn]] void Fail(const std::string& shown, std::string_view reason) {
    throw QelError(QELPRT_E_PICTURE,
                   "cannot load the picture " + shown + ": " + std::string(reason));
}

std::string SystemMessage(int error) { return std::system_category().message(error); }

std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t U32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t I32(const std::uint8_t* p) { return static_cast<std::int32_t>(U32(p)); }

// Reads until size bytes or the end of the file; the count read.
std::size_t ReadFully(int fd, std::uint8_t* buffer, std::size_t size, const std::string& shown) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) Fail(shown, "cannot read it: " + SystemMessage(errno));
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

struct OpenFile {
    FileDescriptor file;
    std::string shown;  // the name for messages, in UTF-8
};

// The file named by the host's bytes as they are or, when there is none, read as GBK: bytes
// that are valid UTF-8 may be GBK all the same ("图片" is both).
OpenFile Open(std::string_view path) {
    const std::string given(path);
    const bool utf8 = IsUtf8(given);
    const bool ascii =
        std::all_of(given.begin(), given.end(), [](char c) { return (c & 0x80) == 0; });
    const std::string gbk = ascii ? given : GbkToUtf8(given);
    std::string shown = EscapeNul(utf8 ? given : gbk);
    if (given.find('\0') != std::string::npos) Fail(shown, "the path contains a NUL byte");
    if (given.empty()) Fail(shown, "no file named");

    // O_NONBLOCK: a FIFO must not hang the report; it is refused later anyway.
    constexpr int kFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd = open(given.c_str(), kFlags);
    int error = errno;
    if (fd < 0 && error == ENOENT && gbk != given) {
        fd = open(gbk.c_str(), kFlags);
        if (fd >= 0 || errno != ENOENT) {
            error = errno;
            shown = gbk;
        } else if (utf8) {
            shown += " (read as GBK: " + gbk + ")";
        }
    }
    if (fd < 0) {
        Fail(shown, error == ENOENT ? std::string("the file does not exist")
                                    : "cannot open it: " + SystemMessage(error));
    }
    return OpenFile{FileDescriptor(fd), std::move(shown)};
}

struct Layout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // rows, always positive
    unsigned bitsPerPixel = 0;
    std::uint32_t compression = kBiRgb;
    std::uint64_t tablesEnd = 0;    // the end of the headers, masks and palette
    std::uint64_t pixelOffset = 0;  // where the pixels start
    std::uint64_t dataSize = 0;     // uncompressed only: the rows with their padding
};

// Checks what gdk-pixbuf would take on trust: that the header is a bitmap's, that the image is
// of a size we accept and that the file holds all of its header, palette and rows.
Layout ReadLayout(const std::uint8_t* head, std::size_t headSize, std::uint64_t fileSize,
                  const std::string& shown) {
    if (headSize < 2 || head[0] != 'B' || head[1] != 'M') Fail(shown, "not a Windows bitmap");
    if (headSize < kFileHeaderSize + 4) Fail(shown, "the file is truncated");
    const std::uint32_t headerSize = U32(head + kFileHeaderSize);
    const bool core = headerSize == kCoreHeaderSize;
    if (!core && headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        Fail(shown, "not a Windows bitmap (a header of " + std::to_string(headerSize) + " bytes)");
    }
    if (headSize < kFileHeaderSize + headerSize) Fail(shown, "the file is truncated");

    const std::uint8_t* info = head + kFileHeaderSize;
    Layout layout;
    std::int64_t signedHeight = 0;
    unsigned planes = 0;
    std::uint32_t colorsUsed = 0;
    if (core) {
        layout.width = U16(info + 4);
        signedHeight = U16(info + 6);
        planes = U16(info + 8);
        layout.bitsPerPixel = U16(info + 10);
    } else {
        layout.width = I32(info + 4);
        signedHeight = I32(info + 8);
        planes = U16(info + 12);
        layout.bitsPerPixel = U16(info + 14);
        layout.compression = U32(info + 16);
        colorsUsed = U32(info + 32);
    }
    layout.height = signedHeight < 0 ? -signedHeight : signedHeight;
    const std::uint64_t dataOffset = U32(head + 10);

    if (layout.width <= 0 || layout.height == 0) {
        Fail(shown, "the bitmap header is corrupt (an image of " + std::to_string(layout.width) +
                        " x " + std::to_string(signedHeight) + " pixels)");
    }
    if (planes != 1) {
        Fail(shown, "the bitmap header is corrupt (" + std::to_string(planes) + " planes)");
    }
    const unsigned bpp = layout.bitsPerPixel;
    bool known = false;
    switch (layout.compression) {
        case kBiRgb:
            known = bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 ||
                    (!core && (bpp == 16 || bpp == 32));
            break;
        case kBiRle8:
            known = bpp == 8;
            break;
        case kBiRle4:
            known = bpp == 4;
            break;
        case kBiBitfields:
            known = bpp == 16 || bpp == 32;
            break;
    }
    if (!known) {
        Fail(shown, "unsupported bitmap format (" + std::to_string(bpp) +
                        " bits per pixel, compression " + std::to_string(layout.compression) + ")");
    }
    const bool compressed = layout.compression == kBiRle8 || layout.compression == kBiRle4;
    if (compressed && signedHeight < 0) {
        Fail(shown, "the bitmap header is corrupt (a top-down image cannot be compressed)");
    }
    if (layout.width > kMaxSide || layout.height > kMaxSide ||
        layout.width * layout.height > kMaxPixels) {
        Fail(shown, "the picture is too large (" + std::to_string(layout.width) + " x " +
                        std::to_string(layout.height) + " pixels)");
    }

    std::uint64_t& tablesEnd = layout.tablesEnd;
    tablesEnd = kFileHeaderSize + headerSize;
    if (layout.compression == kBiBitfields && headerSize == 40) tablesEnd += 12;
    if (bpp <= 8) {
        const std::uint32_t maxColors = 1u << bpp;
        if (colorsUsed > maxColors) {
            Fail(shown, "the bitmap header is corrupt (" + std::to_string(colorsUsed) +
                            " colours for " + std::to_string(bpp) + " bits per pixel)");
        }
        tablesEnd += std::uint64_t{colorsUsed != 0 ? colorsUsed : maxColors} * (core ? 3 : 4);
    }
    if (dataOffset < kFileHeaderSize + headerSize || dataOffset > tablesEnd + kMaxGap) {
        Fail(shown, "the bitmap header is corrupt (pixel data at offset " +
                        std::to_string(dataOffset) + ")");
    }
    // Some writers leave the palette out of the offset; the pixels follow it all the same.
    layout.pixelOffset = std::max(dataOffset, tablesEnd);
    if (!compressed) {
        const std::uint64_t rowBytes =
            (static_cast<std::uint64_t>(layout.width) * bpp + 31) / 32 * 4;
        layout.dataSize = rowBytes * static_cast<std::uint64_t>(layout.height);
    }
    if (fileSize < layout.pixelOffset + (compressed ? 2 : layout.dataSize)) {
        Fail(shown, "the file is truncated");
    }
    if (layout.compression == kBiBitfields &&
        (U32(head + 54) | U32(head + 58) | U32(head + 62)) == 0) {
        Fail(shown, "the bitmap header is corrupt (no colour masks)");
    }
    return layout;
}

// Follows the codes of an RLE8 or RLE4 stream, fed in pieces, to tell whether it reaches its
// end: gdk-pixbuf accepts a cut stream and leaves the missing pixels transparent.
class RleTracker {
public:
    explicit RleTracker(const Layout& layout)
        : width_(static_cast<std::uint64_t>(layout.width)),
          height_(static_cast<std::uint64_t>(layout.height)),
          rle8_(layout.compression == kBiRle8) {}

    // How many of the bytes belong to the stream: all of them until its end-of-bitmap code.
    std::size_t Feed(const std::uint8_t* data, std::size_t size) {
        std::size_t i = 0;
        while (i < size && state_ != State::End) {
            if (state_ == State::Skip) {
                const std::size_t n =
                    static_cast<std::size_t>(std::min<std::uint64_t>(skip_, size - i));
                skip_ -= n;
                i += n;
                if (skip_ == 0) state_ = State::Count;
                continue;
            }
            const std::uint8_t byte = data[i++];
            switch (state_) {
                case State::Count:
                    count_ = byte;
                    state_ = State::Code;
                    break;
                case State::Code:
                    Code(byte);
                    break;
                case State::DeltaX:
                    x_ += byte;
                    state_ = State::DeltaY;
                    break;
                case State::DeltaY:
                    y_ += byte;
                    state_ = State::Count;
                    break;
                case State::Skip:
                case State::End:
                    break;
            }
        }
        return i;
    }
    bool ended() const { return state_ == State::End; }
    // Without an end-of-bitmap code, the stream is whole if its codes reached every row.
    // x and y count finished codes only, except in an absolute run: its pixels come later.
    bool complete() const {
        return ended() ||
               (state_ != State::Skip && (y_ >= height_ || (y_ + 1 == height_ && x_ >= width_)));
    }

private:
    enum class State { Count, Code, DeltaX, DeltaY, Skip, End };

    void Code(std::uint8_t code) {
        state_ = State::Count;
        if (count_ > 0) {
            x_ += count_;
        } else if (code == 0) {
            x_ = 0;
            ++y_;
        } else if (code == 1) {
            state_ = State::End;
        } else if (code == 2) {
            state_ = State::DeltaX;
        } else {
            // Absolute mode: `code` pixels, padded to a 16-bit boundary.
            std::uint64_t bytes = rle8_ ? code : (code + 1u) / 2;
            skip_ = bytes + (bytes & 1);
            x_ += code;
            state_ = State::Skip;
        }
    }

    std::uint64_t width_, height_;
    bool rle8_;
    State state_ = State::Count;
    std::uint8_t count_ = 0;
    std::uint64_t skip_ = 0;
    std::uint64_t x_ = 0, y_ = 0;
};

TBitmap ToBitmap(const GdkPixbuf* pixbuf, const Layout& layout, const std::string& shown) {
    const int width = gdk_pixbuf_get_width(pixbuf);
    const int height = gdk_pixbuf_get_height(pixbuf);
    const int channels = gdk_pixbuf_get_n_channels(pixbuf);
    const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const int rowstride = gdk_pixbuf_get_rowstride(pixbuf);
    const gsize length = gdk_pixbuf_get_byte_length(pixbuf);
    if (width != layout.width || height != layout.height ||
        gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
        gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels != (alpha ? 4 : 3) ||
        rowstride < width * channels ||
        length < static_cast<gsize>(height - 1) * static_cast<gsize>(rowstride) +
                     static_cast<gsize>(width) * static_cast<gsize>(channels)) {
        Fail(shown, "the decoder gave an image of another shape than the header's");
    }
    TBitmap bitmap;
    bitmap.Width = width;
    bitmap.Height = height;
    bitmap.Pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
    std::uint32_t* out = bitmap.Pixels.data();
    for (int y = 0; y < height; ++y) {
        const guint8* p =
            pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(rowstride);
        for (int x = 0; x < width; ++x, p += channels) {
            const std::uint32_t a = alpha ? p[3] : 0xFF;
            *out++ = a << 24 | std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
        }
    }
    return bitmap;
}

}  // namespace

TBitmap LoadBitmapFile(std::string_view path) {
    const OpenFile opened = Open(path);
    const FileDescriptor& file = opened.file;
    const std::string& shown = opened.shown;

    struct stat status {};
    if (fstat(file.get(), &status) != 0) Fail(shown, "cannot read it: " + SystemMessage(errno));
    if (S_ISDIR(status.st_mode)) Fail(shown, "it is a directory");
    if (!S_ISREG(status.st_mode)) Fail(shown, "it is not a regular file");
    if (status.st_size == 0) Fail(shown, "the file is empty");
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);

    std::array<std::uint8_t, kFileHeaderSize + kMaxHeaderSize> head{};
    const std::size_t headSize = ReadFully(file.get(), head.data(), head.size(), shown);
    const Layout layout = ReadLayout(head.data(), headSize, fileSize, shown);
    const bool compressed = layout.compression == kBiRle8 || layout.compression == kBiRle4;

    PixbufLoader loader;
    if (!loader.ok()) {
        Fail(shown, std::string("gdk-pixbuf cannot decode bitmaps: ") + loader.message());
    }

    // Uncompressed: exactly the rows the header announces. RLE: up to the stream's end, which
    // takes at most two bytes a pixel and an end-of-line code a row.
    const auto width = static_cast<std::uint64_t>(layout.width);
    const auto height = static_cast<std::uint64_t>(layout.height);
    const std::uint64_t limit =
        compressed ? std::min(fileSize, layout.pixelOffset + 2 * (width + 1) * height + 2)
                   : layout.pixelOffset + layout.dataSize;
    RleTracker rle(layout);
    std::uint64_t position = 0;
    // gdk-pixbuf reads a paletted image's pixels right after the palette whatever the offset
    // says, so it gets the file without the gap.
    const auto consume = [&](const std::uint8_t* data, std::size_t size) {
        size = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit - position));
        std::size_t i = 0;
        while (i < size) {
            const std::uint64_t at = position + i;
            std::size_t n = size - i;
            if (at < layout.tablesEnd) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(n, layout.tablesEnd - at));
                loader.Write(data + i, n);
            } else if (at < layout.pixelOffset) {
                n = static_cast<std::size_t>(std::min<std::uint64_t>(n, layout.pixelOffset - at));
            } else {
                if (compressed) n = rle.Feed(data + i, n);
                loader.Write(data + i, n);
                if (n < size - i) {
                    i += n;
                    break;
                }
            }
            i += n;
        }
        position += i;
    };
    // The offset gdk-pixbuf sees: no gap.
    head[10] = static_cast<std::uint8_t>(layout.tablesEnd);
    head[11] = static_cast<std::uint8_t>(layout.tablesEnd >> 8);
    head[12] = head[13] = 0;
    consume(head.data(), headSize);
    std::array<std::uint8_t, kChunkSize> chunk{};
    while (loader.ok() && position < limit && !rle.ended()) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), limit - position));
        const std::size_t got = ReadFully(file.get(), chunk.data(), want, shown);
        if (got == 0) break;
        consume(chunk.data(), got);
    }
    loader.Close();
    if (!loader.ok()) Fail(shown, std::string("the bitmap is corrupt: ") + loader.message());
    if (compressed ? !rle.complete() : position < limit) {
        if (compressed && position >= limit && limit < fileSize) {
            Fail(shown, "the compressed pixel data has no end");
        }
        Fail(shown, "the file is truncated");
    }
    const PixbufPtr pixbuf = loader.TakePixbuf();
    if (pixbuf == nullptr) Fail(shown, "the file is truncated");
    return ToBitmap(pixbuf.get(), layout, shown);
}

}  // namespace qelprt
