#include "job/TQelPrtDllClass.h"

namespace qelprt {

void TQelPrtDllClass::DrawPortraitHeader(bool) {}

}  // namespace qelprt
