// The patient and examination a DICOM report names. One object names one patient: a report
// goes into a DICOM recording's study only when it prints that study's patient and exam.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "core/Recording.h"

namespace qelecg::formats {

// As the DICOM attributes hold them: GBK texts, DA dates, TM times, M or F.
struct DicomIdentity {
    std::string patientName, patientId, birthDate, sex, studyDate, studyTime;
};

// The report's date text ("YYYY-MM-DD ...") as a DICOM date, empty when it is none.
std::string DicomDateOf(const std::string& text);
// "YYYY-MM-DD HH:MM[:SS]" as a DICOM time, empty when it is none.
std::string DicomTimeOf(const std::string& text);

// Of the report's texts (GBK, by field name); the exam is EXAM_TIME, else `examTime`.
DicomIdentity IdentityOf(const std::map<std::string, std::string>& fields,
                         const std::string& examTime);

// The attributes in which the printed texts name another patient or exam than the DICOM
// recording's study ("PatientName", ..., "StudyDate", "StudyTime"); none for a recording that
// brings no study.
std::vector<std::string> ChangedIdentity(const Recording& rec,
                                         const std::map<std::string, std::string>& printed);

}  // namespace qelecg::formats
