// A build without DCMTK (the 32-bit one): DICOM files are recognised and refused by name.
#include "EncapsulatedPdf.h"
#include "Errors.h"
#include "Readers.h"

namespace qelprint::formats {

bool IsDicom(const std::filesystem::path&, std::string_view head) {
    return head.size() >= 132 && head.substr(128, 4) == "DICM";
}

Recording ReadDicomFile(const std::string& path) {
    throw InputError(path + ": a DICOM file, and this qelprint was built without DCMTK");
}

bool CanWriteEncapsulatedPdf() { return false; }

void WriteEncapsulatedPdf(const std::string&, const Recording&,
                          const std::map<std::string, std::string>&,
                          const std::filesystem::path& target) {
    throw OutputError(target.string() +
                      ": this qelprint was built without DCMTK and writes no DICOM");
}

}  // namespace qelprint::formats
