// The build-info reader on arbitrary images, from memory and through the file reader: the text
// is at most kMaxSectionText bytes without a NUL, and both readers find the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "config/ElfSection.h"
#include "host/ConfigLibrary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    namespace config = qelprt::config;
    static qelprt::fuzz::MemoryFile file;
    const config::MemoryByteSource image(data, size);
    for (std::string_view name : {".qelbuildinfo", ".comment", ".shstrtab", ""}) {
        const std::string text = config::ReadElfSectionText(image, name);
        Check(text.size() <= config::kMaxSectionText, "the text is cut to its limit");
        Check(text.find('\0') == std::string::npos, "the text ends at its first NUL");
    }
    const std::string fromMemory = config::ReadElfSectionText(image, ".qelbuildinfo");
    const std::string& path = file.Hold(data, size);
    Check(GetBuildInfo(path.c_str()) == fromMemory, "the file reader finds what memory holds");
    return 0;
}
