#include "Version.h"

#include <dlfcn.h>

#include "qelprt/qelprt.h"

namespace qelprint {

std::string VersionText() {
    std::string text = std::string("qelprint ") + QELPRT_VERSION_STRING + "\nqelprt headers " +
                       QELPRT_VERSION_STRING + "\nqelprt library " + QelPrintVersion();
    // The file the loader took the library from: the first thing to know when the two differ.
    Dl_info info;
    if (dladdr(reinterpret_cast<void*>(&QelPrintVersion), &info) != 0 && info.dli_fname != nullptr)
        text += std::string(" (") + info.dli_fname + ")";
    return text;
}

}  // namespace qelprint
