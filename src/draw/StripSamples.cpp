/*
 * Turns a time window into a pointer and count inside the lead's own buffer, copying no samples.
 */
#include "draw/StripSamples.h"

#include <algorithm>

#include "text/Rounding.h"

namespace qelprt {

SampleRun StripSamples(const TLeadBuffer* entry, double begin, std::int32_t rate, float duration) {
    if (entry == nullptr || entry->Samples == nullptr || entry->Length < 0) return {};
    const std::int32_t start = Nearest(begin * rate);
    std::int32_t count = Nearest(static_cast<double>(rate) * duration);
    if (start < 0 || count <= 0) return {};
    if (entry->Length > 0) {
        // Length 1000 holds 500 two-byte samples, so a start of 400 cuts a count of 250 to 100.
        const std::int32_t available = entry->Length / 2;
        if (start >= available) return {};
        count = std::min(count, available - start);
    }
    return {entry->Samples + start, count};
}

}  // namespace qelprt
