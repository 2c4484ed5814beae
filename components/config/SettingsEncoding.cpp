/*
 * Turns settings text into GBK by way of UTF-32. ASCII text skips the converters, and anything
 * else must first decode as UTF-8. If that fails, the input goes back unchanged, so the decoder
 * also serves as the encoding test. Each conversion opens its own iconv descriptor, which the
 * handle closes on every way out.
 */
#include "config/SettingsEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <string_view>
#include <type_traits>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

struct IconvCloser {
    void operator()(iconv_t cd) const { iconv_close(cd); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle OpenConverter(const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    // iconv_open reports failure as -1, not null, so this test has to come before the handle takes
    // the value and would later close it.
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw QelError(QELPRT_E_INTERNAL, std::string("cannot read settings in UTF-8: the system "
                                                      "has no ") +
                                              from + " to " + to + " converter (iconv)");
    return IconvHandle(cd);
}

// The text's code points, 4 bytes each, or none when it is not valid UTF-8.
std::optional<std::u32string> DecodeUtf8(std::string_view utf8) {
    const IconvHandle cd = OpenConverter("UTF-32LE", "UTF-8");
    // A code point takes at least one byte in UTF-8, so one slot per input byte is always enough
    // room.
    std::u32string out(utf8.size(), U'\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size() * sizeof(char32_t);
    if (iconv(cd.get(), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1))
        return std::nullopt;
    // outLeft counts bytes: a single three-byte character gets 3 slots (12 bytes), leaves 8
    // unused, and the size becomes 3 - 2 = 1.
    out.resize(out.size() - outLeft / sizeof(char32_t));
    return out;
}

// Each code point in GBK, '?' for one GBK lacks.
std::string EncodeGbk(const std::u32string& text) {
    const IconvHandle cd = OpenConverter("GBK", "UTF-32LE");
    std::string out;
    out.reserve(text.size() * 2);
    // Converting one code point per call limits a failure to a single '?'.
    for (char32_t c : text) {
        char buffer[8];
        char* in = reinterpret_cast<char*>(&c);
        std::size_t inLeft = sizeof c;
        char* to = buffer;
        std::size_t outLeft = sizeof buffer;
        if (iconv(cd.get(), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
            // Puts the descriptor back in its initial state before the next character.
            iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
            out += '?';
            continue;
        }
        out.append(buffer, static_cast<std::size_t>(to - buffer));
    }
    return out;
}

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string SettingsTextInGbk(std::string text) {
    const bool marked = std::string_view(text).substr(0, kUtf8Bom.size()) == kUtf8Bom;
    const std::string_view body = std::string_view(text).substr(marked ? kUtf8Bom.size() : 0);
    if (IsAscii(body)) return marked ? std::string(body) : text;
    const std::optional<std::u32string> decoded = DecodeUtf8(body);
    if (!decoded) return text;  // GBK; a stray mark is left to the line reader
    return EncodeGbk(*decoded);
}

}  // namespace qelprt
