/*
 * A job takes its settings from qelsorvel.ini in the folder named by QELPRT_CONFIG_DIR, and these
 * tests check what it ends up with. Each one prepares the file, sets the variable and only then
 * constructs the job, because the settings are read during construction. The results are checked
 * in the job's fields, or through the identifier line that combines a label, a full-width colon
 * and a field of the host's record. No report is run, so the recording services only satisfy the
 * constructor.
 */
#include <gtest/gtest.h>

#include <string>

#include "job/TQelPrtDllClass.h"
#include "support/HostRecords.h"
#include "support/JobServices.h"
#include "support/TempDir.h"
#include "text/GbkLiterals.h"

namespace qelprt {
namespace {

// One settings file and the values the job should hold after reading it. The name becomes the
// suffix of the test's name, so it must be unique and made of letters, digits or underscores.
struct SettingsCase {
    const char* name;
    const char* ini;  // nullptr: no file
    std::int32_t waveLineWidth;
    std::string idLabel;
    std::string idField;
    std::int32_t page1Diff;
};

class JobSettings : public ::testing::TestWithParam<SettingsCase> {};

TEST_P(JobSettings, AreReadFromTheIniFileOrDefaulted) {
    const SettingsCase& c = GetParam();
    test::TempDir dir;
    // A null ini leaves the folder empty, which is a different case from an empty file, though
    // both must give the defaults.
    if (c.ini != nullptr) dir.Write("qelsorvel.ini", c.ini);
    test::ScopedEnv config("QELPRT_CONFIG_DIR", dir.path().c_str());
    test::HostRecords records;
    test::CallLog log;
    TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
    EXPECT_EQ(job.WaveLineWidth, c.waveLineWidth);
    EXPECT_EQ(job.IdLabel, c.idLabel);
    EXPECT_EQ(job.IdField, c.idField);
    EXPECT_EQ(job.Page1Diff, c.page1Diff);
    // No model exists before Execute, and the wave rectangle starts with all its sides zero.
    EXPECT_EQ(job.Model, nullptr);
    EXPECT_EQ(job.WaveRect, TRect{});
}

const std::string kLabel(gbk::kOutpatientNumber);

// Section and key names are matched without regard to case, and spaces around the equals sign are
// dropped. A bad value costs only its own key: with WaveLineWidth=thick the width falls back to 1
// while ID from the same section is still used. A key under the wrong section is ignored, so
// WaveLineWidth=5 in ABOUTECG leaves the width at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobSettings,
    ::testing::Values(SettingsCase{"NoFile", nullptr, 1, kLabel, "TREAD_ID", 0},
                      SettingsCase{"EmptyFile", "", 1, kLabel, "TREAD_ID", 0},
                      SettingsCase{"AllSet",
                                   "[PRINTCFG]\nWaveLineWidth=3\nIDNAME=\xD7\xA1\xD4\xBA\xBA\xC5\n"
                                   "ID=HIS_EXAM_ID\n[ABOUTECG]\nPage1Diff=10\n",
                                   3, "\xD7\xA1\xD4\xBA\xBA\xC5", "HIS_EXAM_ID", 10},
                      SettingsCase{"LowerCaseNames",
                                   "[printcfg]\nwavelinewidth = 2\n[aboutecg]\npage1diff=-10\n", 2,
                                   kLabel, "TREAD_ID", -10},
                      SettingsCase{"NonNumericWidth",
                                   "[PRINTCFG]\nWaveLineWidth=thick\nID=BESPEAK_ID\n", 1, kLabel,
                                   "BESPEAK_ID", 0},
                      SettingsCase{"KeysInOtherSections",
                                   "[ABOUTECG]\nWaveLineWidth=5\n[PRINTCFG]\nPage1Diff=4\n", 1,
                                   kLabel, "TREAD_ID", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JobSettingsFile, ThatCannotBeReadGivesTheDefaults) {
    test::TempDir dir;
    // A directory with the settings file's name exists but can't be read as a file. The job must
    // still be constructed, with the same values as when there is no file.
    std::filesystem::create_directory(dir.path() / "qelsorvel.ini");
    test::ScopedEnv config("QELPRT_CONFIG_DIR", dir.path().c_str());
    test::HostRecords records;
    test::CallLog log;
    TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
    EXPECT_EQ(job.WaveLineWidth, 1);
    EXPECT_EQ(job.IdLabel, kLabel);
    EXPECT_EQ(job.IdField, "TREAD_ID");
    EXPECT_EQ(job.Page1Diff, 0);
}

struct IdCase {
    const char* id;        // the INI value of ID
    std::string expected;  // the value after the label and the full-width colon
};

class IdLine : public ::testing::TestWithParam<IdCase> {};

TEST_P(IdLine, ShowsTheFieldTheSettingNames) {
    test::TempDir dir;
    dir.Write("qelsorvel.ini", std::string("[PRINTCFG]\nID=") + GetParam().id + "\n");
    test::ScopedEnv config("QELPRT_CONFIG_DIR", dir.path().c_str());
    test::HostRecords records;
    // Every candidate field holds a different text, so the printed value shows which one was
    // picked.
    records.info.INHOSPITAL_ID = records.Bytes("IN-1");
    records.info.TREAD_ID = records.Bytes("TR-2");
    records.info.HIS_PATIENT_ID = records.Bytes("HP-3");
    records.info.HIS_EXAM_ID = records.Bytes("HE-4");
    records.info.BESPEAK_ID = records.Bytes("BE-5");
    test::CallLog log;
    TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
    // A3 BA is the full-width colon in GBK. The label is the default one, since the file sets no
    // IDNAME.
    EXPECT_EQ(job.GetIdLine(), kLabel + "\xA3\xBA" + GetParam().expected);
}

// Unlike the key names, the value of ID is compared whole and with its case: tread_id and
// TREAD_ID2 match no field, so nothing follows the colon.
INSTANTIATE_TEST_SUITE_P(Fields, IdLine,
                         ::testing::Values(IdCase{"INHOSPITAL_ID", "IN-1"},
                                           IdCase{"TREAD_ID", "TR-2"},
                                           IdCase{"HIS_PATIENT_ID", "HP-3"},
                                           IdCase{"HIS_EXAM_ID", "HE-4"},
                                           IdCase{"BESPEAK_ID", "BE-5"}, IdCase{"tread_id", ""},
                                           IdCase{"TREAD_ID2", ""}, IdCase{"PATIENT_NAME", ""}));

// "病历号" saved in UTF-8: the label is converted whole, so the colon and the identifier that
// follow it stay as they are.
TEST(IdLineLabel, SavedInUtf8PrintsAsInGbk) {
    // The same label is written first as GBK bytes and then as the UTF-8 of this source file; both
    // must give one identical line.
    for (const std::string& ini : {std::string("[PRINTCFG]\nIDNAME=\xB2\xA1\xC0\xFA\xBA\xC5\n"),
                                   std::string("[PRINTCFG]\nIDNAME=病历号\n")}) {
        test::TempDir dir;
        dir.Write("qelsorvel.ini", ini);
        test::ScopedEnv config("QELPRT_CONFIG_DIR", dir.path().c_str());
        test::HostRecords records;
        records.info.TREAD_ID = records.Bytes("T123");
        test::CallLog log;
        TQelPrtDllClass job(&records.ecg, records.info, test::RecordingServices(log));
        EXPECT_EQ(job.GetIdLine(), "\xB2\xA1\xC0\xFA\xBA\xC5\xA3\xBAT123");
    }
}

}  // namespace
}  // namespace qelprt
