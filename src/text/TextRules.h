// Trimming as the report does it: blanks and control characters (every byte up to 0x20) at either
// end. GBK bytes of Chinese characters are all above 0x80, so they are never cut.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace qelprt {

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

// The parts one after the other.
inline std::string Join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (std::string_view part : parts) text += part;
    return text;
}

}  // namespace qelprt
