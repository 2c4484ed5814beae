/*
 * Opens files read-only and sorts out what cannot be read to an end before handing over content.
 * Inspect judges the open descriptor by its type, and InputFile then probes past the stated size
 * and keeps the problem found. Callers look at problem() before size() or ReadAt, which do not
 * check it. ReadInputFile runs these steps for a whole file under a limit, and Describe puts a
 * problem into words.
 */
#include "core/InputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace qelecg {
namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused after fstat.
int OpenWithoutWaiting(const std::filesystem::path& path) {
    // O_NOCTTY keeps a terminal named by the path from becoming the controlling one; O_CLOEXEC
    // keeps the descriptor out of programs started by exec.
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Call it straight after the open: for a negative descriptor it reads the errno that open left.
// `status` is filled only once fstat succeeds.
FileProblem Inspect(const Descriptor& file, struct stat& status) {
    if (file.get() < 0) return errno == EISDIR ? FileProblem::kFolder : FileProblem::kCannotOpen;
    if (::fstat(file.get(), &status) != 0) return FileProblem::kCannotRead;
    if (S_ISDIR(status.st_mode)) return FileProblem::kFolder;
    if (!S_ISREG(status.st_mode)) return FileProblem::kNotRegular;
    return FileProblem::kNone;
}

// Reads at `offset` until `length` bytes or the end; the bytes read, or -1.
ssize_t ReadFully(int fd, char* to, std::size_t length, std::int64_t offset) {
    std::size_t done = 0;
    while (done < length) {
        // pread may return fewer bytes than asked, so the loop goes on from `done`. It leaves the
        // descriptor's own position alone, so reads at different offsets do not disturb each
        // other.
        const ssize_t n = ::pread(fd, to + done, length - done, static_cast<off_t>(offset) + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// A file whose reads go on past its size is generated as it is read (/proc, /sys) and has no
// end to bound a read by. Eight bytes: some of those files refuse smaller reads.
FileProblem EndsAtItsSize(int fd, std::int64_t size) {
    std::array<char, 8> probe;
    // Reads from the first byte past the end. An empty regular file gives 0 bytes and passes; a
    // /proc file of stated size 0 gives some and is refused.
    const ssize_t n = ReadFully(fd, probe.data(), probe.size(), size);
    if (n < 0) return FileProblem::kCannotRead;
    return n == 0 ? FileProblem::kNone : FileProblem::kSizeDisagrees;
}

// "16 MiB", "1 GiB", "1000 bytes".
std::string SizeText(std::int64_t bytes) {
    // A unit is used only when it divides the size exactly: 3 << 29 bytes is no whole GiB and
    // reads "1536 MiB".
    if (bytes >= std::int64_t{1} << 30 && bytes % (std::int64_t{1} << 30) == 0)
        return std::to_string(bytes >> 30) + " GiB";
    if (bytes >= std::int64_t{1} << 20 && bytes % (std::int64_t{1} << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace

InputFile::InputFile(const std::filesystem::path& path) : file_(OpenWithoutWaiting(path)) {
    struct stat status {};
    problem_ = Inspect(file_, status);
    // size_ stays 0 here, as `status` may not have been filled.
    if (problem_ != FileProblem::kNone) return;
    size_ = status.st_size;
    problem_ = EndsAtItsSize(file_.get(), size_);
}

bool InputFile::ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const {
    // On failure `bytes` keeps this length, with whatever was read at its front, so a caller must
    // not use it after false.
    bytes.resize(length);
    return ReadFully(file_.get(), bytes.data(), length, offset) == static_cast<ssize_t>(length);
}

bool MemoryBytes::ReadAt(std::int64_t offset, std::size_t length, std::string& bytes) const {
    // The offset is checked first, so the subtraction cannot wrap below zero. Of 10 bytes, offset
    // 8 allows a length of at most 2.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size() ||
        length > bytes_.size() - static_cast<std::size_t>(offset)) {
        bytes.clear();
        return false;
    }
    bytes.assign(bytes_.substr(static_cast<std::size_t>(offset), length));
    return true;
}

// Does not probe past the size, so a /proc file can pass here and still be refused by
// ReadInputFile.
FileProblem CheckInputFile(const std::filesystem::path& path) {
    const Descriptor file(OpenWithoutWaiting(path));
    struct stat status {};
    return Inspect(file, status);
}

FileProblem ReadInputFile(const std::filesystem::path& path, std::string& bytes,
                          std::int64_t limit) {
    bytes.clear();
    const InputFile file(path);
    if (file.problem() != FileProblem::kNone) return file.problem();
    // Comes before ReadAt, which allocates the full size at once. A file of exactly `limit` bytes
    // is accepted.
    if (file.size() > limit) return FileProblem::kTooLarge;
    if (!file.ReadAt(0, static_cast<std::size_t>(file.size()), bytes)) {
        bytes.clear();
        return FileProblem::kCannotRead;
    }
    return FileProblem::kNone;
}

// The text has no subject for most problems ("is a folder, ..."), so it is meant to follow the
// file's name. It is empty for kNone.
std::string Describe(FileProblem problem, const std::string& kind, std::int64_t limit) {
    switch (problem) {
        case FileProblem::kNone:
            return "";
        case FileProblem::kCannotOpen:
            return "cannot open the " + kind;
        case FileProblem::kFolder:
            return "is a folder, not a " + kind;
        case FileProblem::kNotRegular:
            return "is not a regular file (a FIFO, device or socket), not a " + kind;
        case FileProblem::kCannotRead:
            return "cannot read the " + kind;
        case FileProblem::kSizeDisagrees:
            return "holds more than its size says (a file made as it is read, as in /proc or "
                   "/sys), not a " +
                   kind;
        case FileProblem::kTooLarge:
            return "is larger than " + SizeText(limit) + ", too large for a " + kind;
    }
    // Reached only by a value that is none of the enumerators, since each case returns.
    return "cannot read the " + kind;
}

}  // namespace qelecg
