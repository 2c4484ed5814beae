// How large a recording's leads are, against what a surface ECG reaches: a file whose header
// gives the wrong scale (a physical range of ±1000 mV for a ±5 mV amplifier) prints every trace
// and amplitude several times too large, and nothing else shows it.
#pragma once

#include <optional>

#include "core/Recording.h"
#include "core/ReportWindow.h"

namespace qelecg {

// The median over the leads of a surface ECG stays below this even in marked hypertrophy: its
// voltage criteria begin at a 12-lead QRS total of 17.5 mV, about 1.5 mV a lead, and the real
// recordings of the tests reach 1.6.
inline constexpr double kMostTypicalLeadMv = 4.0;

// The typical size in mV of the recorded standard leads in the window: per lead, the median of
// the peak-to-peak of its one-second stretches (a beat each; an artefact or a pacing spike moves
// only a few), then the median over the leads. Nothing when no lead is recorded.
std::optional<double> TypicalLeadMv(const Recording& rec, const ReportWindow& window);

}  // namespace qelecg
