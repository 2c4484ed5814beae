// The fuzz input of the targets that read a WFDB record: up to its first NUL a header, the rest
// the bytes of the signal file "SIG", the only file of the header's folder.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qelprt::fuzz {

// A folder of its own in memory (/dev/shm when there is one), removed at exit: a header can
// reach no other file through it.
class RecordFolder {
public:
    RecordFolder() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = (base / "qelprt-fuzz-record-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        path_ = pattern;
    }
    ~RecordFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RecordFolder(const RecordFolder&) = delete;
    RecordFolder& operator=(const RecordFolder&) = delete;

    // The header's path; its signal file SIG holds `signal`.
    std::string Hold(std::string_view signal) {
        std::ofstream(path_ / "SIG", std::ios::binary | std::ios::trunc)
            .write(signal.data(), static_cast<std::streamsize>(signal.size()));
        return (path_ / "record.hea").string();
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct RecordInput {
    std::string_view header, signal;
};

inline RecordInput SplitRecordInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    return {input.substr(0, nul),
            nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1)};
}

}  // namespace qelprt::fuzz
