/* The report library: one call prints one ECG report.
 *
 *   QelPrintTask(&ecg, info);   C++ hosts; an error ends the report and arrives as
 *                               qelprt::QelError (qelprt/error.hpp), derived from
 *                               std::runtime_error.
 *   QelPrintTaskEx(&ecg, info, msg, sizeof msg)
 *                               hosts in C or other languages: never throws, returns
 *                               QELPRT_OK or one of the codes below, with a message.
 *
 * info.PRINT_MODEL selects the output: 0 printer, 1 PDF file, 2 PNG pages, 3 SVG pages,
 * 4 trace (JSON lines of every drawing operation). info.OUTPUT_MODE 0 prints, 1 previews,
 * any other value finishes the document without either. The caller's TestInfo and texts are
 * never changed. */
#ifndef QELPRT_QELPRT_H
#define QELPRT_QELPRT_H

#include <stddef.h>
#include <stdint.h>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

#if defined(QELPRT_BUILD)
#define QELPRT_API __attribute__((visibility("default")))
#else
#define QELPRT_API
#endif

/* Error codes of QelPrintTaskEx and of qelprt::QelError::code(). */
enum {
    QELPRT_OK = 0,
    QELPRT_E_ARGUMENT = 1, /* no ECG record, or print options that cannot be used */
    QELPRT_E_NO_MODEL = 2, /* PRINT_MODEL names no print model */
    QELPRT_E_DATA = 3,     /* a text the report must read is not what it should be */
    QELPRT_E_PICTURE = 4,  /* the picture file cannot be opened or is not a bitmap */
    QELPRT_E_OUTPUT = 5,   /* the document cannot be written where it should go */
    QELPRT_E_PRINTER = 6,  /* no printer, or the print service refused the job */
    QELPRT_E_FONT = 7,     /* the fonts the report needs are not installed */
    QELPRT_E_MEMORY = 8,   /* memory ran out */
    QELPRT_E_INTERNAL = 99 /* anything else */
};

#ifdef __cplusplus
extern "C" {
#endif

QELPRT_API void QelPrintTask(TEcgRecord* ecg, TestInfo info);

/* The same report. Returns QELPRT_OK, or an error code with the reason in `message`: UTF-8,
 * NUL-terminated, cut to fit messageSize bytes with the NUL, never inside a character (so it
 * may end up to three bytes short of the buffer). On success message is the empty text.
 * A null `message` takes no message, whatever messageSize says; the code still comes back and
 * the report is printed as with a buffer. messageSize 0 writes nothing into message. */
QELPRT_API int32_t QelPrintTaskEx(TEcgRecord* ecg, TestInfo info, char* message, size_t messageSize)
    __attribute__((nothrow));

#ifdef __cplusplus
}
#endif

#endif
