/*
 * Finds the command that shows a preview, from the environment or the settings file, and
 * separately looks a program up in PATH. An environment command wins and spares reading the file;
 * otherwise the settings folder is settled first and the ini parser's callback fills in the
 * command. Every way of finding nothing ends in an empty result, not an error.
 */
#include "PreviewProgram.h"

#include <ini.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace qelprint {
namespace fs = std::filesystem;
namespace {

fs::path SettingsFolder() {
    // Taken even when set but empty: the folder is then empty and no settings file is read.
    if (const char* dir = std::getenv("QELPRT_CONFIG_DIR")) return dir;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr && xdg[0] == '/')
        return fs::path(xdg) / "qelsorvel";
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0')
        return fs::path(home) / ".config" / "qelsorvel";
    return {};
}

int TakePreviewCommand(void* user, const char* section, const char* name, const char* value) {
    // Returning 1 for other entries too keeps the parser going; of duplicate entries the last
    // wins.
    if (strcasecmp(section, "PRINTMODEL") == 0 && strcasecmp(name, "PreviewCommand") == 0)
        *static_cast<std::string*>(user) = value;
    return 1;
}

}  // namespace

std::string ConfiguredPreviewCommand() {
    if (const char* env = std::getenv("QELPRT_PREVIEWCOMMAND"); env != nullptr && env[0] != '\0')
        return env;
    const fs::path folder = SettingsFolder();
    if (folder.empty()) return {};
    std::string command;
    // A file that is missing or cannot be read names no command, as for the library.
    ini_parse((folder / "qelsorvel.ini").c_str(), TakePreviewCommand, &command);
    return command;
}

std::optional<fs::path> FindProgram(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return std::nullopt;
    for (std::string_view rest = path; !rest.empty();) {
        const std::size_t colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // In "/a::/b" the empty middle entry is skipped, not read as the current folder.
        if (!folder.empty()) {
            const fs::path candidate = fs::path(folder) / name;
            // Folders pass the X_OK test too, hence the second check.
            if (::access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate))
                return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace qelprint
