/* The report library: one call prints one ECG report.
 *
 *   QelPrintTask(&ecg, info);   C++ hosts; an error ends the report and arrives as
 *                               qelprt::QelError (qelprt/error.hpp), derived from
 *                               std::runtime_error.
 *   QelPrintTaskEx(&ecg, info, msg, sizeof msg)
 *                               hosts in C or other languages: never throws, returns
 *                               QELPRT_OK or one of the codes below, with a message.
 *
 *   QelPrintTaskOpt(&ecg, info, &options, msg, sizeof msg)
 *                               the same, sent where `options` says for this call alone, with
 *                               the number of Leads entries and the paths written, the filter
 *                               note printed and the texts that did not fit.
 *
 * info.PRINT_MODEL selects the output: 0 printer, 1 PDF file, 2 PNG pages, 3 SVG pages,
 * 4 trace (JSON lines of every drawing operation). info.OUTPUT_MODE 0 prints, 1 previews,
 * any other value finishes the document without either:
 *
 *   PRINT_MODEL   OUTPUT_MODE 0             OUTPUT_MODE 1                other OUTPUT_MODE
 *   0 printer     a PDF job to the print    a PDF written to PreviewOut- nothing sent or
 *                 service; Paths: none      put (or Destination), the    written; Paths: none
 *                                           preview command started on   (QelPrintTaskOpt
 *                                           it; Paths: that file         with a Destination:
 *   1 to 4        written to Output (or     written to PreviewOutput (or QELPRT_E_ARGUMENT,
 *   (files)       Destination); Paths: the  Destination), the preview    as nothing would go
 *                 files, one per page for   command started on the first there)
 *                 PNG and SVG               file; Paths: the files
 *
 * Output, PreviewOutput and PreviewCommand are settings ([PRINTMODEL], qelprt.conf(5)); an
 * empty PreviewCommand starts nothing, so a preview then only writes its files. A report that
 * fails leaves no file: when the preview command cannot be started the files just written are
 * removed again, and the call returns QELPRT_E_OUTPUT with PathCount 0.
 * The caller's TestInfo and texts are never changed. What is read of the ECG record is set out
 * in qelprt/host/ECGClass.h; values no page can be drawn from end the report with
 * QELPRT_E_DATA naming the field. The manual pages qelprt(3) and qelprt.conf(5) describe the
 * library and its settings file.
 *
 * Threads. The three entry points may be called from any number of threads at once, each call
 * one report on its caller's thread. Calls may share one ECG record, its buffers and texts,
 * which are only read; none of it may change while a call that reads it runs. Shared by the
 * whole process, and not to be changed while any report runs:
 *   - the environment: the configuration folder (QELPRT_CONFIG_DIR, XDG_CONFIG_HOME, HOME),
 *     the QELPRT_ overrides of the [PRINTMODEL] settings, CUPS_SERVER (printer model) and
 *     PATH (preview command) are read during every report. setenv, unsetenv or putenv in any
 *     thread meanwhile is undefined behaviour in the C library: to send reports to different
 *     places at once, give each call its own QelPrintOptions instead;
 *   - the settings file <config dir>/qelsorvel.ini, read afresh by every report: replace it by
 *     renaming a complete new file over it, never by writing it in place;
 *   - the working folder, against which relative output patterns resolve (no chdir);
 *   - the font configuration: the first report that draws with Cairo takes fontconfig's
 *     current configuration (loading it if the process has none, as FcInit would) and adds the
 *     library's four font aliases to it; it is kept until the process ends, so fonts installed
 *     later are not seen. A host's own configuration is never replaced; a host that matches
 *     fonts on other threads should start its first report before them. Each thread that
 *     draws keeps a font map of its own for the thread's life;
 *   - the print service: the printer model sets libcups's server (cupsSetServer) for the
 *     calling thread while it submits a job and resets it (cupsSetServer(NULL)) afterwards.
 * The host run-time functions of qelprt/hostrt.h may be called from several threads, each on
 * objects of its own; texts may be shared, since their reference counts change atomically,
 * but one list or array must not be changed by two threads at once. */
#ifndef QELPRT_QELPRT_H
#define QELPRT_QELPRT_H

