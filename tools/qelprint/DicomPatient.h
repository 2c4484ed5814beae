// The patient a report filed as DICOM names: the printed one, never beside another.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/Recording.h"

namespace qelprint {

// Throws UsageError naming the attributes when the printed texts (GBK, by field name) give a
// DICOM recording another patient or exam than its study's, unless the printed patient wins:
// a PACS would file one patient's report under another.
void CheckDicomPatient(const qelecg::Recording& rec,
                       const std::map<std::string, std::string>& printed,
                       const std::filesystem::path& file, bool printedPatientWins);

}  // namespace qelprint
