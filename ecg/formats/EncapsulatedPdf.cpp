/*
 * Builds a DICOM dataset in memory around a finished PDF and saves it as the last step, so an
 * error raised earlier leaves the target untouched. Empty placeholders go in first, then the study
 * and patient attributes, either copied from the recording or made from the report's patient
 * texts, then the object's own attributes and the document. That order matters because Put
 * replaces what an element held before. Put and Utf8Of turn their failures into OutputError.
 */
#include "formats/EncapsulatedPdf.h"

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dctk.h>
#include <time.h>

#include "core/Errors.h"
#include "formats/DicomIdentity.h"
#include "formats/TextCharset.h"

namespace qelecg::formats {
namespace {

// DCMTK writes the UID into the caller's buffer and returns a pointer to it, so the text has to be
// copied into the string before `uid` goes out of scope.
std::string NewUid() {
    char uid[100];
    return dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
}

// Replaces the element if the dataset has it already, and an empty value still creates the
// element, with length zero. A backslash in `value` separates the values of a multi-valued
// attribute.
void Put(DcmDataset& ds, const DcmTagKey& tag, const std::string& value) {
    if (const OFCondition c =
            ds.putAndInsertOFStringArray(tag, OFString(value.data(), value.size()));
        c.bad())
        throw OutputError(std::string("cannot make the DICOM report: ") + DcmTag(tag).getTagName() +
                          ": " + c.text());
}

// Callers of WriteEncapsulatedPdf are promised OutputError, so the converter's InputError is
// rethrown as one with its message kept.
std::string Utf8Of(const std::string& gbk, const char* keyword) {
    try {
        return CharsetToUtf8(gbk, "GBK", keyword);
    } catch (const InputError& e) {
        throw OutputError(std::string("cannot make the DICOM report: ") + e.what());
    }
}

}  // namespace

void WriteEncapsulatedPdf(const std::string& pdf, const Recording& rec,
                          const std::map<std::string, std::string>& fields,
                          const std::filesystem::path& target) {
    DcmFileFormat file;
    DcmDataset& ds = *file.getDataset();
    // The clock is read once, so the content and creation stamps below agree even when the second
    // changes meanwhile.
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
    const DicomIdentity id = IdentityOf(fields, rec.examTime);
    // The recording's study only for its own patient and exam: one object names one patient.
    if (rec.format == "DICOM" && rec.dicomStudy.count("StudyInstanceUID") &&
        ChangedIdentity(rec, fields).empty()) {
        // The key is copied while the dictionary's read lock is held, since the entry belongs to
        // the dictionary; after the unlock the pointer is only tested for null. A keyword the
        // dictionary does not know is skipped.
        for (const auto& [keyword, value] : rec.dicomStudy) {
            const DcmDictEntry* entry = dcmDataDict.rdlock().findEntry(keyword.c_str());
            const DcmTagKey tag = entry ? entry->getKey() : DcmTagKey();
            dcmDataDict.rdunlock();
            if (entry) Put(ds, tag, value);
        }
        // The cart's texts in its character set, converted to the UTF-8 PACSs read.
        if (const OFCondition c = ds.convertToUTF8(); c.bad())
            throw OutputError(std::string("cannot make the DICOM report: the study's texts in "
                                          "UTF-8: ") +
                              c.text());
    } else {
        // The patient texts are GBK; PACSs read UTF-8, which DICOM names "ISO_IR 192".
        Put(ds, DCM_SpecificCharacterSet, "ISO_IR 192");
        Put(ds, DCM_StudyInstanceUID, NewUid());
        Put(ds, DCM_PatientName, Utf8Of(id.patientName, "PatientName"));
        Put(ds, DCM_PatientID, Utf8Of(id.patientId, "PatientID"));
        Put(ds, DCM_PatientBirthDate, id.birthDate);
        Put(ds, DCM_PatientSex, id.sex);
        Put(ds, DCM_StudyDate, id.studyDate);
        Put(ds, DCM_StudyTime, id.studyTime);
    }
    // Date and time run together form a DICOM date-time: 20240305 and 101500 give 20240305101500.
    // Without a study date the empty placeholder stays.
    if (!id.studyDate.empty()) Put(ds, DCM_AcquisitionDateTime, id.studyDate + id.studyTime);
    Put(ds, DCM_SOPClassUID, kEncapsulatedPdfStorage);
    // Set after the study's attributes, so these fresh UIDs win over copied ones and the report
    // never takes the identity of the recording's own object.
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
    // The length before padding: a PDF of 1001 bytes is stored as 1002 and recorded here as 1001,
    // which tells a reader to drop the last byte.
    if (ds.putAndInsertUint32(DCM_EncapsulatedDocumentLength, static_cast<Uint32>(pdf.size()))
            .bad())
        throw OutputError("cannot make the DICOM report: EncapsulatedDocumentLength");
    if (const OFCondition c = file.saveFile(target.c_str(), EXS_LittleEndianExplicit); c.bad())
        throw OutputError(target.string() + ": cannot write the DICOM report: " + c.text());
}

}  // namespace qelecg::formats
