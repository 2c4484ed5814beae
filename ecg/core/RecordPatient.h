// What a WFDB header's comments tell of the patient: the PhysioNet challenge lines "Age:",
// "Sex:" and "Dx:" (SNOMED CT codes or the abbreviations of the CPSC 2018 records), and the PTB
// database's "age:", "sex:" and "ECG date:".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qelecg {

struct RecordPatient {
    std::optional<int> age;  // years
    std::string sex;         // "男" or "女" (UTF-8); empty when not told or unknown
    // Chinese statements for the diagnoses, in the header's order, one per entry; an entry
    // without a statement is kept as it was written.
    std::vector<std::string> diagnoses;
    std::string ecgDate;  // "YYYY-MM-DD" from "ECG date: dd/mm/yyyy", else empty
    // A challenge header (it has a Dx line): its base date is when the record was converted,
    // not when the ECG was taken.
    bool baseDateIsConversion = false;
};

RecordPatient PatientFromComments(const std::vector<std::string>& comments);

// The statement for one diagnosis entry (a SNOMED CT code or an abbreviation, any case), or
// nothing when the entry is not one of the common rhythm, conduction and repolarisation
// diagnoses.
std::optional<std::string_view> DiagnosisStatement(std::string_view entry);

// The diagnosis text of the report: a first line saying it comes from the recording, then one
// statement a line. Empty without diagnoses.
std::string RecordedDiagnosisText(const std::vector<std::string>& diagnoses);

}  // namespace qelecg
