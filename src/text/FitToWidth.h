// Cutting a text to the room it has: the report's rows stand in fixed columns, and a row longer
// than its column would run into the next one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qelprt {

// "…" in GBK: ends a text that was cut.
inline constexpr std::string_view kGbkEllipsis = "\xA1\xAD";

// Width of a GBK text, in the unit of the room it is fitted into.
using TextWidthOf = std::function<float(std::string_view gbk)>;

// Bytes of the GBK character at gbk[pos] (pos below the size): 2 for a lead byte 0x81-0xFE
// with a trail byte 0x40-0x7E or 0x80-0xFE, else 1.
inline std::size_t GbkCharBytes(std::string_view gbk, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(gbk[pos]);
    if (lead < 0x81 || lead == 0xFF || pos + 1 >= gbk.size()) return 1;
    const auto trail = static_cast<unsigned char>(gbk[pos + 1]);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE) ? 2 : 1;
}

// The text itself when it is no wider than `room`; otherwise its longest start of whole
// characters that, without blanks at its end and followed by "…", still fits. When not even
// "…" fits, nothing is left.
std::string FitToWidth(std::string_view gbk, float room, const TextWidthOf& width);

}  // namespace qelprt
