// A build without DCMTK (the 32-bit one): DICOM files are recognised and refused by name.
#include "core/Errors.h"
#include "formats/EncapsulatedPdf.h"
#include "formats/Readers.h"

namespace qelecg::formats {

Recording ReadDicomFile(const std::string& path, const TimeSpan&) {
    throw InputError(path + ": a DICOM file, and this qelprint was built without DCMTK");
}

void WriteEncapsulatedPdf(const std::string&, const Recording&,
                          const std::map<std::string, std::string>&,
                          const std::filesystem::path& target) {
    throw OutputError(target.string() +
                      ": this qelprint was built without DCMTK and writes no DICOM");
}

}  // namespace qelecg::formats
