/*
 * Reports a millimetre length that MmToWholePixels cannot turn into an int32 pixel count.
 */
#include "printmodel/PageMetrics.h"

#include <charconv>
#include <string>

#include "qelprt/error.hpp"

namespace qelprt {

void ThrowBeyondPixelRange(std::string_view op, double mm) {
    // A double's shortest form takes at most 24 characters, so to_chars cannot run out of room.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, mm);  // the shortest form
    // to_chars writes no terminating null; result.ptr marks the end.
    throw QelError(QELPRT_E_INTERNAL, std::string(op) + ": " + std::string(text, result.ptr) +
                                          " mm is beyond the pixel range");
}

}  // namespace qelprt
