// The printer model (PRINT_MODEL 0): the document as PDF, submitted to a CUPS destination.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "host/Export.h"
#include "printmodel/CairoDocumentModel.h"

namespace qelprt {

struct CupsJob {
    std::string destination;
    int id = 0;
};

// Submits a PDF document as one job to the print service `server` names (a socket path or
// host[:port]) or, when that is empty, the one libcups finds now (CUPS_SERVER, client.conf),
// at `printer` ("name" or "name/instance", with the instance's options) or, when that is
// empty, at the default destination. Returns once the service has the whole document. The
// server is libcups's setting for the calling thread while the job is submitted, and is reset
// (cupsSetServer(NULL)) afterwards, so that every job looks it up afresh.
// Errors are QelError(QELPRT_E_PRINTER): "the print service is not running (...)" when it
// cannot be reached, "no printer: ..." when the destination does not exist or none is the
// default, "the printer <name> refused the job: ..." otherwise; a job left half-submitted is
// cancelled. Connecting and each request wait at most `timeoutSeconds` for the service; one that
// does not answer in time is "the print service at ... does not answer (...)".
QEL_EXPORT CupsJob SubmitPdfToCups(std::string_view pdf, const std::string& printer,
                                   const std::string& title, const std::string& server = {},
                                   int timeoutSeconds = kDefaultPrintServiceTimeoutSeconds);

class QEL_EXPORT CupsPrintModel final : public CairoDocumentModel {
public:
    explicit CupsPrintModel(PrintSettings settings,
                            std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());

    // Submits the document to the Printer setting's destination at the Server setting's print
    // service. Writes no file.
    void Print() override;
    // Preview (inherited) writes the PDF to the PreviewOutput pattern.

    // The job the last Print submitted; id 0 before.
    const CupsJob& LastJob() const { return job_; }

private:
    CupsJob job_;
};

// The title of the jobs the printer model submits.
inline constexpr std::string_view kCupsJobTitle = "ECG report";

}  // namespace qelprt
