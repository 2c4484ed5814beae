/*
 * Asks the dynamic linker which file holds this code and Linux's /proc which program is running; a
 * failed lookup gives an empty string.
 */
#include "job/ModulePaths.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace qelprt {
namespace {

std::string AbsolutePath(const char* path) {
    std::unique_ptr<char, decltype(&free)> resolved(realpath(path, nullptr), &free);
    return resolved ? std::string(resolved.get()) : std::string(path);
}

}  // namespace

std::string OwnModulePath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&OwnModulePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    return AbsolutePath(info.dli_fname);
}

std::string HostExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink neither ends the text with a zero nor reports a cut, so a result filling the
        // buffer, say 4096 of 4096 bytes, is read again with twice the room.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace qelprt
