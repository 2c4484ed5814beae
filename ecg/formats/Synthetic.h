// The built-in recording: a synthetic resting 12-lead ECG whose wave boundaries are known, for
// the demo, the benchmarks and the measurements' accuracy table.
#pragma once

#include <cstdint>

#include "core/Recording.h"

namespace qelecg {

inline constexpr int kSyntheticRate = 500;
inline constexpr double kSyntheticSeconds = 11.0;
inline constexpr double kSyntheticHeartRate = 72.0;  // bpm, on average

// What the recording is made of. Every wave is a sum of half-sine humps that begin and end at
// exact times, so its onset and end are the parameters: P from PR before the QRS onset for
// pMs; Q, R and S within qrsMs; T ending qtMs after the QRS onset. The RR interval breathes
// by ±rrVariation over 4.5 s; wander and noise are added to every drawn lead.
struct SyntheticEcg {
    int rate = kSyntheticRate;
    double heartRate = kSyntheticHeartRate;  // bpm, on average
    double rrVariation = 0.04;
    double prMs = 160, pMs = 100, qrsMs = 90, qtMs = 380;
    bool hasP = true;
    double wanderMv = 0.04;  // the larger of two slow sines, 0.23 and 0.07 Hz
    double noiseMv = 0.008;  // RMS of white noise, one draw a sample
    std::uint64_t seed = 20261222;
};

// The first QRS onset, in s from the start; the others follow at the RR intervals.
inline constexpr double kSyntheticFirstQrs = 0.5;

// P, QRS and T sized per lead in I, II and V1 to V6, the other limb leads derived from I and
// II. The same every time for the same parameters.
Recording MakeSyntheticRecording(const SyntheticEcg& ecg);

// The demo's: the defaults above at `rate` (above 0) samples a second.
Recording MakeSyntheticRecording(int rate = kSyntheticRate);

}  // namespace qelecg
