// The report filed back into a PACS: a DICOM Encapsulated PDF (1.2.840.10008.5.1.4.1.1.104.1)
// written through DCMTK, in the recording's study when it came from DICOM.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/Recording.h"

namespace qelecg::formats {

inline constexpr const char* kEncapsulatedPdfStorage = "1.2.840.10008.5.1.4.1.1.104.1";

// Writes `pdf` as an Encapsulated PDF at `target`. The study and patient attributes come from
// `rec.dicomStudy` when the recording is DICOM and the patient texts (GBK, by field name) name
// its patient and exam (a new series and instance in its study), else from the patient texts
// in a new study. Throws OutputError.
void WriteEncapsulatedPdf(const std::string& pdf, const Recording& rec,
                          const std::map<std::string, std::string>& patientFields,
                          const std::filesystem::path& target);

}  // namespace qelecg::formats
