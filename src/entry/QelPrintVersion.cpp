// The library's version, as the headers it was built with spell it.
#include "qelprt/qelprt.h"

extern "C" __attribute__((nothrow)) QELPRT_API const char* QelPrintVersion(void) {
    return QELPRT_VERSION_STRING;
}
