// A report made the way `qelprint FILE` makes it: by running qelprint, so that the node prints
// exactly what the command prints, and a recording that crashes a report takes only that run.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qelnode {

struct RunResult {
    int exitCode = -1;   // -1: killed or could not start
    std::string errors;  // its standard error
};

// Runs `program` with `args` (no shell), waiting for it; its standard error is collected.
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// The PDF an Encapsulated PDF holds; throws std::runtime_error.
std::string PdfOfReport(const std::filesystem::path& dcm);

// The SOP Instance UID of a DICOM file; empty when it has none.
std::string SopInstanceUidOf(const std::filesystem::path& dcm);

}  // namespace qelnode
