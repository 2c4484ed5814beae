// The EDF reader: the input is a whole file. One it cannot use is an InputError; one it reads
// has a rate of the readers' range, no lead longer than the recording, and a span of it read
// alone holds the samples the whole has there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/Edf.h"
#include "formats/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseEdf(bytes, "fuzz.edf");
        Check(rec.sampleRate >= qelecg::formats::kMinSampleRate &&
                  rec.sampleRate <= qelecg::formats::kMaxSampleRate,
              "a sample rate of the readers' range");
        Check(rec.sampleCount > 0, "a recording holds samples");
        bool any = false;
        for (const auto& lead : rec.leads) {
            Check(lead.size() <= rec.sampleCount, "no lead longer than the recording");
            any = any || !lead.empty();
        }
        Check(any, "a recording holds a lead");
        const qelecg::Recording part =
            qelecg::formats::ParseEdf(bytes, "fuzz.edf", {rec.Seconds() / 3, rec.Seconds() / 4});
        Check(part.sampleCount == rec.sampleCount, "a span of the recording's length");
        for (std::size_t k = 0; k < part.leads.size(); ++k) {
            const auto& whole = rec.leads[k];
            if (whole.empty() || part.leads[k].empty()) continue;  // zeros where the span lies
            Check(part.firstLoaded + part.leads[k].size() <= whole.size(),
                  "a span within the recording");
            for (std::size_t i = 0; i < part.leads[k].size(); ++i)
                Check(part.leads[k][i] == whole[part.firstLoaded + i],
                      "a span holds the whole's samples");
        }
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
