// Resampling a recording to the rate the report's records are counted in.
#pragma once

#include "core/Recording.h"

namespace qelecg {

// The workstation's own rate: the report counts its marks and the P-wave width at 2 ms a sample.
inline constexpr int kWorkstationRate = 500;

// The recording at `rate` samples per second: every lead through libsamplerate's best sinc
// converter, whose low-pass stops below the lower of the two Nyquist frequencies, so that
// nothing aliases. The sample count scales with the rate (rounded); the rest is as it was.
// A recording at `rate` already is returned unchanged.
Recording Resampled(const Recording& rec, int rate);

}  // namespace qelecg
