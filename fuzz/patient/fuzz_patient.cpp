// The reference host's patient file: any text is a patient file or an InputError, and what it
// reads names only fields the host records have.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Errors.h"
#include "report/Patient.h"

namespace {

template <class Fields>
bool Named(const Fields& fields, const std::string& name) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.name == name; });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const qelecg::PatientTexts p =
            qelecg::ParsePatientJson(text, "patient.json", "/nonexistent-folder");
        for (const auto& field : p.fields)
            Check(Named(qelecg::TextFields(), field.first), "a field read is a field of TestInfo");
        for (const auto& measure : p.measures)
            Check(Named(qelecg::MeasureFields(), measure.first),
                  "a measure read is a text of the ECG record");
    } catch (const qelecg::InputError&) {
    }
    return 0;
}
