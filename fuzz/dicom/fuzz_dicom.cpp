// The DICOM ECG reader, DCMTK's parser and our mapping of its waveform, patient, study and
// annotations: the input is a whole file. One it cannot use is an InputError; one it reads has
// a sample rate and leads of the recording's length, texts in GBK and measurements within what a
// heart shows. make-seeds.py writes the hand-made hostile seeds (nesting, deflation, no leads).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "RecordingChecks.h"
#include "core/Errors.h"
#include "formats/Readers.h"
#include "formats/RecordedMeasures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    static qelprt::fuzz::MemoryFile file;
    const std::string& path = file.Hold(data, size);
    try {
        const qelecg::Recording rec = qelecg::formats::ReadDicomFile(path);
        qelprt::fuzz::CheckRecording(rec);
        for (const auto& [field, text] : rec.patient)
            Check(!text.empty(), "no empty patient text is kept");
        for (const auto& [key, text] : rec.measures) {
            bool within = false;
            for (const qelecg::formats::MeasureRange& r : qelecg::formats::MeasureRanges())
                within = within || (r.key == key && std::stod(text) >= r.lowest &&
                                    std::stod(text) <= r.highest);
            Check(within, "every measurement kept lies within its range");
        }
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
