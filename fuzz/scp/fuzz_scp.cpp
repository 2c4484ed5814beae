// The SCP-ECG reader: the input is a whole file. One it cannot use is an InputError; one it
// reads has a rate of the readers' range, every lead it holds has the recording's number of
// samples, and a span of it read alone holds the samples the whole has there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingChecks.h"
#include "core/Errors.h"
#include "formats/Readers.h"
#include "formats/ScpEcg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseScpEcg(bytes, "fuzz.scp");
        qelprt::fuzz::CheckRecording(rec);
        const qelecg::Recording part =
            qelecg::formats::ParseScpEcg(bytes, "fuzz.scp", {rec.Seconds() / 3, rec.Seconds() / 4});
        qelprt::fuzz::CheckSpan(part, rec, true);
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
