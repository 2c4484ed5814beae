// The patient data of the recordings' own headers: age, sex, diagnoses and when the ECG was
// taken, and how they fill the report's texts.
#include <gtest/gtest.h>

#include "core/RecordPatient.h"
#include "core/Utf8ToGbk.h"
#include "ecg/Helpers.h"
#include "formats/WfdbRecording.h"
#include "report/RecordedFields.h"

namespace qelecg {
namespace {

// Header comments of a recording are turned into age, sex, diagnoses and exam time, and
// WithRecordedPatient then uses these to fill the gaps of a PatientTexts. The first test compares
// shared recordings with the values listed in the table, the second feeds comment lines straight
// to the parser, and the third checks that what the user gave wins. Header texts are UTF-8,
// whereas PatientTexts holds GBK, so the conversion falls in the filling step.
struct Recorded {
    const char* record;
    // Unset means that the header gives no usable age, which is different from 0.
    std::optional<int> age;
    const char* sex;
    std::vector<std::string> diagnoses;
    // Empty where the header has no date that can be taken for the day of the ECG.
    const char* examTime;
};

class RecordedPatient : public ::testing::TestWithParam<Recorded> {};

// What the datasets' documentation (tests/data/ecg/SOURCES.md) says of each header.
TEST_P(RecordedPatient, ComesFromTheHeader) {
    const Recorded& want = GetParam();
    // The record is named without the .hea extension here.
    const Recording rec = ReadWfdbRecording((test::EcgDir() / want.record).string());
    EXPECT_EQ(rec.headerPatient.age, want.age);
    EXPECT_EQ(rec.headerPatient.sex, want.sex);
    EXPECT_EQ(rec.headerPatient.diagnoses, want.diagnoses);
    EXPECT_EQ(rec.examTime, want.examTime);
}

INSTANTIATE_TEST_SUITE_P(
    SharedRecordings, RecordedPatient,
    ::testing::Values(
        // The CPSC records' base date is the date of conversion.
        Recorded{"A0001", 74, "男", {"右束支传导阻滞"}, ""},
        Recorded{"A0004", 45, "男", {"心房颤动"}, ""},
        Recorded{"E07509", 71, "男", {"右束支传导阻滞", "窦性心动过缓"}, ""},
        Recorded{"E07514", 29, "男", {"窦性心动过速", "前壁心肌缺血", "T波倒置"}, ""},
        Recorded{"HR06002", 29, "男", {"窦性心动过缓", "窦性心律", "不完全性右束支传导阻滞"}, ""},
        Recorded{"JS00001", 85, "男", {"心房颤动", "右束支传导阻滞", "T波异常"}, ""},
        Recorded{"JS20003",
                 82,
                 "女",
                 {"房性早搏", "窦性心动过速", "左心室高电压", "T波异常", "室性早搏"},
                 ""},
        // PTB: lower-case keys and the day of the ECG in a comment.
        Recorded{"s0010_re", 81, "女", {}, "1990-10-01"}));

TEST(RecordedPatient, EntriesAreCodesOrAbbreviationsInAnyCase) {
    // Spaces around the entries do not matter. PVC and 427172004 mean the same, so the six entries
    // give five diagnoses, in the order of their first mention.
    const RecordPatient p =
        PatientFromComments({"Age: NaN", "Sex: Unknown",
                             "Dx: lbbb, 270492004,12345, PVC,427172004,Normal", "Rx: Unknown"});
    EXPECT_FALSE(p.age) << "an age that is no number is none";
    EXPECT_EQ(p.sex, "");
    EXPECT_EQ(p.diagnoses, (std::vector<std::string>{"左束支传导阻滞", "一度房室传导阻滞", "12345",
                                                     "室性早搏", "正常心电图"}))
        << "an unknown code is kept as written; two codes of one meaning print once";
    EXPECT_TRUE(p.baseDateIsConversion);
    // A comment that dates the ECG itself clears the flag, even if it is the only comment.
    EXPECT_FALSE(PatientFromComments({"ECG date: 01/10/1990"}).baseDateIsConversion);
    // A date in another order is left out rather than read wrongly.
    EXPECT_EQ(PatientFromComments({"ECG date: 1990-10-01"}).ecgDate, "") << "not dd/mm/yyyy";
}

TEST(RecordedPatient, FillsOnlyWhatThePatientFileLeavesOut) {
    const Recording rec = ReadWfdbRecording((test::EcgDir() / "s0010_re").string());
    // Starts from empty texts, so whatever is found afterwards came from the header.
    const PatientTexts filled = WithRecordedPatient({}, rec);
    EXPECT_EQ(filled.fields.at("SEX"), Utf8ToGbk("女", "sex"));
    EXPECT_EQ(filled.ageYears, 81);
    EXPECT_FALSE(filled.fields.count("BIRTHDAY")) << "no birthday is made up";
    EXPECT_FALSE(filled.fields.count("DIAGNOSIS")) << "the PTB header has no Dx line";

    PatientTexts given;
    // Given in GBK, as a parsed patient file would hold it.
    given.fields["SEX"] = Utf8ToGbk("男", "sex");
    given.fields["EXAM_TIME"] = "2000-10-01 09:00";
    given.fields["BIRTHDAY"] = "1950-01-01";
    const PatientTexts kept = WithRecordedPatient(given, rec);
    EXPECT_EQ(kept.fields.at("SEX"), given.fields.at("SEX"));
    // The header's 81 years must not be set beside a birthday of 1950, or the report would have
    // two sources for the age.
    EXPECT_FALSE(kept.ageYears) << "the file's birthday gives the age";

    const Recording a = ReadWfdbRecording((test::EcgDir() / "A0001").string());
    const PatientTexts fromA = WithRecordedPatient({}, a);
    // The first line says that the diagnosis came with the recording file, so that it is not taken
    // for a finding of this report; the diagnoses follow on their own lines.
    EXPECT_EQ(fromA.fields.at("DIAGNOSIS"),
              Utf8ToGbk("（记录文件所附诊断）\n右束支传导阻滞", "diagnosis"));
    EXPECT_EQ(fromA.ageYears, 74) << "printed although the recording has no date";
}

}  // namespace
}  // namespace qelecg
