/*
 * Returns the text of a file's .qelbuildinfo section, or "" on failure, in a per-thread string
 * that stays valid until that thread's next call.
 */
#include <string>

#include "config/ElfSection.h"
#include "host/ConfigLibrary.h"

extern "C" const char* GetBuildInfo(const char* path) {
    thread_local std::string text;
    text.clear();
    if (path == nullptr || *path == '\0') return text.c_str();
    try {
        const qelprt::config::FileByteSource file(path);
        text = qelprt::config::ReadElfSectionText(file, ".qelbuildinfo");
    } catch (...) {  // out of memory: nothing may escape into C callers
        text.clear();
    }
    return text.c_str();
}
