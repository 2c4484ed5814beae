// The R peaks, found on the band-passed slopes of the independent leads, and the rhythm they give.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "measure/Signals.h"

namespace qelecg::measure {

// The band-passed slope of each independent lead: a 20 ms mean (which nulls 50 Hz mains at
// the usual rates) then a difference over 16 ms. It keeps the QRS and drops wander, P and T.
std::array<Signal, kIndependent.size()> QrsSlopes(const std::array<Signal, kStandardLeads>& x,
                                                  int rate);

// The R peaks, found on the leads' QRS slopes.
std::vector<std::size_t> DetectRPeaks(const std::array<Signal, kIndependent.size()>& slopes,
                                      int rate);

// The median interval between the peaks, ms. Aligning may move two peaks onto one sample at a
// rate too low for the refractory period to part them: then none, rather than a division by 0.
std::optional<double> MedianRrMs(const std::vector<std::size_t>& peaks, int rate);

// Beats per minute at an RR interval of `rrMs`.
int HeartRate(double rrMs);

}  // namespace qelecg::measure
