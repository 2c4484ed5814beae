#include "job/TQelPrtDllClass.h"

namespace qelprt {

void TQelPrtDllClass::DrawCompactHeader() {}

}  // namespace qelprt
