// The Philips XML reader: the input is a whole file. One it cannot use is an InputError; one it
// reads has a sample rate, and every lead it holds has the recording's number of samples. The
// seeds are 129DYPRG.XML of ../shared/data/formats/philips (MIT, see its SOURCES.md) and two
// leads of it in small files made here, in UTF-8 and UTF-16.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingChecks.h"
#include "core/Errors.h"
#include "formats/PhilipsXml.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::Recording rec = qelecg::formats::ParsePhilipsXml(bytes, "fuzz.xml");
        qelprt::fuzz::CheckRecording(rec);
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
