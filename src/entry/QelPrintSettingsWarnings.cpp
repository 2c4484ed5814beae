// The warnings about the print settings, for hosts: one a line.
#include <algorithm>
#include <string>
#include <vector>

#include "entry/ErrorReport.h"
#include "host/TPrintModel.h"
#include "qelprt/qelprt.h"

extern "C" __attribute__((nothrow)) QELPRT_API int32_t QelPrintSettingsWarnings(char* text,
                                                                                size_t textSize) {
    if (text != nullptr && textSize > 0) text[0] = '\0';
    try {
        const std::vector<std::string> warnings = GetPrintSettingsWarnings();
        std::string lines;
        for (std::string warning : warnings) {
            // A variable's value may hold a line break; each warning stays on its line.
            std::replace_if(
                warning.begin(), warning.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
            lines += warning;
            lines += '\n';
        }
        qelprt::CopyMessage(lines, text, textSize);
        return static_cast<int32_t>(warnings.size());
    } catch (...) {
        return -qelprt::ReportError(std::current_exception(), nullptr, 0);
    }
}
