/*
 * Opens a path read-only, checks through the open descriptor that it is a regular file, and can
 * read it whole into memory. CheckInputFile and ReadInputFile share the opening and the
 * inspection; the second then reads from the very descriptor that was inspected, so a path
 * exchanged in between does not change what is read. Failures come back as a FileProblem, which
 * Describe puts into words.
 */
#include "InputFile.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>

#include "Descriptor.h"

namespace qelprint {
namespace {

// O_NONBLOCK: opening a FIFO must not wait for a writer; it is refused after fstat.
int OpenWithoutWaiting(const std::filesystem::path& path) {
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
}

// Must directly follow the open: for a negative descriptor it reads the errno that open left,
// which another call could overwrite.
FileProblem Inspect(const Descriptor& file, struct stat& status) {
    if (file.get() < 0) return errno == EISDIR ? FileProblem::kFolder : FileProblem::kCannotOpen;
    if (::fstat(file.get(), &status) != 0) return FileProblem::kCannotRead;
    if (S_ISDIR(status.st_mode)) return FileProblem::kFolder;
    if (!S_ISREG(status.st_mode)) return FileProblem::kNotRegular;
    return FileProblem::kNone;
}

}  // namespace

FileProblem CheckInputFile(const std::filesystem::path& path) {
    const Descriptor file(OpenWithoutWaiting(path));
    struct stat status {};
    return Inspect(file, status);
}

FileProblem ReadInputFile(const std::filesystem::path& path, std::string& bytes) {
    bytes.clear();
    const Descriptor file(OpenWithoutWaiting(path));
    struct stat status {};
    if (const FileProblem problem = Inspect(file, status); problem != FileProblem::kNone)
        return problem;
    // The size only spares reallocations. The loop reads to the end of the file, so one that grows
    // or shrinks meanwhile needs no special case.
    if (status.st_size > 0) bytes.reserve(static_cast<std::size_t>(status.st_size));
    std::array<char, 1 << 16> buffer;
    for (;;) {
        const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return FileProblem::kCannotRead;
        }
        if (n == 0) return FileProblem::kNone;
        bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
}

std::string Describe(FileProblem problem, const std::string& kind) {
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
    }
    return "cannot read the " + kind;
}

}  // namespace qelprint
