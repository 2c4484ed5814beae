/*
 * Converts text with iconv and, when that fails, works out a message that names the character or
 * byte at fault. Each thread keeps one Converter, set back to its initial state before each text.
 * iconv stops at the input it cannot convert, and DecodeUtf8 looks at that place to tell a valid
 * character that GBK lacks from broken UTF-8.
 */
#include "core/Utf8ToGbk.h"

#include <errno.h>
#include <iconv.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "core/Errors.h"

namespace qelecg {
namespace {

class Converter {
public:
    Converter() : cd_(iconv_open("GBK", "UTF-8")) {
        // iconv_open reports failure as (iconv_t)-1, not null. Throwing here means the destructor
        // does not run on that value.
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw Error(kExitInput, std::string("the system cannot convert UTF-8 to GBK: ") +
                                        std::strerror(errno));
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

// The code point starting at text[at], or none when the bytes there are not UTF-8.
std::optional<char32_t> DecodeUtf8(std::string_view text, std::size_t at, std::size_t& length) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = b(0);
    // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
    // such as a continuation byte.
    length = lead < 0x80           ? 1
             : (lead >> 5) == 0x6  ? 2
             : (lead >> 4) == 0xE  ? 3
             : (lead >> 3) == 0x1E ? 4
                                   : 0;
    if (length == 0 || at + length > text.size()) return std::nullopt;
    // The mask keeps the lead byte's payload bits. E5 BF 83 starts with 5, then 0x17F, and ends as
    // U+5FC3.
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((b(i) & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (b(i) & 0x3F);
    }
    // The smallest code point for each length, to refuse overlong forms: C0 80 decodes to 0, below
    // the 0x80 that two bytes need. Surrogates are refused too.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return cp;
}

}  // namespace

std::string Utf8ToGbk(std::string_view utf8, const std::string& what) {
    if (utf8.empty()) return {};
    thread_local Converter converter;
    // The converter is shared by the calls of a thread, so state left by an earlier text that
    // failed must be cleared.
    iconv(converter.get(), nullptr, nullptr, nullptr, nullptr);
    // A GBK character takes at most two bytes and comes from at least one byte of UTF-8, so twice
    // the input is enough.
    std::vector<char> out(utf8.size() * 2 + 4);
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    if (iconv(converter.get(), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1)) {
        // iconv has moved `in` and lowered inLeft up to the failing sequence, so this is its
        // offset; the message counts from 1.
        const std::size_t at = utf8.size() - inLeft;
        std::size_t length = 0;
        const std::string position = "at byte " + std::to_string(at + 1);
        if (errno == E2BIG) throw InputError(what + ": the text is too long to convert");
        if (auto cp = DecodeUtf8(utf8, at, length)) {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*cp));
            throw InputError(what + ": the character \"" + std::string(utf8.substr(at, length)) +
                             "\" (" + code + ") " + position + " cannot be written in GBK");
        }
        throw InputError(what + ": the text is not valid UTF-8 " + position);
    }
    return std::string(out.data(), static_cast<std::size_t>(to - out.data()));
}

}  // namespace qelecg
