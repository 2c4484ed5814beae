// The reference host's WFDB reader: the input up to its first NUL is a header, the rest the
// bytes of the signal file "SIG", the only file of the header's folder. A record it cannot use
// is an InputError; one it reads has every wanted signal's samples, frames x samples per frame
// of them, and a span of it read alone the same samples there.
#include <stdlib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "Errors.h"
#include "FuzzSupport.h"
#include "Wfdb.h"

namespace {

// A folder of its own in memory (/dev/shm when there is one), removed at exit: a header can
// reach no other file through it.
class RecordFolder {
public:
    RecordFolder() {
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string pattern = (base / "qelprt-fuzz-wfdb-XXXXXX").string();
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

private:
    std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    namespace wfdb = qelprint::wfdb;
    static RecordFolder folder;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view header = input.substr(0, nul);
    const std::string_view signal =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const std::string path = folder.Hold(signal);

    try {
        const wfdb::Header h = wfdb::ParseHeader(header, path);
        Check(h.frequency > 0, "a record has a sampling frequency");
        const wfdb::Signals s = wfdb::ReadSignals(h);
        Check(s.samples.size() == h.signals.size(), "samples for each signal of the header");
        Check(s.frames >= 0, "no negative frame count");
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            if (s.samples[i].empty()) continue;
            Check(static_cast<std::int64_t>(s.samples[i].size()) ==
                      s.frames * h.signals[i].samplesPerFrame,
                  "frames x samples per frame of each signal");
        }
        // A span read alone has the samples the whole read has there.
        const std::int64_t first = s.frames / 3, count = s.frames / 3 + 1;
        const wfdb::Signals part = wfdb::ReadSignals(h, {}, {first, count});
        Check(part.frames == s.frames && part.firstFrame == first, "a span of the same record");
        for (std::size_t i = 0; i < h.signals.size(); ++i) {
            const std::size_t spf = static_cast<std::size_t>(h.signals[i].samplesPerFrame);
            Check(std::equal(part.samples[i].begin(), part.samples[i].end(),
                             s.samples[i].begin() + static_cast<std::ptrdiff_t>(first * spf)),
                  "a span holds the samples of the whole record there");
        }
    } catch (const qelprint::InputError&) {
    }
    return 0;
}
