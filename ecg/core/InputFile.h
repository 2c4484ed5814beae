// Reading the files a record or patient file names. Only regular files are read: a FIFO, device
// or socket named by a header would otherwise block qelprint or feed it without end. Reads are
// bounded by the size the file system gives, and a file that holds more than that size (the
// files of /proc and /sys say 0) is refused, so no read runs without end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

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

// Bytes read in parts by offset: of a file, or of bytes in memory.
class RandomAccessBytes {
public:
    virtual ~RandomAccessBytes() = default;
    virtual std::int64_t size() const = 0;
    // Exactly `length` bytes from `offset` into `bytes`; false when there are fewer.
    virtual bool ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const = 0;
};

// Bytes held in memory, which must outlive it.
class MemoryBytes final : public RandomAccessBytes {
public:
    explicit MemoryBytes(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    bool ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const override;

private:
    std::string_view bytes_;
};

// A regular file opened without waiting on it, read in parts by offset.
class InputFile final : public RandomAccessBytes {
public:
    explicit InputFile(const std::filesystem::path& path);
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // kNone when the file is a regular file that can be read and ends where its size says.
    FileProblem problem() const { return problem_; }
    std::int64_t size() const override { return size_; }

    // Exactly `length` bytes from `offset` into `bytes`, which must lie within size(); false when
    // the file holds fewer (it changed since it was opened) or cannot be read.
    bool ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const override;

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

// "cannot open the header file", "is a folder, not a header file", ... for kind "header file";
// `limit` is the size kTooLarge was told for.
std::string Describe(FileProblem problem, const std::string& kind,
                     std::int64_t limit = kMaxTextFileBytes);

}  // namespace qelecg
