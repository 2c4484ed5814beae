// Where and how the print models deliver a document: read from the host's settings file for
// every new model, each key overridable from the environment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/Export.h"
#include "host/TPrintModel.h"

namespace qelprt {

inline constexpr std::int32_t kDefaultResolutionDpi = 300;
// The most memory one raster page may take; kMaxResolutionDpi keeps an A4 page (4 bytes a
// pixel) within it: 139 MB at 600 dpi, where 2400 dpi would take 2.2 GB.
inline constexpr std::int64_t kMaxPageBytes = 160'000'000;

// How long the printer model waits for the print service to connect and to answer each
// request, seconds.
inline constexpr std::int32_t kDefaultPrintServiceTimeoutSeconds = 5;
inline constexpr std::int32_t kMinPrintServiceTimeoutSeconds = 1;
inline constexpr std::int32_t kMaxPrintServiceTimeoutSeconds = 300;

// Bytes of an A4 raster page at `dpi`, 4 bytes a pixel.
constexpr std::int64_t A4PageBytes(std::int32_t dpi) {
    const auto pixels = [dpi](std::int64_t tenthsOfMm) {
        return (tenthsOfMm * dpi + 127) / 254;  // to the nearest pixel
    };
    return pixels(2100) * pixels(2970) * 4;
}
static_assert(A4PageBytes(kMaxResolutionDpi) <= kMaxPageBytes);
static_assert(A4PageBytes(kMaxResolutionDpi + 100) > kMaxPageBytes);

// What writes the PDF of the PDF and printer models: this library's own pages on qpdf, or
// Cairo's PDF surface (the reference).
enum class PdfWriter { Qpdf, Cairo };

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
    // Seconds the printer model waits for the print service, for each request.
    std::int32_t PrintServiceTimeout = kDefaultPrintServiceTimeoutSeconds;
    // Key PdfWriter, "qpdf" or "cairo" (any case).
    PdfWriter Writer = PdfWriter::Qpdf;
    // Each value that could not be used as given, what was used instead and why. The library
    // reports nothing itself; a host may show them.
    std::vector<std::string> Warnings;
};

// Section PRINTMODEL of the file iniPath, keys Printer, Output, PreviewOutput, Resolution,
// PreviewCommand, Server, PrintServiceTimeout and PdfWriter. A missing file or key, or a file that
// cannot be read, gives the default. Each key is then replaced by the environment variable
// QELPRT_<KEY in capitals> when that is set and not empty. An empty Output or PreviewOutput, from
// either source, gives the default. A Resolution that is not a whole number gives the default; one
// below kMinResolutionDpi or above kMaxResolutionDpi gives that limit; each with a line in
// Warnings. PrintServiceTimeout likewise, within
// kMinPrintServiceTimeoutSeconds..kMaxPrintServiceTimeoutSeconds. Key PdfWriter (QELPRT_PDFWRITER)
// likewise: a name other than qpdf or cairo gives the default.
QEL_EXPORT PrintSettings ReadPrintSettings(const std::string& iniPath);

// The same for the host's settings file, GetECGINIDir()/qelsorvel.ini.
QEL_EXPORT PrintSettings ReadPrintSettings();

// The settings with what one report sets put over them: its Output pattern for both Output
// and PreviewOutput, its printer, server and resolution. The caller has checked the values.
QEL_EXPORT PrintSettings WithDestination(PrintSettings settings,
                                         const TPrintDestination& destination);

}  // namespace qelprt
