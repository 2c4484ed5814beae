// Where and how the print models deliver a document: read from the host's settings file for
// every new model, each key overridable from the environment.
#pragma once

#include <cstdint>
#include <string>

#include "host/Export.h"
#include "host/TPrintModel.h"

namespace qelprt {

inline constexpr std::int32_t kDefaultResolutionDpi = 300;

struct PrintSettings {
    // CUPS destination; empty for the system's default printer.
    std::string Printer;
    // File name patterns for Print and Preview; see OutputFiles.h for the placeholders.
    std::string Output = "~/qelsorvel/reports/report-{unique}.{ext}";
    std::string PreviewOutput = "~/.cache/qelsorvel/preview/preview-{unique}.{ext}";
    // Dots per inch of the raster and printer models, kMinResolutionDpi..kMaxResolutionDpi.
    std::int32_t Resolution = kDefaultResolutionDpi;
    // Started on the previewed file; empty for none.
    std::string PreviewCommand;
    // The print server of the printer model: a socket path or host[:port]; empty for libcups's
    // own choice (CUPS_SERVER, client.conf), looked up afresh for every report.
    std::string Server;
};

// Section PRINTMODEL of the file iniPath, keys Printer, Output, PreviewOutput, Resolution,
// PreviewCommand and Server. A missing file or key, or a file that cannot be read, gives the
// default. Each key is then replaced by the environment variable QELPRT_<KEY in capitals> when that
// is set and not empty. An empty Output or PreviewOutput, and a resolution outside the allowed
// range, from either source, give the default.
QEL_EXPORT PrintSettings ReadPrintSettings(const std::string& iniPath);

// The same for the host's settings file, GetECGINIDir()/qelsorvel.ini.
QEL_EXPORT PrintSettings ReadPrintSettings();

// The settings with what one report sets put over them: its Output pattern for both Output
// and PreviewOutput, its printer, server and resolution. The caller has checked the values.
QEL_EXPORT PrintSettings WithDestination(PrintSettings settings,
                                         const TPrintDestination& destination);

}  // namespace qelprt
