// R, S and ST of each lead's average beat, and SV1 and RV5.
#pragma once

#include <optional>

#include "measure/Delineation.h"
#include "measure/Measure.h"
#include "measure/Signals.h"

namespace qelecg::measure {

// The amplitudes of `m` from the average beat `t` whose R peak is at sample `r`: R and S over
// the QRS, or from 60 ms before the peak to 80 ms after it where no QRS was found, and ST 60 ms
// after the QRS ends.
void SetAmplitudes(Measurements& m, const Template& t, int r, const std::optional<Qrs>& qrs,
                   int rate);

}  // namespace qelecg::measure
