#include "formats/EncapsulatedPdf.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <time.h>

#include "core/Errors.h"

namespace qelecg::formats {
namespace {

// The report's date text ("YYYY-MM-DD ...") as a DICOM date, empty when it is none.
std::string DateOf(const std::string& text) {
    if (text.size() < 10 || text[4] != '-' || text[7] != '-') return {};
    std::string d = text.substr(0, 4) + text.substr(5, 2) + text.substr(8, 2);
    return d.find_first_not_of("0123456789") == std::string::npos ? d : std::string();
}

// "YYYY-MM-DD HH:MM[:SS]" as a DICOM time, empty when it is none.
std::string TimeOf(const std::string& text) {
    if (text.size() < 16 || text[13] != ':') return {};
    std::string t =
        text.substr(11, 2) + text.substr(14, 2) + (text.size() >= 19 ? text.substr(17, 2) : "00");
    return t.find_first_not_of("0123456789") == std::string::npos ? t : std::string();
}

std::string NewUid() {
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

void Put(DcmDataset& ds, const DcmTagKey& tag, const std::string& value) {
    if (const OFCondition c =
            ds.putAndInsertOFStringArray(tag, OFString(value.data(), value.size()));
        c.bad())
        throw OutputError(std::string("cannot make the DICOM report: ") + DcmTag(tag).getTagName() +
                          ": " + c.text());
}

std::string Field(const std::map<std::string, std::string>& fields, const char* name) {
    auto at = fields.find(name);
    return at == fields.end() ? std::string() : at->second;
}

}  // namespace

void WriteEncapsulatedPdf(const std::string& pdf, const Recording& rec,
                          const std::map<std::string, std::string>& fields,
                          const std::filesystem::path& target) {
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    const time_t now = ::time(nullptr);
    struct tm local {};
    ::localtime_r(&now, &local);
    char date[16], time[16];
    std::strftime(date, sizeof date, "%Y%m%d", &local);
    std::strftime(time, sizeof time, "%H%M%S", &local);

    // Type 2 attributes are present even when empty.
    for (const DcmTagKey& tag :
         {DCM_PatientName, DCM_PatientID, DCM_PatientBirthDate, DCM_PatientSex, DCM_StudyDate,
          DCM_StudyTime, DCM_ReferringPhysicianName, DCM_StudyID, DCM_AccessionNumber,
          DCM_Manufacturer, DCM_AcquisitionDateTime})
        Put(ds, tag, "");
    if (rec.format == "DICOM" && rec.dicomStudy.count("StudyInstanceUID")) {
        for (const auto& [keyword, value] : rec.dicomStudy) {
            const DcmDictEntry* entry = dcmDataDict.rdlock().findEntry(keyword.c_str());
            const DcmTagKey tag = entry ? entry->getKey() : DcmTagKey();
            dcmDataDict.rdunlock();
            if (entry) Put(ds, tag, value);
        }
    } else {
        // The patient texts are GBK; DICOM names that set "GBK".
        Put(ds, DCM_SpecificCharacterSet, "GBK");
        Put(ds, DCM_StudyInstanceUID, NewUid());
        Put(ds, DCM_PatientName, Field(fields, "PATIENT_NAME"));
        Put(ds, DCM_PatientID, Field(fields, "TREAD_ID"));
        Put(ds, DCM_PatientBirthDate, DateOf(Field(fields, "BIRTHDAY")));
        const std::string sex = Field(fields, "SEX");
        Put(ds, DCM_PatientSex, sex == "\xC4\xD0" ? "M" : sex == "\xC5\xAE" ? "F" : "");
        const std::string exam =
            fields.count("EXAM_TIME") ? Field(fields, "EXAM_TIME") : rec.examTime;
        Put(ds, DCM_StudyDate, DateOf(exam));
        Put(ds, DCM_StudyTime, TimeOf(exam));
    }
    if (const std::string exam =
            fields.count("EXAM_TIME") ? Field(fields, "EXAM_TIME") : rec.examTime;
        !DateOf(exam).empty())
        Put(ds, DCM_AcquisitionDateTime, DateOf(exam) + TimeOf(exam));
    Put(ds, DCM_SOPClassUID, kEncapsulatedPdfStorage);
    Put(ds, DCM_SOPInstanceUID, NewUid());
    Put(ds, DCM_SeriesInstanceUID, NewUid());
    Put(ds, DCM_Modality, "DOC");
    Put(ds, DCM_SeriesNumber, "900");
    Put(ds, DCM_InstanceNumber, "1");
    Put(ds, DCM_ContentDate, date);
    Put(ds, DCM_ContentTime, time);
    Put(ds, DCM_InstanceCreationDate, date);
    Put(ds, DCM_InstanceCreationTime, time);
    Put(ds, DCM_ConversionType, "WSD");
    Put(ds, DCM_BurnedInAnnotation, "YES");
    Put(ds, DCM_DocumentTitle, "ECG Report");
    Put(ds, DCM_MIMETypeOfEncapsulatedDocument, "application/pdf");
    if (ds.insertEmptyElement(DCM_ConceptNameCodeSequence).bad())
        throw OutputError("cannot make the DICOM report: ConceptNameCodeSequence");
    // OB of even length: a PDF of odd length gets one NUL after its end, as DICOM pads it.
    std::string document = pdf;
    if (document.size() % 2 != 0) document.push_back('\0');
    if (const OFCondition c = ds.putAndInsertUint8Array(
            DCM_EncapsulatedDocument, reinterpret_cast<const Uint8*>(document.data()),
            static_cast<unsigned long>(document.size()));
        c.bad())
        throw OutputError(std::string("cannot make the DICOM report: EncapsulatedDocument: ") +
                          c.text());
    if (ds.putAndInsertUint32(DCM_EncapsulatedDocumentLength, static_cast<Uint32>(pdf.size()))
            .bad())
        throw OutputError("cannot make the DICOM report: EncapsulatedDocumentLength");
    if (const OFCondition c = file.saveFile(target.c_str(), EXS_LittleEndianExplicit); c.bad())
        throw OutputError(target.string() + ": cannot write the DICOM report: " + c.text());
}

}  // namespace qelecg::formats
