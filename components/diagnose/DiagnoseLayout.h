// The diagnosis renderer's layout: GBK characters, Chinese line breaking and the font size at
// which the text fits its box. Pure functions of a text metric, so they run without a canvas.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelprt::diag {

// The smallest size the layout shrinks to, unless the current size is already smaller.
inline constexpr std::int32_t kMinimumPoints = 6;
// "…", ending the last line when text had to be left out.
inline constexpr std::string_view kEllipsis = "\xA1\xAD";

// Bytes (1 or 2) of the GBK character starting at `pos`; 0 when `pos` is past the end. A lead
// byte 0x81-0xFE with a trail 0x40-0x7E or 0x80-0xFE is one character, any other byte is one.
std::size_t GbkCharLength(std::string_view text, std::size_t pos);

// Pixel metrics of GBK text in the font being laid out, at a size in points.
class TextMeasure {
public:
    virtual ~TextMeasure() = default;
    virtual std::int32_t Width(std::int32_t points, std::string_view gbk) const = 0;
    virtual std::int32_t Height(std::int32_t points, std::string_view gbk) const = 0;
};

struct DiagnosisLayout {
    // Top to bottom, GBK; an empty string is a blank line. Blanks at breaks are left out, a tab
    // or other control character is a blank, a lead byte without its trail is a '?'.
    std::vector<std::string> lines;
    std::int32_t points = 0;      // the size the lines are laid out in
    std::int64_t lineHeight = 0;  // pixels from the top of one line to the next
    // Text was left out; then the last line ends with kEllipsis unless not even that fits.
    bool cut = false;
    // Bytes of the text, from its start, that the lines show: its size when nothing was cut.
    std::size_t keptBytes = 0;
    // The text's line breaks became kJoiner, its lines run on, because with them not all of it
    // fitted even at the smallest size.
    bool joined = false;
};

// "；": what stands between two of the text's lines once they are run on.
inline constexpr std::string_view kJoiner = "\xA3\xBB";

// Lays `gbk` out in a box of width x height pixels, starting at `points` and shrinking a point
// at a time down to min(kMinimumPoints, points) until everything fits. When it does not fit even
// then, the text's lines are run on, joined by kJoiner (a short statement a line leaves most of
// a line empty), and laid out again the same way; of the two, the one that shows more is kept.
// An empty or inverted box gets no lines.
DiagnosisLayout LayoutDiagnosis(const TextMeasure& measure, std::int64_t width, std::int64_t height,
                                std::string_view gbk, std::int32_t points);

}  // namespace qelprt::diag
