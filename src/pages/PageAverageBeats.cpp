#include "job/TQelPrtDllClass.h"

namespace qelprt {

// The average beat of every lead with the measurement tables. The layout comes with the
// waveform work.
void TQelPrtDllClass::DrawPageAverageBeats() {}

}  // namespace qelprt
