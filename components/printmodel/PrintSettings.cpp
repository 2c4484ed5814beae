#include "printmodel/PrintSettings.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string_view>

#include "host/ConfigLibrary.h"

namespace qelprt {
namespace {

constexpr std::string_view kSection = "PRINTMODEL";

// Read as the settings file's integers are: decimal with an optional sign; none otherwise.
std::optional<std::int32_t> ParseResolution(std::string_view text) {
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec == std::errc::result_out_of_range && ptr == end)
        return text.front() == '-' ? std::numeric_limits<std::int32_t>::min()
                                   : std::numeric_limits<std::int32_t>::max();
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// The resolution the text asks for, within the limits; a warning when it is not that.
std::int32_t UsableResolution(const std::string& text, const std::string& source,
                              std::vector<std::string>& warnings) {
    const std::optional<std::int32_t> asked = ParseResolution(text);
    const auto warn = [&](std::int32_t used, const std::string& why) {
        warnings.push_back("Resolution \"" + text + "\" (" + source + ") " + why + ": " +
                           std::to_string(used) + " dpi is used");
        return used;
    };
    if (!asked) return warn(kDefaultResolutionDpi, "is not a whole number");
    if (*asked < kMinResolutionDpi)
        return warn(kMinResolutionDpi,
                    "is below the lowest, " + std::to_string(kMinResolutionDpi) + " dpi");
    if (*asked > kMaxResolutionDpi)
        return warn(kMaxResolutionDpi, "is above the highest, " +
                                           std::to_string(kMaxResolutionDpi) +
                                           " dpi, beyond which a page takes more than " +
                                           std::to_string(kMaxPageBytes / 1'000'000) + " MB");
    return *asked;
}

void Override(const char* variable, std::string& value) {
    const char* text = std::getenv(variable);
    if (text != nullptr && *text != '\0') value = text;
}

}  // namespace

PrintSettings ReadPrintSettings(const std::string& iniPath) {
    PrintSettings settings;
    const PrintSettings defaults;
    std::string resolutionText, resolutionSource = iniPath;
    try {
        IniFile ini(iniPath);
        settings.Printer = ini.ReadString(kSection, "Printer", defaults.Printer);
        settings.Output = ini.ReadString(kSection, "Output", defaults.Output);
        settings.PreviewOutput = ini.ReadString(kSection, "PreviewOutput", defaults.PreviewOutput);
        resolutionText = ini.ReadString(kSection, "Resolution", "");
        settings.PreviewCommand =
            ini.ReadString(kSection, "PreviewCommand", defaults.PreviewCommand);
    } catch (const std::exception&) {
        settings = defaults;
        resolutionText.clear();
    }
    Override("QELPRT_PRINTER", settings.Printer);
    Override("QELPRT_OUTPUT", settings.Output);
    Override("QELPRT_PREVIEWOUTPUT", settings.PreviewOutput);
    Override("QELPRT_PREVIEWCOMMAND", settings.PreviewCommand);
    if (const char* text = std::getenv("QELPRT_RESOLUTION"); text != nullptr && *text != '\0') {
        resolutionText = text;
        resolutionSource = "QELPRT_RESOLUTION";
    }
    // An empty pattern would name no file; it means the default place.
    if (settings.Output.empty()) settings.Output = defaults.Output;
    if (settings.PreviewOutput.empty()) settings.PreviewOutput = defaults.PreviewOutput;
    if (!resolutionText.empty())
        settings.Resolution = UsableResolution(resolutionText, resolutionSource, settings.Warnings);
    return settings;
}

PrintSettings ReadPrintSettings() {
    const char* dir = GetECGINIDir();
    return ReadPrintSettings(std::string(dir == nullptr ? "" : dir) + "/qelsorvel.ini");
}

}  // namespace qelprt
