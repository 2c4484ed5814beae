// Reading the host's reference-counted texts as byte views.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

#include "qelprt/hostrt.h"

namespace qelprt {

// The bytes of a host text; null is the empty text.
inline std::string_view Text(QelString s) {
    return s == nullptr ? std::string_view() : std::string_view(s, QelStrLength(s));
}

}  // namespace qelprt
