// The measurements a workstation has for a recording: R peaks, heart rate, average beats with
// their wave marks, intervals, axes and amplitudes. Nothing is resampled here: all indices are
// samples at the rate the leads are given at.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/Recording.h"

namespace qelecg {

// Of one lead's average beat, in mV: R the most positive and S the most negative value of the
// QRS (0 when there is none), ST the level 60 ms after the QRS ends.
struct LeadAmplitudes {
    double r = 0, s = 0;
    std::optional<double> st;
};

struct Measurements {
    std::vector<std::size_t> rPeaks;  // sample indices, in order
    // Pacemaker spikes found; they were taken out of the leads before anything was measured.
    std::size_t pacingSpikes = 0;
    std::optional<double> rrMs;    // median RR interval
    std::optional<int> heartRate;  // bpm
    std::optional<int> prMs, qrsMs, qtMs, qtcMs;
    std::optional<int> pAxis, qrsAxis, tAxis;  // degrees, -89 to 270

    // Per standard lead the median of the aligned dominant beats, µV; empty without beats.
    std::array<std::vector<std::int16_t>, kStandardLeads> averageBeats;
    std::size_t beatsAveraged = 0;
    int rIndex = 0;  // the R peak's sample within an average beat
    // Wave marks within an average beat; 0 where a wave was not found.
    int pOn = 0, pOff = 0, qrsOn = 0, qrsOff = 0, tOff = 0;
    bool hasP = false, hasQrs = false, hasT = false;

    double sv1Mv = 0, rv5Mv = 0;
    std::array<LeadAmplitudes, kStandardLeads> amplitudes{};
};

// The window of an average beat around its R peak.
inline constexpr double kBeatBeforeSeconds = 0.4;
inline constexpr double kBeatAfterSeconds = 0.6;
// How far before the R peak the P wave is searched: on the same beats, a longer window.
inline constexpr double kPSearchBeforeSeconds = 0.6;

// The lowest rate measured: the QRS filters and wave marks need a sample every 10 ms. Below it
// nothing is measured.
inline constexpr int kMinMeasuredRate = 100;

// A recording sampled at this rate or less holds nothing above 50 Hz: its QRS ends are found by
// a rule for that band.
inline constexpr int kNarrowBandRate = 100;

// Everything above for the twelve standard leads (µV) at `rate` samples per second; nothing
// below kMinMeasuredRate. `recordedRate` is the rate the leads were recorded at before they were
// resampled to `rate` (0: `rate`), which decides the band they hold.
Measurements Measure(const std::array<std::span<const std::int16_t>, kStandardLeads>& leads,
                     int rate, int recordedRate = 0);

}  // namespace qelecg
