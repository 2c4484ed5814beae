// The filters of the printed traces: baseline removal, mains notch and low-pass, all zero-phase
// (run forward and backward), so that no wave moves in time.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Recording.h"

namespace qelecg {

struct FilterSettings {
    bool enabled = true;
    double highPassHz = 0.05;  // baseline removal; 0.5 in the "muscle" preset
    double lowPassHz = 150;    // 150, 100 or 40
    int notchHz = 0;           // 50, 60 or 0 for none
};

// The presets by name: "diagnostic" (0.05-150 Hz), "muscle" (0.5-40 Hz), "none".
std::optional<FilterSettings> FilterPreset(std::string_view name);

// As qelprint says it: "0.05-150 Hz", "0.5-40 Hz, 50 Hz notch", "none".
std::string Describe(const FilterSettings& f);

// As the report prints it beside the speed and gain note, UTF-8: "0.05–150 Hz",
// "0.5–40 Hz  ~50 Hz", or "未滤波" (unfiltered).
std::string PageNote(const FilterSettings& f);

// Second-order Butterworth high-pass and low-pass and a notch (Q 30), each run forward and
// backward: the magnitude squared, no phase. The high-pass sees beyond each end the baseline
// there (a line through the medians of the last two seconds) and starts settled on it, so that an
// offset, a slope, a held value or a step at either end leaves no transient; the low-pass and the
// notch, which ring for a second at most, continue the end samples by odd reflection.
std::vector<double> HighPass(std::span<const double> x, double hz, int rate);
std::vector<double> LowPass(std::span<const double> x, double hz, int rate);
std::vector<double> Notch(std::span<const double> x, double hz, int rate);

// Every lead of the recording through the filters; unchanged when they are off. A low-pass at
// or above the Nyquist frequency is left out.
Recording Filtered(const Recording& rec, const FilterSettings& f);

}  // namespace qelecg
