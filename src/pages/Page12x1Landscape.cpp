#include "job/TQelPrtDllClass.h"

namespace qelprt {

// Twelve ten-second leads on a landscape page. The layout comes with the landscape pages.
void TQelPrtDllClass::DrawPage12x1Landscape() {}

}  // namespace qelprt
