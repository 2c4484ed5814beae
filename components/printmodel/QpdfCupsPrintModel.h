// The printer model (PRINT_MODEL 0) on the PDF this library writes itself: the document of
// QpdfDocumentModel, submitted as CupsPrintModel submits Cairo's.
#pragma once

#include <memory>

#include "host/Export.h"
#include "printmodel/CupsPrintModel.h"
#include "printmodel/QpdfDocumentModel.h"

namespace qelprt {

class QEL_EXPORT QpdfCupsPrintModel final : public QpdfDocumentModel {
public:
    explicit QpdfCupsPrintModel(PrintSettings settings,
                                std::shared_ptr<const FontLibrary> fonts = FontLibrary::Shared());

    // Submits the document to the Printer setting's destination at the Server setting's print
    // service (SubmitPdfToCups). Writes no file; Preview writes the PDF.
    void Print() override;

    // The job the last Print submitted; id 0 before.
    const CupsJob& LastJob() const { return job_; }

private:
    CupsJob job_;
};

}  // namespace qelprt
