// GBK decoding: the output is valid UTF-8 with one character for each GBK character, ASCII kept
// as it is and every double-byte character outside ASCII.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "canvas/Gbk.h"

namespace {

// The scalar value at out[pos] and its length in bytes; length 0 for bytes that are not
// well-formed UTF-8 (overlong, surrogate, beyond U+10FFFF, cut short).
std::pair<char32_t, std::size_t> NextUtf8(std::string_view out, std::size_t pos) {
    const auto b0 = static_cast<unsigned char>(out[pos]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t n = 0;
    char32_t c = 0, min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        n = 2, c = b0 & 0x1F, min = 0x80;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        n = 3, c = b0 & 0x0F, min = 0x800;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        n = 4, c = b0 & 0x07, min = 0x10000;
    else
        return {0, 0};
    if (pos + n > out.size()) return {0, 0};
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(out[pos + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        c = c << 6 | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
    return {c, n};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view gbk(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = qelprt::GbkToUtf8(gbk);
    std::size_t in = 0, out = 0;
    while (in < gbk.size()) {
        Check(out < utf8.size(), "a character for each GBK character");
        const auto [c, length] = NextUtf8(utf8, out);
        Check(length != 0, "the output is well-formed UTF-8");
        const std::size_t gbkLength = qelprt::GbkCharLength(gbk, in);
        const auto lead = static_cast<unsigned char>(gbk[in]);
        if (lead < 0x80) {
            Check(c == lead, "ASCII stays as it is");
        } else {
            Check(c >= 0x80, "no character above ASCII becomes ASCII");
        }
        in += gbkLength;
        out += length;
    }
    Check(out == utf8.size(), "nothing is added");
    return 0;
}
