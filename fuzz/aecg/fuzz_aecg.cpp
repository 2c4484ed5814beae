// The HL7 aECG reader: the input is a whole file. One it cannot use is an InputError; one it reads
// has a whole sample rate, and no lead is longer than the recording.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingChecks.h"
#include "core/Errors.h"
#include "formats/Aecg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParseAecg(bytes, "fuzz.xml");
        qelprt::fuzz::CheckRecording(rec);
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
