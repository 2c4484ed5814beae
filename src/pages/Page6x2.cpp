#include "job/TQelPrtDllClass.h"

namespace qelprt {

// Six rows of two leads with an optional rhythm strip. The layout comes with the landscape pages.
void TQelPrtDllClass::DrawPage6x2() {}

}  // namespace qelprt
