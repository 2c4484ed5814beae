// Trimming as the report does it: blanks and control characters (every byte up to 0x20) at either
// end. GBK bytes of Chinese characters are all above 0x80, so they are never cut.
#pragma once

#include <string_view>

namespace qelprt {

inline std::string_view Trim(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
    return text;
}

}  // namespace qelprt
