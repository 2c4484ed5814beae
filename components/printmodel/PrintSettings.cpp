#include "printmodel/PrintSettings.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "host/ConfigLibrary.h"

namespace qelprt {
namespace {

constexpr std::string_view kSection = "PRINTMODEL";

// Read as the settings file's integers are: decimal with an optional sign, else the default.
std::int32_t ParseResolution(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end ? value : kDefaultResolutionDpi;
}

void Override(const char* variable, std::string& value) {
    const char* text = std::getenv(variable);
    if (text != nullptr && *text != '\0') value = text;
}

}  // namespace

PrintSettings ReadPrintSettings(const std::string& iniPath) {
    PrintSettings settings;
    const PrintSettings defaults;
    try {
        IniFile ini(iniPath);
        settings.Printer = ini.ReadString(kSection, "Printer", defaults.Printer);
        settings.Output = ini.ReadString(kSection, "Output", defaults.Output);
        settings.PreviewOutput = ini.ReadString(kSection, "PreviewOutput", defaults.PreviewOutput);
        settings.Resolution = ini.ReadInteger(kSection, "Resolution", defaults.Resolution);
        settings.PreviewCommand =
            ini.ReadString(kSection, "PreviewCommand", defaults.PreviewCommand);
        settings.Server = ini.ReadString(kSection, "Server", defaults.Server);
    } catch (const std::exception&) {
        settings = defaults;
    }
    Override("QELPRT_PRINTER", settings.Printer);
    Override("QELPRT_OUTPUT", settings.Output);
    Override("QELPRT_PREVIEWOUTPUT", settings.PreviewOutput);
    Override("QELPRT_PREVIEWCOMMAND", settings.PreviewCommand);
    Override("QELPRT_SERVER", settings.Server);
    if (const char* text = std::getenv("QELPRT_RESOLUTION"); text != nullptr && *text != '\0') {
        settings.Resolution = ParseResolution(text);
    }
    // An empty pattern would name no file; it means the default place.
    if (settings.Output.empty()) settings.Output = defaults.Output;
    if (settings.PreviewOutput.empty()) settings.PreviewOutput = defaults.PreviewOutput;
    if (settings.Resolution < kMinResolutionDpi || settings.Resolution > kMaxResolutionDpi) {
        settings.Resolution = kDefaultResolutionDpi;
    }
    return settings;
}

PrintSettings WithDestination(PrintSettings settings, const TPrintDestination& destination) {
    if (destination.Output) settings.Output = settings.PreviewOutput = *destination.Output;
    if (destination.Printer) settings.Printer = *destination.Printer;
    if (destination.Server) settings.Server = *destination.Server;
    if (destination.Resolution) settings.Resolution = *destination.Resolution;
    return settings;
}

PrintSettings ReadPrintSettings() {
    const char* dir = GetECGINIDir();
    return ReadPrintSettings(std::string(dir == nullptr ? "" : dir) + "/qelsorvel.ini");
}

}  // namespace qelprt
