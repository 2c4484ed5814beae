// Reading the files a record or patient file names. Only regular files are read: a FIFO, device
// or socket named by a header would otherwise block qelprint or feed it without end.
#pragma once

#include <filesystem>
#include <string>

namespace qelprint {

enum class FileProblem { kNone, kCannotOpen, kFolder, kNotRegular, kCannotRead };

// Opens the file without waiting on it and tells whether it is a regular file that can be read.
FileProblem CheckInputFile(const std::filesystem::path& path);

// The whole file into bytes; bytes is left empty on a problem.
FileProblem ReadInputFile(const std::filesystem::path& path, std::string& bytes);

// "cannot open the header file", "is a folder, not a header file", ... for kind "header file".
std::string Describe(FileProblem problem, const std::string& kind);

}  // namespace qelprint
