// DICOM ECG waveforms through DCMTK's dcmdata: 12-Lead and General ECG Waveform Storage.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// The iconv name of a DICOM SpecificCharacterSet value ("ISO_IR 100" -> "ISO-8859-1"); empty
// or "ISO_IR 6" is ASCII. None for a set qelprint does not read (the ISO 2022 extensions).
std::optional<const char*> IconvCharset(std::string_view specificCharacterSet);

// A PN value as the report prints it: the ideographic group when there is one (the name in
// Chinese characters), else the alphabetic one, its '^' parts joined by blanks.
std::string PersonName(std::string_view value);

// The attributes of a DICOM file's study and patient that a report filed back carries.
inline constexpr const char* kStudyKeywords[] = {"SpecificCharacterSet",
                                                 "StudyInstanceUID",
                                                 "StudyID",
                                                 "StudyDate",
                                                 "StudyTime",
                                                 "AccessionNumber",
                                                 "ReferringPhysicianName",
                                                 "PatientName",
                                                 "PatientID",
                                                 "PatientBirthDate",
                                                 "PatientSex"};

}  // namespace qelecg::formats
