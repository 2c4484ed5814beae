/*
 * Sends the PDF its base class makes to a print service and keeps the job that results.
 */
#include "printmodel/QpdfCupsPrintModel.h"

#include <string>
#include <utility>

namespace qelprt {

QpdfCupsPrintModel::QpdfCupsPrintModel(PrintSettings settings,
                                       std::shared_ptr<const FontLibrary> fonts)
    : QpdfDocumentModel(std::move(settings), std::move(fonts)) {}

void QpdfCupsPrintModel::Print() {
    const std::string& document = Document("Print");
    // Assigned after the submission returns: when that throws, job_ still holds the job before.
    job_ = SubmitPdfToCups(document, Settings().Printer, std::string(kCupsJobTitle),
                           Settings().Server, Settings().PrintServiceTimeout);
}

}  // namespace qelprt
