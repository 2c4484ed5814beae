// Loading the picture the report prints from a file.
#pragma once

#include <string_view>

#include "host/Export.h"
#include "host/TCanvas.h"

namespace qelprt {

// The picture in the Windows bitmap file at `path` (GBK or UTF-8 bytes, as the host gave them).
// A file that cannot be opened or is not a bitmap raises QelError(QELPRT_E_PICTURE) naming it.
QEL_EXPORT TBitmap LoadBitmapFile(std::string_view path);

}  // namespace qelprt