#include <stddef.h>
#include <stdint.h>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

/* The version of these headers; the build takes the project's version from here. The library
 * returns the version it was built with from QelPrintVersion(), so a host can tell the headers
 * it was compiled with from the library it loaded. The major number is the soname's
 * (libqelprt.so.MAJOR): a library with the same major number runs every host built against
 * headers of an equal or lower minor number. */
#define QELPRT_VERSION_MAJOR 0
#define QELPRT_VERSION_MINOR 4
#define QELPRT_VERSION_PATCH 0
#define QELPRT_VERSION_STRING "0.4.0"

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

/* The version of the loaded library, "MAJOR.MINOR.PATCH" as QELPRT_VERSION_STRING of the headers
 * it was built with; a static text. */
QELPRT_API const char* QelPrintVersion(void) __attribute__((nothrow));

/* The warnings about the print settings a report would read now, from the settings file's
 * [PRINTMODEL] section and the QELPRT_ variables: one for each value the library cannot use as
 * given (a Resolution, dots per inch, or PrintServiceTimeout, seconds, that is not a whole
 * number or lies beyond its limits), naming the key, the value and where it came from, and what
 * is used instead, with its unit. A report says nothing of them; a host may show them.
 * Returns the number of warnings, 0 when every value can be used, whether or not they fit.
 * `text` gets them one a line, each ended by "\n", as UTF-8 (a value from the file decoded from
 * its GBK; a variable's value and the file's path as the environment gives them; a line break
 * within a warning becomes a space), NUL-terminated and cut to fit textSize bytes with the NUL,
 * never inside a character, as QelPrintTaskEx cuts its message: fewer line ends than the number
 * returned mean the text was cut. A null `text` or textSize 0 writes nothing, and the number
 * still comes back. Never throws: on failure it returns a negated QELPRT_E_ code
 * (-QELPRT_E_MEMORY when memory ran out) with the empty text. May be called from any thread,
 * also while reports run, under the rules above for the environment and the settings file. */
QELPRT_API int32_t QelPrintSettingsWarnings(char* text, size_t textSize) __attribute__((nothrow));

/* ---- Per-call print options: QelPrintTaskOpt ------------------------------------------- */

/* Bits of QelPrintOptions.Given: which of the numbers below the call sets. */
enum {
    QELPRT_GIVEN_PRINT_MODEL = 1u << 0,
    QELPRT_GIVEN_OUTPUT_MODE = 1u << 1,
    QELPRT_GIVEN_LEAD_COUNT = 1u << 2,
    QELPRT_GIVEN_AGE_YEARS = 1u << 3
};

/* Where and how one report goes. Versioned by its size: the library reads a field only when
 * it lies wholly within Size bytes, so a record of an older header leaves the later fields
 * unset, and one of a newer header has its unknown fields ignored. Unset means what
 * QelPrintTaskEx does: TestInfo's PRINT_MODEL and OUTPUT_MODE, every lead entry a page draws,
 * and the settings file's [PRINTMODEL] keys (or their QELPRT_ variables). A record filled with
 * zeros apart from Size sets nothing. Texts are UTF-8 and NUL-terminated; null is unset. */
