/*
 * Fills gaps in the given patient texts from the recording; a field already given wins, even when
 * its text is empty.
 */
#include "RecordedFields.h"

#include "Gbk.h"

namespace qelprint {

PatientTexts WithRecordedPatient(PatientTexts given, const Recording& rec) {
    const RecordPatient& p = rec.headerPatient;
    auto fill = [&](const char* field, const std::string& utf8) {
        if (!utf8.empty() && !given.fields.count(field))
            given.fields[field] = Utf8ToGbk(utf8, rec.source + ": the recorded " + field);
    };
    fill("SEX", p.sex);
    fill("DIAGNOSIS", RecordedDiagnosisText(p.diagnoses));
    if (p.age && !given.fields.count("BIRTHDAY")) {
        // A given exam time goes before the recorded one, so the birthday fits the time given.
        auto exam = given.fields.find("EXAM_TIME");
        fill("BIRTHDAY",
             BirthdayFor(*p.age, exam != given.fields.end() ? exam->second : rec.examTime));
    }
    return given;
}

}  // namespace qelprint
