// Case folding of ASCII letters, for names compared without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace qelecg {

// The text with A-Z as a-z; every other byte as it is.
inline std::string AsciiLower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace qelecg
