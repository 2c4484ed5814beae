#include "job/TQelPrtDllClass.h"

namespace qelprt {

// Twelve leads one below the other on a portrait page. The layout comes with the waveform work.
void TQelPrtDllClass::DrawPage12x1Portrait() {}

}  // namespace qelprt
