/*
 * Reduces report texts to DICOM-style values and lists the attributes in which a printed report
 * differs from its recording. ChangedIdentity sends both the recording's own texts and the printed
 * ones through IdentityOf, so the two sides are normalised alike before they are compared.
 */
#include "formats/DicomIdentity.h"

namespace qelecg::formats {
namespace {

std::string Field(const std::map<std::string, std::string>& fields, const char* name) {
    auto at = fields.find(name);
    return at == fields.end() ? std::string() : at->second;
}

}  // namespace

// Checks the two dashes and then that the eight characters taken are digits; the calendar is not
// checked, so a month of 13 passes.
std::string DicomDateOf(const std::string& text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
    std::string d = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    return d.find_first_not_of("0123456789") == std::string::npos ? d : std::string();
}

// The time is cut out by position: "14:05" after the date gives "140500", and "14:05:30" gives
// "140530".
std::string DicomTimeOf(const std::string& text) {
    if (text.size() < 16 || text[13] != ':') return {};
    std::string t =
        text.substr(11, 2) + text.substr(14, 2) + (text.size() >= 19 ? text.substr(17, 2) : "00");
    return t.find_first_not_of("0123456789") == std::string::npos ? t : std::string();
}

DicomIdentity IdentityOf(const std::map<std::string, std::string>& fields,
                         const std::string& examTime) {
    DicomIdentity id;
    id.patientName = Field(fields, "PATIENT_NAME");
    id.patientId = Field(fields, "TREAD_ID");
    id.birthDate = DicomDateOf(Field(fields, "BIRTHDAY"));
    const std::string sex = Field(fields, "SEX");
    id.sex = sex == "\xC4\xD0" ? "M" : sex == "\xC5\xAE" ? "F" : "";  // 男, 女
    // The presence of EXAM_TIME decides, not its content: a field that is there but empty gives an
    // empty study date and time.
    const std::string exam = fields.count("EXAM_TIME") ? Field(fields, "EXAM_TIME") : examTime;
    id.studyDate = DicomDateOf(exam);
    id.studyTime = DicomTimeOf(exam);
    return id;
}

std::vector<std::string> ChangedIdentity(const Recording& rec,
                                         const std::map<std::string, std::string>& printed) {
    // Without a StudyInstanceUID there is no study to compare with, so the result is empty, just
    // as when nothing changed.
    if (rec.format != "DICOM" || !rec.dicomStudy.count("StudyInstanceUID")) return {};
    // The recording's texts as qelprint read them: compared so, the file's own spelling of a
    // name (its character set, its ^) is no change.
    const DicomIdentity was = IdentityOf(rec.patient, rec.examTime);
    // Both sides get the same examTime, so a printed report without EXAM_TIME shows a change only
    // if the recording's own fields carry one.
    const DicomIdentity is = IdentityOf(printed, rec.examTime);
    std::vector<std::string> changed;
    const auto compare = [&](const std::string& a, const std::string& b, const char* keyword) {
        if (a != b) changed.emplace_back(keyword);
    };
    compare(was.patientName, is.patientName, "PatientName");
    compare(was.patientId, is.patientId, "PatientID");
    compare(was.sex, is.sex, "PatientSex");
    compare(was.birthDate, is.birthDate, "PatientBirthDate");
    compare(was.studyDate, is.studyDate, "StudyDate");
    compare(was.studyTime, is.studyTime, "StudyTime");
    return changed;
}

}  // namespace qelecg::formats
