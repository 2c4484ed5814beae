// WFDB behind the reader interface: a header is text whose record line starts with the record's
// name and its number of signals; "RECORD" also stands for "RECORD.hea".
#include <cctype>

#include "InputFile.h"
#include "Leads.h"
#include "Readers.h"

namespace qelprint::formats {
namespace {

bool HasRecordLine(std::string_view head) {
    if (head.find('\0') != std::string_view::npos) return false;
    while (!head.empty()) {
        const std::size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front())))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        const std::size_t blank = line.find_first_of(" \t");
        if (blank == std::string_view::npos) return false;
        std::string_view rest = line.substr(blank);
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
            rest.remove_prefix(1);
        return !rest.empty() && std::isdigit(static_cast<unsigned char>(rest.front()));
    }
    return false;
}

}  // namespace

bool IsWfdbHeader(const std::filesystem::path& path, std::string_view head) {
    if (path.extension() == ".hea") return true;  // its own errors say more than "no format"
    if (head.empty()) return CheckInputFile(path.string() + ".hea") == FileProblem::kNone;
    return HasRecordLine(head);
}

Recording ReadWfdb(const std::string& path, const TimeSpan& span) {
    return ReadWfdbRecording(path, span);
}

}  // namespace qelprint::formats
