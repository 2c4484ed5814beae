/*
 * Composes the footer from the print time, the host's version and this library's build info, and
 * hands it to the model in 6 points.
 */
#include "host/ConfigLibrary.h"
#include "host/HostText.h"
#include "job/ModulePaths.h"
#include "job/TQelPrtDllClass.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

std::string BuildInfoOf(const std::string& path) {
    const char* info = GetBuildInfo(path.c_str());
    return info == nullptr ? std::string() : std::string(info);
}

}  // namespace

void TQelPrtDllClass::PrintPageFooter() {
    std::string text(gbk::kFooterPrintTime);
    text += Text(Info.PRINT_TIME);
    text += "      ";
    text += "ECG-Sorvel Ver:";
    // A HostVersion set to the empty text still counts as given.
    text += HostVersion ? *HostVersion : BuildInfoOf(HostExecutablePath());
    text += gbk::kFooterPrintVersion;
    text += BuildInfoOf(OwnModulePath());
    Model->SetFontSize(6);
    Model->PrintFooter(text);
}

}  // namespace qelprt
