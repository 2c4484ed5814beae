#include "job/TQelPrtDllClass.h"

namespace qelprt {

void TQelPrtDllClass::DrawLandscapeHeader() {}

}  // namespace qelprt
