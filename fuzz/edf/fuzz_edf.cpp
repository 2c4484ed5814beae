// The EDF reader: the input is a whole file. One it cannot use is an InputError; one it reads
// has a rate of the readers' range, no lead longer than the recording, and a span of it read
// alone holds the samples the whole has there.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingChecks.h"
#include "core/Errors.h"
#include "formats/Edf.h"
#include "formats/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseEdf(bytes, "fuzz.edf");
        qelprt::fuzz::CheckRecording(rec, true);
        bool any = false;
        for (const auto& lead : rec.leads) any = any || !lead.empty();
        Check(any, "a recording holds a lead");
        const qelecg::Recording part =
            qelecg::formats::ParseEdf(bytes, "fuzz.edf", {rec.Seconds() / 3, rec.Seconds() / 4});
        qelprt::fuzz::CheckSpan(part, rec, false);
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
