/*
 * Translates between the host's options record and the library's own types, in both directions.
 * ReadPrintOptions checks the fields and builds a ReportRequest, throwing at the first value it
 * cannot use. WritePaths and WriteWarnings put results back into the same record through shared
 * line helpers. Both directions test a field against the caller's Size before touching it, so a
 * host built with a shorter record keeps working.
 */
#include "entry/PrintOptions.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "qelprt/error.hpp"

namespace qelprt {
namespace {

constexpr std::uint32_t kSmallestSize = offsetof(QelPrintOptions, PrintModel);
constexpr std::int32_t kMaxAgeYears = 150;
// As long as the build info section a program may carry instead.
constexpr std::size_t kMaxHostVersion = 255;

// A field exists for the caller when it lies wholly within the Size the caller gave.
#define QEL_HAS(options, field) \
    ((options).Size >= offsetof(QelPrintOptions, field) + sizeof((options).field))

[[noreturn]] void Unusable(const std::string& why) {
    throw QelError(QELPRT_E_ARGUMENT, "the print options cannot be used: " + why);
}

// Null becomes nullopt while "" stays an engaged empty string; the Destination check below depends
// on that difference.
std::optional<std::string> Text(const char* text) {
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

}  // namespace

ReportRequest ReadPrintOptions(const QelPrintOptions& options) {
    if (options.Size < kSmallestSize)
        Unusable("Size " + std::to_string(options.Size) + " is below " +
                 std::to_string(kSmallestSize));
    ReportRequest request;
    const std::uint32_t given = options.Given;
    // Size tells whether the field exists in the caller's memory, the Given bit whether the caller
    // set it. Size is tested first so that a field beyond the record is not read.
    if (QEL_HAS(options, PrintModel) && (given & QELPRT_GIVEN_PRINT_MODEL))
        request.PrintModel = options.PrintModel;
    if (QEL_HAS(options, OutputMode) && (given & QELPRT_GIVEN_OUTPUT_MODE))
        request.OutputMode = options.OutputMode;
    if (QEL_HAS(options, LeadCount) && (given & QELPRT_GIVEN_LEAD_COUNT)) {
        if (options.LeadCount < 0)
            Unusable("LeadCount " + std::to_string(options.LeadCount) + " is below 0");
        request.LeadCount = options.LeadCount;
    }
    // No Given bit here: 0 means unset and leaves the request's default, so the range check
    // applies to nonzero values.
    if (QEL_HAS(options, Resolution) && options.Resolution != 0) {
        if (options.Resolution < kMinResolutionDpi || options.Resolution > kMaxResolutionDpi)
            Unusable("Resolution " + std::to_string(options.Resolution) + " is not " +
                     std::to_string(kMinResolutionDpi) + " to " +
                     std::to_string(kMaxResolutionDpi) + " dots per inch");
        request.Destination.Resolution = options.Resolution;
    }
    if (QEL_HAS(options, Destination)) {
        request.Destination.Output = Text(options.Destination);
        if (request.Destination.Output && request.Destination.Output->empty())
            Unusable("Destination is empty");
    }
    // An age of 0 is valid, so a Given bit has to mark the field as set.
    if (QEL_HAS(options, AgeYears) && (given & QELPRT_GIVEN_AGE_YEARS)) {
        if (options.AgeYears < 0 || options.AgeYears > kMaxAgeYears)
            Unusable("AgeYears " + std::to_string(options.AgeYears) + " is not 0 to " +
                     std::to_string(kMaxAgeYears));
        request.AgeYears = options.AgeYears;
    }
    if (QEL_HAS(options, FilterNote) && options.FilterNote != nullptr)
        request.FilterNote = options.FilterNote;
    if (QEL_HAS(options, HostVersion) && options.HostVersion != nullptr) {
        const std::string_view version = options.HostVersion;
        if (version.size() > kMaxHostVersion)
            Unusable("HostVersion is longer than " + std::to_string(kMaxHostVersion) + " bytes");
        // The cast matters where char is signed: bytes from 0x80 up, as in UTF-8 text, would be
        // negative and count as control characters.
        for (const char c : version)
            if (static_cast<unsigned char>(c) < 0x20)
                Unusable("HostVersion holds a control character (a line break or a tab)");
        request.HostVersion = std::string(version);
    }
    if (QEL_HAS(options, Printer)) request.Destination.Printer = Text(options.Printer);
    if (QEL_HAS(options, PrintServer)) request.Destination.Server = Text(options.PrintServer);
    return request;
}

namespace {

// Counts one '\n' per line but not the final NUL, so a buffer for everything needs this length
// plus 1. "a.pdf" and "b.pdf" give 12 and need 13 bytes.
std::size_t LinesLength(const std::vector<std::string>& lines) {
    std::size_t length = 0;
    for (const std::string& line : lines) length += line.size() + 1;
    return length;
}

// The whole lines that fit in size bytes, each followed by '\n', then a NUL.
void CopyLines(const std::vector<std::string>& lines, char* buffer, std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) return;
    std::size_t at = 0;
    for (const std::string& line : lines) {
        // The >= keeps a byte for the NUL. With two five-character lines and size 12, the first
        // ends at 6, then 6 + 5 + 1 reaches 12 and the second is left out. Stopping here, rather
        // than skipping, keeps the output an unbroken run from the first line.
        if (at + line.size() + 1 >= size) break;
        std::memcpy(buffer + at, line.data(), line.size());
        at += line.size();
        buffer[at++] = '\n';
    }
    buffer[at] = '\0';
}

}  // namespace

// Length and count describe the full list even when the buffer is null or too small, so a host can
// tell that lines were left out.
void WritePaths(QelPrintOptions& options, const std::vector<std::string>& paths) noexcept {
    if (QEL_HAS(options, PathsLength)) options.PathsLength = LinesLength(paths);
    if (QEL_HAS(options, PathCount)) options.PathCount = static_cast<std::int32_t>(paths.size());
    if (QEL_HAS(options, PathsSize)) CopyLines(paths, options.Paths, options.PathsSize);
}

void WriteWarnings(QelPrintOptions& options, const std::vector<std::string>& warnings) noexcept {
    if (QEL_HAS(options, WarningsLength)) options.WarningsLength = LinesLength(warnings);
    if (QEL_HAS(options, WarningCount))
        options.WarningCount = static_cast<std::int32_t>(warnings.size());
    if (QEL_HAS(options, WarningsSize)) CopyLines(warnings, options.Warnings, options.WarningsSize);
}

#undef QEL_HAS

}  // namespace qelprt
