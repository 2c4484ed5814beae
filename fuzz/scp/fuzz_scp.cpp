// The SCP-ECG reader: the input is a whole file. One it cannot use is an InputError; one it
// reads has a sample rate, and every lead it holds has the recording's number of samples.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/ScpEcg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseScpEcg(bytes, "fuzz.scp");
        Check(rec.sampleRate >= 1 && rec.sampleRate <= 1000000, "a sample rate of 1 Hz to 1 MHz");
        Check(rec.sampleCount > 0, "a recording holds samples");
        for (const auto& lead : rec.leads)
            Check(lead.empty() || lead.size() == rec.sampleCount,
                  "every lead as long as the recording");
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
