// The frontal axes of the P, QRS and T waves of the average beats.
#pragma once

#include <optional>

#include "measure/Signals.h"

namespace qelecg::measure {

// The frontal axis of the net area between two marks in I and aVF, degrees from -89 to 270.
std::optional<int> Axis(const Template& t, int from, int to, int rate);

}  // namespace qelecg::measure
