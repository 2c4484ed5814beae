// The settings reader on arbitrary file contents. Besides not failing, a value that is there is
// found whatever the fallback, and names compare without regard to ASCII case.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "host/ConfigLibrary.h"
#include "qelprt/error.hpp"

namespace {

using qelprt::fuzz::Check;

struct Name {
    std::string_view section, key, upperSection, upperKey;
};

// The names the library reads, a name before any section, and one GBK section name.
constexpr Name kNames[] = {
    {"printcfg", "wavelinewidth", "PRINTCFG", "WAVELINEWIDTH"},
    {"printcfg", "idname", "PRINTCFG", "IDNAME"},
    {"printcfg", "id", "PRINTCFG", "ID"},
    {"aboutecg", "page1diff", "ABOUTECG", "PAGE1DIFF"},
    {"printmodel", "output", "PRINTMODEL", "OUTPUT"},
    {"printmodel", "resolution", "PRINTMODEL", "RESOLUTION"},
    {"", "a", "", "A"},
    {"\xC5\xE4\xD6\xC3", "k", "\xC5\xE4\xD6\xC3", "K"},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static qelprt::fuzz::MemoryFile file;
    const std::string& path = file.Hold(data, size);
    try {
        const qelprt::IniFile ini(path);
        for (const Name& n : kNames) {
            const std::int32_t a = ini.ReadInteger(n.section, n.key, 1);
            const std::int32_t b = ini.ReadInteger(n.section, n.key, 2);
            Check(a == b || (a == 1 && b == 2), "an integer found does not depend on the fallback");
            Check(ini.ReadInteger(n.upperSection, n.upperKey, 1) == a, "integer names ignore case");

            const std::string s = ini.ReadString(n.section, n.key, "\x01missing");
            const std::string t = ini.ReadString(n.section, n.key, "\x02missing");
            Check(s == t || (s == "\x01missing" && t == "\x02missing"),
                  "a text found does not depend on the fallback");
            Check(ini.ReadString(n.upperSection, n.upperKey, "\x01missing") == s,
                  "text names ignore case");
            Check(s.find('\n') == std::string::npos, "a value is one line");
        }
    } catch (const qelprt::QelError& error) {
        // A file of settings is small; only memory can run out on the way.
        Check(error.code() == QELPRT_E_MEMORY, "reading settings fails only for memory");
    }
    return 0;
}
