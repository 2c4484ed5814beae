// Line breaking of GBK texts for the document models' text boxes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace qelprt {

// Width of a text in device pixels, in the font the lines will be drawn in.
using TextMeasure = std::function<std::int32_t(std::string_view gbk)>;

// The lines of gbk, each no wider than width where possible, at most maxLines of them.
// "\n", "\r\n" and "\r" end a line; an empty line between two of them stays, one at the very
// end adds none. A line breaks after a space or before or after a double-byte character;
// spaces at a break are dropped. A word wider than the line breaks at the last character that
// fits, and a character wider than the line stands alone. A double-byte character is never
// split.
std::vector<std::string_view> WrapGbkLines(std::string_view gbk, std::int32_t width,
                                           const TextMeasure& measure, std::size_t maxLines);

}  // namespace qelprt
