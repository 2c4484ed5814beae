// The picture loader on arbitrary file contents: a refusal is QelError(QELPRT_E_PICTURE); a
// picture it accepts has the shape its header allows.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "host/BitmapFile.h"
#include "qelprt/error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    static qelprt::fuzz::MemoryFile file;
    const std::string& path = file.Hold(data, size);
    try {
        const qelprt::TBitmap bitmap = qelprt::LoadBitmapFile(path);
        Check(bitmap.Width > 0 && bitmap.Height > 0, "an accepted picture has pixels");
        Check(bitmap.Width <= 20000 && bitmap.Height <= 20000, "an accepted picture is bounded");
        Check(bitmap.Pixels.size() ==
                  static_cast<std::size_t>(bitmap.Width) * static_cast<std::size_t>(bitmap.Height),
              "one pixel for each of width x height");
    } catch (const qelprt::QelError& error) {
        Check(error.code() == QELPRT_E_PICTURE, "a refused file is a picture error");
    }
    return 0;
}
