// The MUSE reader: the input is a whole file. One it cannot use is an InputError; one it reads
// has a whole sample rate, and no lead is longer than the recording.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/MuseXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseMuseXml(bytes, "fuzz.xml");
        Check(rec.sampleRate >= 1 && rec.sampleRate <= 100000, "a sample rate of 1 to 100000 Hz");
        Check(rec.sampleCount > 0, "a recording holds samples");
        for (const auto& lead : rec.leads)
            Check(lead.empty() || lead.size() == rec.sampleCount,
                  "every lead read holds the recording's samples");
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
