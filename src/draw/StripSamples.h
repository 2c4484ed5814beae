// The samples of one strip: the part of its time window that lies in the lead's buffer.
#pragma once

#include <cstdint>

#include "qelprt/host/ECGClass.h"

namespace qelprt {

struct SampleRun {
    const std::int16_t* samples = nullptr;  // null: nothing to draw
    std::int32_t count = 0;
};

// The window of `duration` seconds from `begin` seconds into the buffer at `rate` samples a
// second: nearest(begin x rate) for nearest(rate x duration) samples. Where the entry's Length is
// set (> 0) the window ends at sample Length / 2, the buffer's end; where it is 0 the host has
// promised the whole window. Nothing for a missing entry or buffer, a negative Length, or a
// window that starts before the buffer or at or past its end.
SampleRun StripSamples(const TLeadBuffer* entry, double begin, std::int32_t rate, float duration);

}  // namespace qelprt
