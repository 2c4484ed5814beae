/*
 * Converts text from a named character set to UTF-8 and on to GBK, and trims padding from its
 * ends. CharsetToGbk runs CharsetToUtf8 and hands the result to Utf8ToGbk, so UTF-8 is the middle
 * step for each source set. The caller's `what` opens the conversion error messages.
 */
#include "formats/TextCharset.h"

#include <errno.h>
#include <iconv.h>

#include <cstring>
#include <vector>

#include "core/Errors.h"
#include "core/Utf8ToGbk.h"

namespace qelecg::formats {
namespace {

// Owns one iconv descriptor for the length of a conversion. Copying is deleted because two owners
// would close the same descriptor twice; when the constructor throws, the destructor does not run.
class Iconv {
public:
    explicit Iconv(const char* from) : cd_(iconv_open("UTF-8", from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1))
            throw InputError(std::string("the system cannot convert ") + from +
                             " to UTF-8: " + std::strerror(errno));
    }
    ~Iconv() { iconv_close(cd_); }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    iconv_t get() const { return cd_; }

private:
    iconv_t cd_;
};

}  // namespace

std::string CharsetToUtf8(std::string_view text, const char* charset, const std::string& what) {
    if (std::strcmp(charset, "UTF-8") == 0) return std::string(text);  // Utf8ToGbk checks it
    const Iconv converter(charset);
    std::vector<char> out(text.size() * 4 + 4);
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* to = out.data();
    std::size_t outLeft = out.size();
    // The second call, with no input, flushes what the converter still holds. On failure inLeft
    // counts the unconverted bytes: 10 bytes with 7 left reports byte 4.
    if (iconv(converter.get(), &in, &inLeft, &to, &outLeft) == static_cast<std::size_t>(-1) ||
        iconv(converter.get(), nullptr, nullptr, &to, &outLeft) == static_cast<std::size_t>(-1))
        throw InputError(what + ": the text is not valid " + charset + " at byte " +
                         std::to_string(text.size() - inLeft + 1));
    return std::string(out.data(), static_cast<std::size_t>(to - out.data()));
}

std::string CharsetToGbk(std::string_view text, const char* charset, const std::string& what) {
    if (text.empty()) return {};
    return Utf8ToGbk(CharsetToUtf8(text, charset, what), what);
}

std::string_view TrimText(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\0' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace qelecg::formats
