// What the fuzz targets share: a file in memory for the parsers that take a path, and a check
// that stops the run with a message when a property fails.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qelprt::fuzz {

// A memfd reopened through /proc, so every input is a regular file without touching the disk.
class MemoryFile {
public:
    MemoryFile() : fd_(memfd_create("qelprt-fuzz", MFD_CLOEXEC)) {
        if (fd_ < 0) Die("memfd_create");
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    }
    ~MemoryFile() { close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    // Makes the file hold exactly these bytes; returns its path.
    const std::string& Hold(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(fd_, 0) != 0) Die("ftruncate");
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) Die("pwrite");
            done += static_cast<std::size_t>(n);
        }
        return path_;
    }

private:
    [[noreturn]] static void Die(const char* what) {
        std::perror(what);
        std::abort();
    }
    int fd_;
    std::string path_;
};

// A property of the parser that failed: the run stops here and libFuzzer keeps the input.
inline void Check(bool holds, const char* property) {
    if (holds) return;
    std::fprintf(stderr, "property failed: %s\n", property);
    std::abort();
}

}  // namespace qelprt::fuzz
