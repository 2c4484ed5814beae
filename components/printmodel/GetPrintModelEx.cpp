// The one entry point of the print model library.
#include "host/TPrintModel.h"
#include "printmodel/PrintSettings.h"
#include "printmodel/TraceModel.h"

qelprt::TPrintModel* GetPrintModelEx(std::int32_t /*reserved*/, std::int32_t printModel) {
    using namespace qelprt;
    switch (printModel) {
        case kPrintModelTrace:
            return new TraceModel(ReadPrintSettings());
        case kPrintModelPrinter:
        case kPrintModelPdf:
        case kPrintModelPng:
        case kPrintModelSvg:
            return nullptr;  // the Cairo models of this build; none yet
        default:
            return nullptr;
    }
}
