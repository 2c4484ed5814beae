// The signals the measuring steps work on, and the small operations they share: seconds as
// samples, a centred moving average and a median.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "core/Recording.h"

namespace qelecg::measure {

using Signal = std::vector<double>;
using Leads = std::array<std::span<const std::int16_t>, kStandardLeads>;
// A median of beats, per standard lead, µV.
using Template = std::array<Signal, kStandardLeads>;

// The leads that carry independent information; the other limb leads are sums of I and II.
inline constexpr std::array<int, 8> kIndependent = {I, II, V1, V2, V3, V4, V5, V6};

// `seconds` at `rate` as a whole number of samples, at least 1.
inline int Samples(double seconds, int rate) {
    return std::max(1, static_cast<int>(std::lround(seconds * rate)));
}

// Mean over `width` samples centred on each sample; near the ends over those that exist.
Signal MovingAverage(const Signal& x, int width);

// The median; of an even count the mean of the two middle values; 0 of none.
double Median(std::vector<double> v);

// The leads as doubles.
std::array<Signal, kStandardLeads> ToSignals(const Leads& leads);

}  // namespace qelecg::measure
