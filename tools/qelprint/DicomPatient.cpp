/*
 * Keeps a DICOM report from being filed under an identity that the printed texts have changed:
 * ChangedIdentity lists what differs, and a list that is not empty becomes one UsageError unless
 * printedPatientWins is set.
 */
#include "DicomPatient.h"

#include <vector>

#include "core/Errors.h"
#include "formats/DicomIdentity.h"

namespace qelprint {

void CheckDicomPatient(const qelecg::Recording& rec,
                       const std::map<std::string, std::string>& printed,
                       const std::filesystem::path& file, bool printedPatientWins) {
    const std::vector<std::string> changed = qelecg::formats::ChangedIdentity(rec, printed);
    if (changed.empty() || printedPatientWins) return;
    std::string names;
    // Joins the names as a sentence would: "A", "A and B", "A, B and C".
    for (std::size_t i = 0; i < changed.size(); ++i)
        names += (i == 0 ? "" : i + 1 == changed.size() ? " and " : ", ") + changed[i];
    throw qelecg::UsageError(
        "-o " + file.string() + ": the patient file or --set gives another " + names + " than " +
        rec.source +
        " holds, and one DICOM object names one patient; give --printed-patient-wins to file the "
        "report under the printed patient and exam in a new study, or write another type");
}

}  // namespace qelprint
