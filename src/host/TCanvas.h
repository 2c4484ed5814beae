// The drawing surface of a page, in device pixels: x to the right, y downwards.
// Texts are GBK bytes; font names arrive as GBK too ("黑体", "宋体") or as their Latin names.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qelprt {

// 0x00BBGGRR.
using TColor = std::uint32_t;

struct TRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(const TRect&) const = default;
};

// A decoded picture: Width x Height pixels, rows top-down, each pixel 0xAARRGGBB (not
// premultiplied).
struct TBitmap {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint32_t> Pixels;
};

class TCanvas {
public:
    virtual ~TCanvas() = default;

    virtual void MoveTo(std::int32_t x, std::int32_t y) = 0;
    virtual void LineTo(std::int32_t x, std::int32_t y) = 0;

    virtual std::int32_t GetPenWidth() const = 0;
    virtual void SetPenWidth(std::int32_t pixels) = 0;
    virtual TColor GetPenColor() const = 0;
    virtual void SetPenColor(TColor color) = 0;

    virtual void SetFontName(std::string_view gbkName) = 0;
    virtual std::int32_t GetFontSize() const = 0;
    virtual void SetFontSize(std::int32_t points) = 0;

    // Text with its top-left corner at (x, y), in the current font.
    virtual void TextOut(std::int32_t x, std::int32_t y, std::string_view gbk) = 0;
    virtual std::int32_t TextWidth(std::string_view gbk) = 0;
    virtual std::int32_t TextHeight(std::string_view gbk) = 0;

    // Outline with the current pen; the inside is not filled.
    virtual void Rectangle(std::int32_t left, std::int32_t top, std::int32_t right,
                           std::int32_t bottom) = 0;

    // The whole bitmap, stretched or shrunk in each direction to fill dest.
    virtual void StretchDraw(const TRect& dest, const TBitmap& bitmap) = 0;

    // What the canvas draws from here on is cut to clip (right and bottom exclusive) until
    // NoClip; the model's own drawing is not cut. Pen, font and pen position stay.
    virtual void ClipRect(const TRect& clip) = 0;
    virtual void NoClip() = 0;
};

}  // namespace qelprt
