/*
 * Works out the settings directory from the environment: an override variable, then
 * XDG_CONFIG_HOME, then .config under HOME or under the home in the password database. The path is
 * neither created nor checked for existence, and it is empty when no home is found. The returned
 * pointer refers to a per-thread string, so it holds until the same thread calls again.
 */
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/ConfigLibrary.h"

namespace {

constexpr std::string_view kAppDir = "qelsorvel";

// "/a/b//" -> "/a/b", while "/" (or "//") stays "/".
std::string_view WithoutTrailingSlashes(std::string_view dir) {
    while (dir.size() > 1 && dir.back() == '/') dir.remove_suffix(1);
    return dir;
}

// base + "/" + rest without doubling the separator when base is "/".
std::string Join(std::string_view base, std::string_view rest) {
    base = WithoutTrailingSlashes(base);
    if (base == "/") base = {};
    std::string joined(base);
    joined += '/';
    joined += rest;
    return joined;
}

std::string PasswdHome() {
    const long hint = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::size_t size = hint > 0 ? static_cast<std::size_t>(hint) : 1024;
    std::vector<char> buffer;
    for (;;) {
        buffer.resize(size);
        passwd entry{};
        passwd* found = nullptr;
        const int rc = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the buffer was too small for the entry. Doubling stops at 1 MiB: from 1024
        // bytes that is ten more attempts.
        if (rc == ERANGE && size < (std::size_t{1} << 20)) {
            size *= 2;
            continue;
        }
        if (rc != 0 || found == nullptr || entry.pw_dir == nullptr) return {};
        // pw_dir points into buffer, so the conversion to std::string must happen before buffer
        // goes away.
        return entry.pw_dir;
    }
}

std::string ConfigDir() {
    // The override names the directory itself: kAppDir is not appended, and a relative path is
    // accepted.
    if (const char* dir = std::getenv("QELPRT_CONFIG_DIR")) {
        return std::string(WithoutTrailingSlashes(dir));
    }
    // A relative XDG_CONFIG_HOME is meaningless and is ignored, as other programs do.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/') {
        return Join(xdg, kAppDir);
    }
    std::string home;
    if (const char* env = std::getenv("HOME"); env != nullptr && env[0] != '\0') {
        home = env;
    } else {
        home = PasswdHome();
    }
    if (home.empty()) return {};
    return Join(home, std::string(".config/").append(kAppDir));
}

}  // namespace

extern "C" const char* GetECGINIDir(void) {
    thread_local std::string dir;
    try {
        dir = ConfigDir();
    } catch (...) {  // out of memory: nothing may escape into C callers
        dir.clear();
    }
    return dir.c_str();
}
