#include <algorithm>

#include "host/ConfigLibrary.h"
#include "job/TQelPrtDllClass.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

constexpr std::int32_t kDefaultWaveLineWidth = 1;
constexpr std::int32_t kMinWaveLineWidth = 1;
constexpr std::int32_t kMaxWaveLineWidth = 100;
constexpr std::int32_t kMaxPage1DiffMm = 100000;
constexpr std::string_view kDefaultIdField = "TREAD_ID";

}  // namespace

// The settings file is read afresh for every report and never written. A file, section or key
// that is missing gives the default; a file that cannot be read gives the defaults of the first
// three settings and keeps Page1Diff as far as it was read.
void TQelPrtDllClass::ReadSettings() {
    const char* dir = GetECGINIDir();
    std::string path = std::string(dir == nullptr ? "" : dir) + "/qelsorvel.ini";
    try {
        IniFile ini(path);
        WaveLineWidth = ini.ReadInteger("PRINTCFG", "WaveLineWidth", kDefaultWaveLineWidth);
        IdLabel = ini.ReadString("PRINTCFG", "IDNAME", gbk::kOutpatientNumber);
        IdField = ini.ReadString("PRINTCFG", "ID", kDefaultIdField);
        Page1Diff = ini.ReadInteger("ABOUTECG", "Page1Diff", 0);
        // Within what a page can use: a pen of billions of pixels would take minutes to stroke,
        // and a shift of billions of mm overflows the page arithmetic.
        WaveLineWidth = std::clamp(WaveLineWidth, kMinWaveLineWidth, kMaxWaveLineWidth);
        Page1Diff = std::clamp(Page1Diff, -kMaxPage1DiffMm, kMaxPage1DiffMm);
    } catch (const std::exception&) {
        WaveLineWidth = kDefaultWaveLineWidth;
        IdLabel = gbk::kOutpatientNumber;
        IdField = kDefaultIdField;
    }
}

}  // namespace qelprt
