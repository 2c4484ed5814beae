// The SCP-ECG reader: the input is a whole file. One it cannot use is an InputError; one it
// reads has a rate of the readers' range, every lead it holds has the recording's number of
// samples, and a span of it read alone holds the samples the whole has there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/Readers.h"
#include "formats/ScpEcg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseScpEcg(bytes, "fuzz.scp");
        Check(rec.sampleRate >= qelecg::formats::kMinSampleRate &&
                  rec.sampleRate <= qelecg::formats::kMaxSampleRate,
              "a sample rate of the readers' range");
        Check(rec.sampleCount > 0, "a recording holds samples");
        for (const auto& lead : rec.leads)
            Check(lead.empty() || lead.size() == rec.sampleCount,
                  "every lead as long as the recording");
        const qelecg::Recording part =
            qelecg::formats::ParseScpEcg(bytes, "fuzz.scp", {rec.Seconds() / 3, rec.Seconds() / 4});
        Check(part.sampleCount == rec.sampleCount, "a span of the recording's length");
        for (std::size_t k = 0; k < part.leads.size(); ++k) {
            Check(part.leads[k].empty() == rec.leads[k].empty(), "the same leads in a span");
            if (part.leads[k].empty()) continue;
            Check(part.firstLoaded + part.leads[k].size() <= rec.leads[k].size(),
                  "a span within the recording");
            for (std::size_t i = 0; i < part.leads[k].size(); ++i)
                Check(part.leads[k][i] == rec.leads[k][part.firstLoaded + i],
                      "a span holds the whole's samples");
        }
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
