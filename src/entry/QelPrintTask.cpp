// The library's exports.
#include "entry/ErrorReport.h"
#include "entry/PrintOptions.h"
#include "job/TQelPrtDllClass.h"
#include "qelprt/qelprt.h"

extern "C" {

// Has no catch, so an exception from the report reaches the caller; the two entries below turn it
// into a code instead.
QELPRT_API void QelPrintTask(TEcgRecord* ecg, TestInfo info) { qelprt::RunPrintTask(ecg, info); }

__attribute__((nothrow)) QELPRT_API int32_t QelPrintTaskEx(TEcgRecord* ecg, TestInfo info,
                                                           char* message, size_t messageSize) {
    // Emptied up front so that a successful call leaves an empty text, not the previous one.
    if (message != nullptr && messageSize > 0) message[0] = '\0';
    try {
        qelprt::RunPrintTask(ecg, info);
        return QELPRT_OK;
    } catch (...) {
        return qelprt::ReportError(std::current_exception(), message, messageSize);
    }
}

__attribute__((nothrow)) QELPRT_API int32_t QelPrintTaskOpt(TEcgRecord* ecg, TestInfo info,
                                                            QelPrintOptions* options, char* message,
                                                            size_t messageSize) {
    if (options == nullptr) return QelPrintTaskEx(ecg, info, message, messageSize);
    if (message != nullptr && messageSize > 0) message[0] = '\0';
    try {
        // Clears the outputs before anything can throw, so a failed call reports zero paths and
        // warnings instead of stale ones. This may precede the check of Size because each write
        // tests its own field.
        qelprt::WritePaths(*options, {});
        qelprt::WriteWarnings(*options, {});
        // An unusable option throws here, before the report starts.
        const qelprt::ReportRequest request = qelprt::ReadPrintOptions(*options);
        const qelprt::ReportOutcome outcome = qelprt::RunPrintTask(ecg, info, request);
        qelprt::WritePaths(*options, outcome.Files);
        qelprt::WriteWarnings(*options, outcome.Warnings);
        return QELPRT_OK;
    } catch (...) {
        return qelprt::ReportError(std::current_exception(), message, messageSize);
    }
}
}
