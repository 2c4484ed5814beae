// What the rhythm says of the atrial wave found before the QRS: a sinus P wave comes once a
// cycle, a flutter wave repeats at the atrial cycle.
#pragma once

#include <cstddef>
#include <vector>

#include "measure/Delineation.h"
#include "measure/Signals.h"

namespace qelecg::measure {

// Whether the wave between `on` and `off` of the template `t` (a median of beats ending at their
// R peak) recurs earlier in the same template at an atrial flutter's cycle, 150 to 260 ms
// (230 to 400 a minute): the same shape over the independent leads and a like size.
bool AtrialWaveRecurs(const Template& t, int on, int off, int rate);

// Whether the intervals between the R peaks (the outer two left out, as for the rate) vary from
// beat to beat as in fibrillation or flutter with a varying block.
bool IrregularVentricles(const std::vector<std::size_t>& peaks);

}  // namespace qelecg::measure