typedef struct QelPrintOptions {
    uint32_t Size;      /* sizeof(QelPrintOptions); at least 8 */
    uint32_t Given;     /* QELPRT_GIVEN_ bits */
    int32_t PrintModel; /* instead of info.PRINT_MODEL */
    int32_t OutputMode; /* instead of info.OUTPUT_MODE */
    int32_t LeadCount;  /* entries of ecg->Leads, 0 or more: none at or past it is read */
    int32_t Resolution; /* dots per inch, 72..600, of the PNG and printer models; 0: unset */
    /* Where a printed or previewed document is written, instead of Output or PreviewOutput:
     * a folder ending in "/" or an existing folder (".", "/srv/ecg"), whose files are named
     * "{unique}.{ext}", or a file name in the
     * naming rule of those settings (docs/trace-format.md): {unique}, {ext} and {page} are
     * filled in, and a name without {unique} (or, for page files, {page}) gets "-{unique}"
     * (and "-{page}") before its extension, so that no file is ever replaced. */
    const char* Destination;
    const char* Printer;     /* CUPS destination "name" or "name/instance"; "": the default */
    const char* PrintServer; /* CUPS server: a socket path or host[:port]; "": libcups's own */
    /* Written by the library, when they lie within Size: the files the report wrote, in page
     * order, each followed by '\n', as many whole paths as fit in PathsSize bytes with a NUL
     * after them (Paths may be null). PathsLength is the bytes all of them take without the
     * NUL, PathCount their number; both 0 when nothing was written, also on failure. */
    char* Paths;
    size_t PathsSize;
    size_t PathsLength;
    int32_t PathCount;
    /* With QELPRT_GIVEN_AGE_YEARS: the patient's age in whole years, 0..150, printed only where
     * BIRTHDAY and EXAM_TIME give no age (a recording that states the age but no dates). */
    int32_t AgeYears;
    /* Since 0.3.0. The filter the traces went through, printed two blanks after the speed and
     * gain note of every wave page (formats 0 to 4; the average beats have no such note), e.g.
     * "0.05–150 Hz  ~50 Hz". GBK, as TestInfo's texts, since it is printed as they are; null or
     * "" prints nothing. A note wider than the wave area is cut with "…", and a warning says so. */
    const char* FilterNote;
    /* Since 0.3.0. Written by the library, when they lie within Size: one warning for each text
     * the report shrank or cut to fit its room (a header row cut with "…", the diagnosis or the
     * clinical impression printed smaller, its lines run on, or cut at its box's end), naming
     * the page, the field and what was lost, e.g.
     *   page 5 (12x1 landscape): TREAD_ID cut to fit: "234" left out (3 characters)
     * and, since 0.4.0, before them, why BIRTHDAY and EXAM_TIME give no age (a date not in a
     * form the library reads, a day the calendar has not, day and month in an order the text
     * does not tell, an empty EXAM_TIME), or that the birthday lies after the examination (the
     * age printed then counts the years between them), e.g.
     *   BIRTHDAY "1961-02-30" is no day of the calendar: no age printed
     * The dates are read in these forms, each optionally with a time of day (hours:minutes
     * [:seconds[.fraction]] after a blank or "T", then a zone, read but not applied):
     * 1979-05-01, 1979/5/1, 1979.05.01, 19790501 (also 197905011230[00]), 01.05.1979 and
     * 1979年5月1日 (GBK). 01/05/1979 and 01-05-1979 are refused, as day or month may come first.
     * UTF-8, one a line, each followed by '\n', as many whole lines as fit in WarningsSize bytes
     * with a NUL after them (Warnings may be null), as Paths is written. WarningsLength is the
     * bytes all of them take without the NUL, WarningCount their number; both 0 when every text
     * was printed whole at its size and the dates said nothing to warn of, and on failure. */
    char* Warnings;
    size_t WarningsSize;
    size_t WarningsLength;
    int32_t WarningCount;
    /* Since 0.4.0. The host's version, printed after "Ver:" in the footer of every page, GBK
     * (as TestInfo's texts), at most 255 bytes and no control characters; "" prints nothing.
     * Null, or a record too short for it: the text of the ELF section ".qelbuildinfo" of the
     * host's program (/proc/self/exe), which a program may carry with
     *   __attribute__((section(".qelbuildinfo"), used))
     *   static const char qel_build_info[] = "2.1.0 2027-01-02";
     * in one of its own sources, and without such a section nothing. */
    const char* HostVersion;
} QelPrintOptions;

/* The report of QelPrintTaskEx, going where `options` says (null: exactly QelPrintTaskEx).
 * Options that cannot be used (Size below 8, a Resolution outside 72..600, a LeadCount below
 * 0, an empty Destination, a Destination with an OUTPUT_MODE other than 0 and 1, an AgeYears
 * outside 0..150, a HostVersion too long or with a control character) end the call with
 * QELPRT_E_ARGUMENT before anything is drawn. */
QELPRT_API int32_t QelPrintTaskOpt(TEcgRecord* ecg, TestInfo info, QelPrintOptions* options,
                                   char* message, size_t messageSize) __attribute__((nothrow));

#ifdef __cplusplus
}
#endif

#endif
