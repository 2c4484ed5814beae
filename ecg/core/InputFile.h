// Reading the files a record or patient file names. Only regular files are read: a FIFO, device
// or socket named by a header would otherwise block qelprint or feed it without end. Reads are
// bounded by the size the file system gives, and a file that holds more than that size (the
// files of /proc and /sys say 0) is refused, so no read runs without end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/Descriptor.h"

namespace qelecg {

enum class FileProblem {
    kNone,
    kCannotOpen,
    kFolder,
    kNotRegular,
    kCannotRead,
    kSizeDisagrees,
    kTooLarge,
};

// The largest text file (header, patient file) read whole.
inline constexpr std::int64_t kMaxTextFileBytes = std::int64_t{16} << 20;

// A regular file opened without waiting on it, read in parts by offset.
class InputFile {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // kNone when the file is a regular file that can be read and ends where its size says.
    FileProblem problem() const { return problem_; }
    std::int64_t size() const { return size_; }

    // Exactly `length` bytes from `offset` into `bytes`, which must lie within size(); false when
    // the file holds fewer (it changed since it was opened) or cannot be read.
    bool ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const;

private:
    Descriptor file_;
    std::int64_t size_ = 0;
    FileProblem problem_ = FileProblem::kNone;
};

// Opens the file without waiting on it and tells whether it is a regular file that can be read.
FileProblem CheckInputFile(const std::filesystem::path& path);

// The whole file into bytes, when it holds at most `limit` bytes; bytes is left empty on a
// problem.
FileProblem ReadInputFile(const std::filesystem::path& path, std::string& bytes,
                          std::int64_t limit = kMaxTextFileBytes);

// "cannot open the header file", "is a folder, not a header file", ... for kind "header file".
std::string Describe(FileProblem problem, const std::string& kind);

}  // namespace qelecg
