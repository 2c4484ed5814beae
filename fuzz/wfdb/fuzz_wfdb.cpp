// The reference host's WFDB reader: the input up to its first NUL is a header, the rest the
// bytes of the signal file "SIG", the only file of the header's folder. A record it cannot use
// is an InputError; one it reads has every wanted signal's samples, frames x samples per frame
// of them, and a span of it read alone the same samples there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordFolder.h"
#include "core/Errors.h"
#include "formats/Wfdb.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    namespace wfdb = qelecg::wfdb;
    static qelprt::fuzz::RecordFolder folder;
    const auto [header, signal] = qelprt::fuzz::SplitRecordInput(data, size);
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
            Check(part.samples[i].empty() == s.samples[i].empty() || part.framesRead == 0,
                  "a span reads the signals the whole read reads");
            if (s.samples[i].empty()) continue;
            const std::size_t spf = static_cast<std::size_t>(h.signals[i].samplesPerFrame);
            Check(std::equal(part.samples[i].begin(), part.samples[i].end(),
                             s.samples[i].begin() + static_cast<std::ptrdiff_t>(first * spf)),
                  "a span holds the samples of the whole record there");
        }
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
