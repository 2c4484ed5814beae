// The reference host's WFDB reader: the input up to its first NUL is a header, the rest the
// bytes of the signal file. Each "SIG" in the header becomes the in-memory file's name, so that
// a header can name it. A record it cannot use is an InputError; one it reads has every
// wanted signal's samples, frames x samples per frame of them.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Errors.h"
#include "FuzzSupport.h"
#include "Wfdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    namespace wfdb = qelprint::wfdb;
    static qelprt::fuzz::MemoryFile file;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    std::string header(input.substr(0, nul));
    const std::string_view signal =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const std::string name = std::to_string(file.fd());
    for (std::size_t at = header.find("SIG"); at != std::string::npos;
         at = header.find("SIG", at + name.size()))
        header.replace(at, 3, name);
    file.Hold(reinterpret_cast<const std::uint8_t*>(signal.data()), signal.size());

    try {
        const wfdb::Header h = wfdb::ParseHeader(header, "/proc/self/fd/record.hea");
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
    } catch (const qelprint::InputError&) {
    }
    return 0;
}
