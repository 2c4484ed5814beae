// The one entry point of the print model library.
#include "host/TPrintModel.h"
#include "printmodel/PrintSettings.h"
#include "printmodel/TraceModel.h"

#ifdef QELPRT_HAVE_CAIRO
#include "printmodel/CairoDocumentModel.h"
#endif
#ifdef QELPRT_HAVE_CUPS
#include "printmodel/CupsPrintModel.h"
#endif

qelprt::TPrintModel* GetPrintModelEx(std::int32_t /*reserved*/, std::int32_t printModel) {
    using namespace qelprt;
    switch (printModel) {
        case kPrintModelTrace:
            return new TraceModel(ReadPrintSettings());
#ifdef QELPRT_HAVE_CAIRO
        case kPrintModelPdf:
            return new CairoDocumentModel(DocumentFormat::Pdf, ReadPrintSettings());
        case kPrintModelPng:
            return new CairoDocumentModel(DocumentFormat::Png, ReadPrintSettings());
        case kPrintModelSvg:
            return new CairoDocumentModel(DocumentFormat::Svg, ReadPrintSettings());
#endif
#ifdef QELPRT_HAVE_CUPS
        case kPrintModelPrinter:
            return new CupsPrintModel(ReadPrintSettings());
#endif
        default:
            // Also the document models in a build without Cairo (or the printer without CUPS).
            return nullptr;
    }
}
