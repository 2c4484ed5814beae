// What the WFDB reader's header and signal parts share: the line a value came from, for messages
// that name it, and counted nouns.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/Errors.h"

namespace qelecg::wfdb {

// Keeps a reference to the path, not a copy, so the string must outlive the context. ParseHeader
// builds one for each line from its own parameter.
class LineContext {
public:
    LineContext(const std::string& path, int line) : path_(path), line_(line) {}
    [[noreturn]] void Fail(const std::string& what) const {
        throw InputError(path_ + ":" + std::to_string(line_) + ": " + what);
    }
    std::string Where() const { return path_ + ":" + std::to_string(line_); }

    // The whole text must be the number: "12a", "+5" and empty text all fail. A value too large
    // for T fails too, with "in range" added to the message.
    template <typename T>
    T Integer(std::string_view text, const char* field) const {
        T value{};
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty())
            Fail(std::string(field) + " \"" + std::string(text) + "\" is not a whole number" +
                 (ec == std::errc::result_out_of_range ? " in range" : ""));
        return value;
    }
    // std::from_chars accepts "inf" and "nan", so the result must also be finite.
    double Real(std::string_view text, const char* field) const {
        double value = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (ec != std::errc() || end != text.data() + text.size() || text.empty() ||
            !std::isfinite(value))
            Fail(std::string(field) + " \"" + std::string(text) + "\" is not a number");
        return value;
    }

private:
    const std::string& path_;
    int line_;
};

// Adds a plain "s" for counts other than 1: "1 signal", "0 signals".
inline std::string Plural(std::int64_t n, const char* word) {
    return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace qelecg::wfdb
