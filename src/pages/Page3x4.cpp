#include "job/TQelPrtDllClass.h"

namespace qelprt {

// Three rows of four leads under three or one rhythm strips. The layouts come with the
// landscape pages.
void TQelPrtDllClass::DrawPage3x4Rhythm3() {}
void TQelPrtDllClass::DrawPage3x4Rhythm1() {}

}  // namespace qelprt
