// The DICOM ECG reader, DCMTK's parser and our mapping of its waveform, patient, study and
// annotations: the input is a whole file. One it cannot use is an InputError; one it reads has
// a sample rate and leads of the recording's length, and texts in GBK.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "formats/Readers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    static qelprt::fuzz::MemoryFile file;
    const std::string& path = file.Hold(data, size);
    try {
        const qelecg::Recording rec = qelecg::formats::ReadDicomFile(path);
        Check(rec.sampleRate >= 1 && rec.sampleRate <= 100000, "a sample rate of 1 to 100000 Hz");
        Check(rec.sampleCount > 0, "a recording holds samples");
        for (const auto& lead : rec.leads)
            Check(lead.empty() || lead.size() == rec.sampleCount,
                  "every lead as long as the recording");
        for (const auto& [field, text] : rec.patient)
            Check(!text.empty(), "no empty patient text is kept");
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
