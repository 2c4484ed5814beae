// The one entry point of the print model library.
#include <utility>

#include "host/TPrintModel.h"
#include "printmodel/PrintSettings.h"
#include "printmodel/TraceModel.h"

#ifdef QELPRT_HAVE_CAIRO
#include "printmodel/CairoDocumentModel.h"
#endif
#ifdef QELPRT_HAVE_QPDF
#include "printmodel/QpdfDocumentModel.h"
#endif
#ifdef QELPRT_HAVE_CUPS
#include "printmodel/CupsPrintModel.h"
#ifdef QELPRT_HAVE_QPDF
#include "printmodel/QpdfCupsPrintModel.h"
#endif
#endif

// Passes an empty destination, so both entry points share the one switch below.
qelprt::TPrintModel* GetPrintModelEx(std::int32_t /*reserved*/, std::int32_t printModel) {
    return GetPrintModelFor(printModel, {});
}

// Creates the model with new and keeps no pointer to it, so the caller takes it over and has to
// check for nullptr first.
qelprt::TPrintModel* GetPrintModelFor(std::int32_t printModel,
                                      const qelprt::TPrintDestination& destination) {
    using namespace qelprt;
    // Called inside the cases, so the settings are read afresh for a model that is created and not
    // at all when printModel selects none.
    auto settings = [&] { return WithDestination(ReadPrintSettings(), destination); };
    switch (printModel) {
        case kPrintModelTrace:
            return new TraceModel(settings());
#ifdef QELPRT_HAVE_CAIRO
        case kPrintModelPdf: {
            PrintSettings pdf = settings();
#ifdef QELPRT_HAVE_QPDF
            // Writer is consulted only in a build with qpdf; in other builds, or for another
            // Writer value, the Cairo model is made. The return keeps the moved-from settings from
            // being used again below.
            if (pdf.Writer == PdfWriter::Qpdf) return new QpdfDocumentModel(std::move(pdf));
#endif
            return new CairoDocumentModel(DocumentFormat::Pdf, std::move(pdf));
        }
        case kPrintModelPng:
            return new CairoDocumentModel(DocumentFormat::Png, settings());
        case kPrintModelSvg:
            return new CairoDocumentModel(DocumentFormat::Svg, settings());
#endif
#ifdef QELPRT_HAVE_CUPS
        case kPrintModelPrinter: {
            PrintSettings printer = settings();
#ifdef QELPRT_HAVE_QPDF
            if (printer.Writer == PdfWriter::Qpdf)
                return new QpdfCupsPrintModel(std::move(printer));
#endif
            return new CupsPrintModel(std::move(printer));
        }
#endif
        default:
            // Also the document models in a build without Cairo (or the printer without CUPS).
            return nullptr;
    }
}
