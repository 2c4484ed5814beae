// PR, QRS, QT and QTc of the average beats, from their wave marks.
#pragma once

#include "measure/Measure.h"

namespace qelecg::measure {

// The intervals of the waves `m` has marks of, in ms at `rate`: PR from the P wave's onset to
// the QRS onset, QRS, QT to the T wave's end, and QTc where there is a rhythm.
void SetIntervals(Measurements& m, int rate);

}  // namespace qelecg::measure
