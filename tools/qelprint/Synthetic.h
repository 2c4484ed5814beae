// The demo's built-in recording: a synthetic resting 12-lead ECG.
#pragma once

#include "Recording.h"

namespace qelprint {

inline constexpr int kSyntheticRate = 500;
inline constexpr double kSyntheticSeconds = 11.0;
inline constexpr double kSyntheticHeartRate = 72.0;  // bpm, on average

// Sinus rhythm with a little respiratory variation of the RR interval, P, QRS and T waves of
// a size of their own in I, II and V1 to V6, the other limb leads derived from I and II, some
// noise and baseline wander. The same every time. Every `rate` (above 0) samples the same
// waves; the noise, one draw a sample, differs from rate to rate.
Recording MakeSyntheticRecording(int rate = kSyntheticRate);

}  // namespace qelprint
