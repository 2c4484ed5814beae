#include "report/RecordedFields.h"

#include "core/Utf8ToGbk.h"

namespace qelecg {

PatientTexts WithRecordedPatient(PatientTexts given, const Recording& rec) {
    const RecordPatient& p = rec.headerPatient;
    auto fill = [&](const char* field, const std::string& utf8) {
        if (!utf8.empty() && !given.fields.count(field))
            given.fields[field] = Utf8ToGbk(utf8, rec.source + ": the recorded " + field);
    };
    fill("SEX", p.sex);
    fill("DIAGNOSIS", RecordedDiagnosisText(p.diagnoses));
    // The report counts the age from BIRTHDAY and EXAM_TIME; the recorded age stands in where
    // the patient file gives no birthday, also when the recording has no date.
    if (p.age && !given.fields.count("BIRTHDAY")) given.ageYears = *p.age;
    return given;
}

}  // namespace qelecg
