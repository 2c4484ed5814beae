/*
 * Builds the PrintSettings of a new model in layers: the built-in defaults, then one section of an
 * ini file, then environment variables, each overriding the one before. The text keys are read in
 * a single try block, so a file that fails there counts as giving nothing. The whole numbers and
 * the PDF writer go through helpers that take the open IniFile, or null when there is none, and
 * add a line to Warnings for a value they cannot use as given. WithDestination finally lays one
 * report's own choices over the result.
 */
#include "printmodel/PrintSettings.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

#include "canvas/Gbk.h"
#include "host/ConfigLibrary.h"

namespace qelprt {
namespace {

// Shared by all keys; the environment variables do not carry the section's name.
constexpr std::string_view kSection = "PRINTMODEL";

// Read as the settings file's integers are: decimal with an optional sign; none otherwise.
std::optional<std::int32_t> ParseWholeNumber(std::string_view text) {
    // from_chars takes a minus but no plus, so a plus is dropped first: "+5" is read as "5". "+-5"
    // keeps its plus and is refused, as is a lone "+".
    if (text.size() > 1 && text[0] == '+' && text[1] != '-') text.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // On overflow from_chars still moves ptr past all the digits, so "99999999999" is a whole
    // number too large to hold and becomes the largest int32, which the caller then cuts to its
    // own limit. "99999999999x" stops short of the end and falls through to none. An out-of-range
    // result needs digits, so front() has a character to read.
    if (ec == std::errc::result_out_of_range && ptr == end)
        return text.front() == '-' ? std::numeric_limits<std::int32_t>::min()
                                   : std::numeric_limits<std::int32_t>::max();
    // An empty text is refused by from_chars itself; any trailing character, even a blank as in
    // "300 ", leaves ptr before the end.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// A whole-number setting, its limits and what is used without a usable value.
struct WholeNumber {
    // Also the name a warning starts with.
    const char* key;
    const char* variable;
    std::int32_t fallback, lowest, highest;
    const char* unit;
    const char* beyondHighest;  // why the highest is the highest, or ""
};

constexpr WholeNumber kResolution = {"Resolution",
                                     "QELPRT_RESOLUTION",
                                     kDefaultResolutionDpi,
                                     kMinResolutionDpi,
                                     kMaxResolutionDpi,
                                     "dpi",
                                     ", beyond which a page takes more than 160 MB"};
static_assert(kMaxPageBytes == 160'000'000, "the text above names the bound");

constexpr WholeNumber kServiceTimeout = {"PrintServiceTimeout",
                                         "QELPRT_PRINTSERVICETIMEOUT",
                                         kDefaultPrintServiceTimeoutSeconds,
                                         kMinPrintServiceTimeoutSeconds,
                                         kMaxPrintServiceTimeoutSeconds,
                                         "s",
                                         ""};

// The value the text asks for, within the limits; a warning quoting it as `shown` when it is not
// that.
std::int32_t UsableWholeNumber(const WholeNumber& setting, const std::string& text,
                               const std::string& shown, const std::string& source,
                               std::vector<std::string>& warnings) {
    const std::optional<std::int32_t> asked = ParseWholeNumber(text);
    // Adds the warning and hands back the value used, so that each case below is one return.
    // PrintServiceTimeout "900" from the variable reads: PrintServiceTimeout "900"
    // (QELPRT_PRINTSERVICETIMEOUT) is above the highest, 300 s: 300 s is used.
    const auto warn = [&](std::int32_t used, const std::string& why) {
        warnings.push_back(std::string(setting.key) + " \"" + shown + "\" (" + source + ") " + why +
                           ": " + std::to_string(used) + " " + setting.unit + " is used");
        return used;
    };
    const auto limit = [&](std::int32_t value) {
        return std::to_string(value) + " " + setting.unit;
    };
    // Text that is no number gives the default, while a number out of range gives the nearer
    // limit, which is closer to what was asked for.
    if (!asked) return warn(setting.fallback, "is not a whole number");
    if (*asked < setting.lowest)
        return warn(setting.lowest, "is below the lowest, " + limit(setting.lowest));
    if (*asked > setting.highest)
        return warn(setting.highest,
                    "is above the highest, " + limit(setting.highest) + setting.beyondHighest);
    return *asked;
}

// The setting from the file, else the environment when set and not empty; its default and no
// warning when neither gives it. A warning quotes the file's text in UTF-8, decoded from the GBK
// the file is read as, and the variable's as it is.
std::int32_t ReadWholeNumber(const WholeNumber& setting, const IniFile* ini,
                             const std::string& iniPath, std::vector<std::string>& warnings) {
    std::string text, source = iniPath;
    // A missing key reads as empty and so ends in the default without a warning, like an empty
    // one.
    if (ini != nullptr) text = ini->ReadString(kSection, setting.key, "");
    std::string shown = GbkToUtf8(text);
    if (const char* value = std::getenv(setting.variable); value != nullptr && *value != '\0') {
        // Text, quoted form and source change together, so a warning names the place the value
        // came from. A bad value in the file goes unmentioned when the variable replaces it.
        shown = text = value;
        source = setting.variable;
    }
    return text.empty() ? setting.fallback
                        : UsableWholeNumber(setting, text, shown, source, warnings);
}

// "qpdf" or "cairo" in any case; the default with a warning for another name.
PdfWriter ReadPdfWriter(const IniFile* ini, const std::string& iniPath,
                        std::vector<std::string>& warnings) {
    std::string text, source = iniPath;
    if (ini != nullptr) text = GbkToUtf8(ini->ReadString(kSection, "PdfWriter", ""));
    if (const char* value = std::getenv("QELPRT_PDFWRITER"); value != nullptr && *value != '\0') {
        text = value;
        source = "QELPRT_PDFWRITER";
    }
    std::string name = text;
    // Folds ASCII letters without regard to the locale; text keeps its spelling for the warning.
    for (char& c : name)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // The default is taken from the member initializer of PrintSettings, which stays the one place
    // that states it.
    if (name.empty()) return PrintSettings{}.Writer;
    if (name == "qpdf") return PdfWriter::Qpdf;
    if (name == "cairo") return PdfWriter::Cairo;
    warnings.push_back("PdfWriter \"" + text + "\" (" + source +
                       ") is neither qpdf nor cairo: the default is used");
    return PrintSettings{}.Writer;
}

// An empty variable counts as unset, so the environment can replace a text setting but cannot
// clear one the file gives.
void Override(const char* variable, std::string& value) {
    const char* text = std::getenv(variable);
    if (text != nullptr && *text != '\0') value = text;
}

}  // namespace

PrintSettings ReadPrintSettings(const std::string& iniPath) {
    PrintSettings settings;
    const PrintSettings defaults;
    std::unique_ptr<IniFile> ini;
    try {
        ini = std::make_unique<IniFile>(iniPath);
        settings.Printer = ini->ReadString(kSection, "Printer", defaults.Printer);
        settings.Output = ini->ReadString(kSection, "Output", defaults.Output);
        settings.PreviewOutput = ini->ReadString(kSection, "PreviewOutput", defaults.PreviewOutput);
        settings.PreviewCommand =
            ini->ReadString(kSection, "PreviewCommand", defaults.PreviewCommand);
        settings.Server = ini->ReadString(kSection, "Server", defaults.Server);
    } catch (const std::exception&) {
        // An exception halfway would leave some keys from the file and the rest at their defaults,
        // so all go back. Without ini the readers below skip the file too.
        settings = defaults;
        ini.reset();
    }
    // Done after the try block, so the environment counts even when the file could not be read.
    Override("QELPRT_PRINTER", settings.Printer);
    Override("QELPRT_OUTPUT", settings.Output);
    Override("QELPRT_PREVIEWOUTPUT", settings.PreviewOutput);
    Override("QELPRT_PREVIEWCOMMAND", settings.PreviewCommand);
    Override("QELPRT_SERVER", settings.Server);
    settings.Resolution = ReadWholeNumber(kResolution, ini.get(), iniPath, settings.Warnings);
    settings.PrintServiceTimeout =
        ReadWholeNumber(kServiceTimeout, ini.get(), iniPath, settings.Warnings);
    settings.Writer = ReadPdfWriter(ini.get(), iniPath, settings.Warnings);
    // An empty pattern would name no file; it means the default place.
    if (settings.Output.empty()) settings.Output = defaults.Output;
    if (settings.PreviewOutput.empty()) settings.PreviewOutput = defaults.PreviewOutput;
    return settings;
}

PrintSettings WithDestination(PrintSettings settings, const TPrintDestination& destination) {
    // Presence is tested, not content: a member that is not set keeps the setting. The limits that
    // ReadWholeNumber applies are not applied again here.
    if (destination.Output) settings.Output = settings.PreviewOutput = *destination.Output;
    if (destination.Printer) settings.Printer = *destination.Printer;
    if (destination.Server) settings.Server = *destination.Server;
    if (destination.Resolution) settings.Resolution = *destination.Resolution;
    return settings;
}

PrintSettings ReadPrintSettings() {
    // A null directory is taken as an empty one, which makes the path /qelsorvel.ini.
    const char* dir = GetECGINIDir();
    return ReadPrintSettings(std::string(dir == nullptr ? "" : dir) + "/qelsorvel.ini");
}

}  // namespace qelprt

// Reads the settings afresh on each call, so the warnings describe the file and environment of
// now, not those an existing model was made with.
std::vector<std::string> GetPrintSettingsWarnings() { return qelprt::ReadPrintSettings().Warnings; }
