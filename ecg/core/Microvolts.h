// A file's samples into the recording's µV.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qelecg {

// Multiplier from the physical unit of a signal to µV; none for a unit that is no voltage.
std::optional<double> MicrovoltsPerUnit(std::string_view units);

// µV rounded to the int16 the report takes, counting the samples beyond +-32.767 mV in `clipped`.
std::int16_t ClippedMicrovolts(double microvolts, std::size_t& clipped);

}  // namespace qelecg
