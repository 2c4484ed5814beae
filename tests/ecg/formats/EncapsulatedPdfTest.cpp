/*
 * Checks the DICOM files that wrap a report's PDF by writing them into a temporary folder and
 * reading them back with outside programs: dcm2pdf, dcmdump and dciodvfy. What the writer produces
 * is thus judged by independent tools and not by the project's own reader. The tests follow one
 * decision through the writer: if the printed patient and exam match those of a DICOM ECG, the
 * report joins that study, and otherwise it gets a study of its own. The cart's sample file is the
 * DICOM source; tests that alter it work on a copy. Patient fields go in as GB18030 bytes and are
 * expected back as UTF-8.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ecg/Helpers.h"
#include "formats/DicomIdentity.h"
#include "formats/EncapsulatedPdf.h"
#include "formats/Readers.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using qelprt::test::RunProgram;

const std::string kCart = std::string(QEL_FORMATS_DIR) + "/mortara-anonymous.dcm";

// Takes what stands between the first '[' and the next ']' of dcmdump's output for one keyword. An
// element that is absent or printed without brackets gives an empty string, so UIDs that dcmdump
// shows by name, such as the SOP class, can't be read this way.
std::string Dumped(const fs::path& file, const std::string& keyword) {
    const std::string out = qelprt::test::ToolOutput({"dcmdump", "+P", keyword, file.string()});
    const std::size_t open = out.find('['), close = out.find(']', open);
    return open == std::string::npos || close == std::string::npos
               ? std::string()
               : out.substr(open + 1, close - open - 1);
}

// The parameter is the document's length and serves the TEST_P alone. The TEST_F tests share the
// fixture for its folder and must not call GetParam(), which has no value there.
class EncapsulatedPdf : public ::testing::TestWithParam<std::size_t> {
protected:
    qelprt::test::TempDir dir;
};

// A PDF-like document of the given length, bytes of every value in it, ending as PDFs end.
std::string Document(std::size_t length) {
    std::string pdf = "%PDF-1.5\n";
    // Leaves 6 bytes for the end mark: 1000 gives 9 bytes of header, 985 of filler and 6 of
    // "%%EOF\n". As 37 is odd, 256 steps in a row go through every byte value. The length must be
    // at least 15 to come out exact, and below 6 the unsigned subtraction would wrap around.
    for (std::size_t i = 0; pdf.size() < length - 6; ++i) pdf += static_cast<char>(i * 37 % 256);
    return pdf + "%%EOF\n";
}

// DICOM values have an even length, so the 1001-byte document needs a pad byte in the file.
// Comparing the whole string shows that this byte does not come back with the PDF.
TEST_P(EncapsulatedPdf, Dcm2pdfGivesBackTheSameBytesOfEvenAndOddDocuments) {
    const std::string pdf = Document(GetParam());
    const fs::path dcm = dir.path() / "r.dcm", back = dir.path() / "back.pdf";
    Recording rec;
    formats::WriteEncapsulatedPdf(pdf, rec, {}, dcm);
    ASSERT_EQ(RunProgram({"dcm2pdf", dcm.string(), back.string()}).status, 0) << "dcm2pdf (dcmtk)";
    EXPECT_EQ(test::ReadFile(back), pdf);
    EXPECT_EQ(Dumped(dcm, "MIMETypeOfEncapsulatedDocument"), "application/pdf");
    EXPECT_EQ(RunProgram({"dcmdump", "-q", "-E", dcm.string()}).status, 0)
        << "dcmdump finds no error";
}

INSTANTIATE_TEST_SUITE_P(Formats, EncapsulatedPdf, ::testing::Values(1000, 1001));

TEST_F(EncapsulatedPdf, FromDicomItJoinsTheStudyOfTheEcgInANewSeries) {
    const Recording rec = formats::ReadRecording(kCart);
    const fs::path dcm = dir.path() / "r.dcm";
    // Passing rec.patient unchanged is what makes the printed identity equal to the ECG's, so that
    // the study is kept.
    formats::WriteEncapsulatedPdf(Document(500), rec, rec.patient, dcm);
    for (const char* keyword : {"StudyInstanceUID", "PatientID", "PatientName", "PatientBirthDate",
                                "PatientSex", "AccessionNumber", "StudyDate"})
        EXPECT_EQ(Dumped(dcm, keyword), Dumped(kCart, keyword)) << keyword;
    EXPECT_EQ(Dumped(dcm, "SpecificCharacterSet"), "ISO_IR 192");
    EXPECT_NE(Dumped(dcm, "SeriesInstanceUID"), Dumped(kCart, "SeriesInstanceUID"));
    EXPECT_NE(Dumped(dcm, "SOPInstanceUID"), Dumped(kCart, "SOPInstanceUID"));
    // dcmdump prints a UID it knows as "=Name" without brackets, hence the search in the raw
    // output.
    EXPECT_NE(qelprt::test::ToolOutput({"dcmdump", "+P", "SOPClassUID", dcm.string()})
                  .find("=EncapsulatedPDFStorage"),
              std::string::npos);
}

// The printed patient or exam differs from the ECG's: the modules name the printed one, in a
// study of its own, for a study names one patient.
// A cart's texts in another character set come into the report as UTF-8.
TEST_F(EncapsulatedPdf, TheCartsTextsAreWrittenInUtf8) {
    const fs::path cart = dir.path() / "gb18030.dcm", dcm = dir.path() / "r.dcm";
    // dcmodify changes its file in place and -nb keeps no backup, so it gets a copy and the shared
    // sample stays as it is.
    fs::copy_file(kCart, cart);
    const fs::path name = dir.path() / "name";
    // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
    // before dcmodify reads them.
    std::ofstream(name, std::ios::binary) << "\xD5\xC5\xC8\xFD";  // 张三 in GB18030
    ASSERT_EQ(RunProgram({"dcmodify", "-nb", "-m", "(0008,0005)=GB18030", "-if",
                          "(0010,0010)=" + name.string(), cart.string()})
                  .status,
              0);
    const Recording rec = formats::ReadRecording(cart);
    formats::WriteEncapsulatedPdf(Document(500), rec, rec.patient, dcm);
    EXPECT_EQ(Dumped(dcm, "SpecificCharacterSet"), "ISO_IR 192");
    EXPECT_EQ(Dumped(dcm, "PatientName"), "张三");
    // The copy still has the original's study UID; a change of character set alone must not count
    // as another patient.
    EXPECT_EQ(Dumped(dcm, "StudyInstanceUID"), Dumped(kCart, "StudyInstanceUID"));
}

TEST_F(EncapsulatedPdf, AnotherPrintedPatientOrExamGoesToANewStudyWithThePrintedIdentity) {
    const Recording rec = formats::ReadRecording(kCart);
    struct Case {
        const char* field;
        const char* value;
        const char* keyword;
        const char* dumped;
    };
    // Each case changes a single field of the cart's own patient, so ChangedIdentity must name
    // exactly one keyword, and that one change must be enough for a new study.
    for (const Case& c :
         {Case{"PATIENT_NAME", "\xCD\xF5\xCE\xE5", "PatientName", "王五"},
          Case{"TREAD_ID", "X-77", "PatientID", "X-77"}, Case{"SEX", "\xC4\xD0", "PatientSex", "M"},
          Case{"BIRTHDAY", "1958-03-02", "PatientBirthDate", "19580302"},
          Case{"EXAM_TIME", "2026-01-02 10:59:19", "StudyDate", "20260102"}}) {
        std::map<std::string, std::string> printed = rec.patient;
        printed[c.field] = c.value;
        EXPECT_EQ(formats::ChangedIdentity(rec, printed), std::vector<std::string>{c.keyword})
            << c.field;
        const fs::path dcm = dir.path() / "r.dcm";
        formats::WriteEncapsulatedPdf(Document(500), rec, printed, dcm);
        EXPECT_EQ(Dumped(dcm, c.keyword), c.dumped) << c.field;
        EXPECT_NE(Dumped(dcm, "StudyInstanceUID"), Dumped(kCart, "StudyInstanceUID")) << c.field;
        EXPECT_EQ(Dumped(dcm, "SpecificCharacterSet"), "ISO_IR 192") << c.field;
        EXPECT_EQ(Dumped(dcm, "AccessionNumber"), "") << c.field << ": the ECG's order";
        // The exam time follows the printed one only where that is the field changed: "2026-01-02
        // 10:59:19" becomes 20260102105919. In the other cases the cart's own time stays, though
        // the study is new.
        const std::string exam =
            c.keyword == std::string("StudyDate") ? "20260102105919" : "20130125105919";
        EXPECT_EQ(Dumped(dcm, "AcquisitionDateTime"), exam) << c.field;
        EXPECT_EQ(Dumped(dcm, "StudyDate"), exam.substr(0, 8)) << c.field;
    }
    // The same exam written in the report's way is no change.
    std::map<std::string, std::string> same = rec.patient;
    same["EXAM_TIME"] = "2013-01-25 10:59:19";
    EXPECT_TRUE(formats::ChangedIdentity(rec, same).empty());
}

TEST_F(EncapsulatedPdf, OtherwiseThePatientTextsInUtf8MakeANewStudy) {
    // This recording carries no DICOM study to join, so the identity comes from the fields alone.
    // Writing the same fields twice must still give two study UIDs. The time "09:30" has no
    // seconds and is written as 093000.
    Recording rec;
    rec.format = "WFDB";
    const std::map<std::string, std::string> fields = {{"PATIENT_NAME", "\xD5\xC5\xC8\xFD"},
                                                       {"TREAD_ID", "MZ-1"},
                                                       {"BIRTHDAY", "1961-04-18"},
                                                       {"SEX", "\xC4\xD0"},
                                                       {"EXAM_TIME", "2026-12-24 09:30"}};
    const fs::path a = dir.path() / "a.dcm", b = dir.path() / "b.dcm";
    formats::WriteEncapsulatedPdf(Document(500), rec, fields, a);
    formats::WriteEncapsulatedPdf(Document(500), rec, fields, b);
    EXPECT_EQ(Dumped(a, "SpecificCharacterSet"), "ISO_IR 192");
    EXPECT_EQ(Dumped(a, "PatientName"), "张三");
    EXPECT_EQ(Dumped(a, "PatientID"), "MZ-1");
    EXPECT_EQ(Dumped(a, "PatientBirthDate"), "19610418");
    EXPECT_EQ(Dumped(a, "PatientSex"), "M");
    EXPECT_EQ(Dumped(a, "StudyDate"), "20261224");
    EXPECT_EQ(Dumped(a, "StudyTime"), "093000");
    EXPECT_NE(Dumped(a, "StudyInstanceUID"), Dumped(b, "StudyInstanceUID"));
}

// What a PACS checks: dciodvfy (dicom3tools) finds no error in either kind of report, Chinese
// texts included.
TEST_F(EncapsulatedPdf, ReportsPassTheObjectVerifier) {
    Recording own;
    own.format = "WFDB";
    const Recording cart = formats::ReadRecording(kCart);
    std::map<std::string, std::string> other = cart.patient;
    other["PATIENT_NAME"] = "\xD5\xC5\xC8\xFD";
    other["TREAD_ID"] = "\xC3\xC5\xD5\xEF-7";  // 门诊-7
    // The three ways a report can arise: from a recording that is not DICOM, in the cart's study,
    // and from the cart with another patient printed. The pairs point to the recordings, which
    // must outlive the loop.
    const std::pair<const Recording*, std::map<std::string, std::string>> cases[] = {
        {&own, {{"PATIENT_NAME", "\xD5\xC5\xC8\xFD"}, {"EXAM_TIME", "2026-12-24 09:30"}}},
        {&cart, cart.patient},
        {&cart, other}};
    for (const auto& [rec, fields] : cases) {
        const fs::path dcm = dir.path() / "r.dcm";
        formats::WriteEncapsulatedPdf(Document(500), *rec, fields, dcm);
        // dciodvfy reports on standard error.
        const qelprt::test::ProgramResult r =
            RunProgram({"sh", "-c", "dciodvfy \"$0\" 2>&1", dcm.string()});
        EXPECT_EQ(r.out.find("Error"), std::string::npos) << r.out;
        // Without this check a missing dciodvfy would pass, since the output would then hold no
        // "Error" either.
        EXPECT_NE(r.out.find("EncapsulatedPDF"), std::string::npos) << "dciodvfy (dicom3tools)";
    }
    // Each round overwrites r.dcm, so this reads the last case, the one with the Chinese patient
    // ID.
    EXPECT_EQ(Dumped(dir.path() / "r.dcm", "PatientID"), "门诊-7");
}

}  // namespace
}  // namespace qelecg
