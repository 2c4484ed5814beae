// The configuration library: where the host's settings live, what version a file carries, and
// reading INI files with Windows profile semantics.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "host/Export.h"

extern "C" {
// The host's configuration directory, NUL-terminated, without a trailing separator:
// $QELPRT_CONFIG_DIR when set, else $XDG_CONFIG_HOME/qelsorvel, else ~/.config/qelsorvel.
// The text stays valid until the calling thread calls again.
QEL_EXPORT const char* GetECGINIDir(void);
// The version text recorded in the ELF file at `path` ("" when it has none or cannot be read).
// The text stays valid until the calling thread calls again.
QEL_EXPORT const char* GetBuildInfo(const char* path);
}

namespace qelprt {

// One INI file, parsed when opened. Section and key names compare without regard to case,
// values are trimmed; the first occurrence of a key in the first section of that name wins.
// A missing file, section or key gives the default.
class QEL_EXPORT IniFile {
public:
    explicit IniFile(const std::string& path);
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // Decimal with an optional sign, within Int32; anything else gives the default.
    std::int32_t ReadInteger(std::string_view section, std::string_view key,
                             std::int32_t fallback) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

private:
    struct Entries;
    std::unique_ptr<Entries> entries_;
};

}  // namespace qelprt
