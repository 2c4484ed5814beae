/* Loads the library from its file by name, as an interpreter's foreign-function module does
 * (Python's ctypes.CDLL), and asks its version: the library must find its own dependencies. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "qelprt/qelprt.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: loader LIBRARY\n");
        return 2;
    }
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == NULL) {
        fprintf(stderr, "loader: %s\n", dlerror());
        return 1;
    }
    const char* (*version)(void) = (const char* (*)(void))dlsym(library, "QelPrintVersion");
    const int same = version != NULL && strcmp(version(), QELPRT_VERSION_STRING) == 0;
    printf("loaded %s: version %s\n", argv[1], version != NULL ? version() : "(none)");
    dlclose(library);
    return same ? 0 : 1;
}
