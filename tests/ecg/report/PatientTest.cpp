// The patient file and --set: keys, kinds of values, GBK, errors naming file, line and key.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/Errors.h"
#include "core/Utf8ToGbk.h"
#include "ecg/Helpers.h"
#include "report/Patient.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

// Patient data comes in as JSON, as a file or as single FIELD=VALUE settings, and ends in a
// PatientTexts, which keeps report fields, measurement texts and tables apart. The texts are
// converted from UTF-8 to GBK on the way, and whatever cannot be used raises an InputError that
// says where it was found. Most tests go through this helper, whose file name "p.json" reappears
// in the expected messages and whose folder matters only for picture paths. The picture tests
// write real files instead, since those paths are checked on disk.
PatientTexts Parse(const std::string& json) { return ParsePatientJson(json, "p.json", "/nowhere"); }

// Expects an InputError whose message holds `part`.
void ExpectError(const std::string& json, const std::string& part) {
    EXPECT_TRUE(test::ThrowsInputErrorWith([&] { Parse(json); }, part)) << json;
}

TEST(Patient, FieldsBecomeGbkAndNumbersBecomeTexts) {
    // In a raw literal the \n of the diagnosis reaches the parser as a JSON escape, and the parser
    // turns it into the line break expected below.
    const PatientTexts p = Parse(R"({
        "PATIENT_NAME": "张三",
        "SEX": "男",
        "BED_NO": 12,
        "HeartRate": 72,
        "SV1": 0.85,
        "RV5": "1.62",
        "DIAGNOSIS": "窦性心律\n正常心电图",
        "DEPARTMENT": null
    })");
    EXPECT_EQ(p.fields.at("PATIENT_NAME"), "\xD5\xC5\xC8\xFD");  // 张三 in GBK
    EXPECT_EQ(p.fields.at("SEX"), "\xC4\xD0");
    // Numbers are accepted for text fields and kept as they would be written.
    EXPECT_EQ(p.fields.at("BED_NO"), "12");
    EXPECT_EQ(p.fields.at("DIAGNOSIS"),
              "\xF1\xBC\xD0\xD4\xD0\xC4\xC2\xC9\n\xD5\xFD\xB3\xA3\xD0\xC4\xB5\xE7\xCD\xBC");
    // For a report field null means an empty text; for a measurement it leaves no entry at all.
    EXPECT_EQ(p.fields.at("DEPARTMENT"), "");
    // Measurement keys share the JSON object with the fields but are stored in a map of their own.
    EXPECT_EQ(p.measures.at("HeartRate"), "72");
    EXPECT_EQ(p.measures.at("SV1"), "0.85");
    EXPECT_EQ(p.measures.at("RV5"), "1.62");
    // Without the key the tables stay unset, which is not the same as an empty list of tables.
    EXPECT_FALSE(p.tables);
}

TEST(Patient, EveryTestInfoTextIsAKey) {
    std::string json = "{";
    // A picture must exist on disk, so a made-up value for it would be refused.
    for (const TextField& f : TextFields())
        if (f.name != "PICTURE_FILE")
            json += "\"" + std::string(f.name) + "\": \"x" + std::string(f.name) + "\",";
    // Overwrites the comma after the last entry, which JSON does not allow before the closing
    // brace.
    json.back() = '}';
    const PatientTexts p = Parse(json);
    // The count shows that no key was dropped or sent to the measurements.
    EXPECT_EQ(p.fields.size(), TextFields().size() - 1);
    for (const auto& [key, value] : p.fields) EXPECT_EQ(value, "x" + key);
}

TEST(Patient, BadFilesAreNamedWithLineAndKey) {
    ExpectError("{\n  \"PATIENT_NAME\": \"A\",\n  \"PATIENT_NAM\": \"B\"\n}",
                "p.json:3: unknown key \"PATIENT_NAM\"");
    // Keys are matched with their case; a key that differs in case alone is refused, but the right
    // spelling is suggested.
    ExpectError("{\"patient_name\": \"A\"}",
                "unknown key \"patient_name\" (did you mean PATIENT_NAME?)");
    ExpectError("{\"heartrate\": 70}", "(did you mean HeartRate?)");
    ExpectError("{\n\"SEX\": \"M\",\n\"SEX\": \"F\"}", "p.json:2: the key \"SEX\" is given twice");
    ExpectError("{\n  \"SEX\": \"M\"\n  \"BED_NO\": \"1\"\n}",
                "p.json:3:10: not valid JSON: syntax error");
    ExpectError("", "p.json:1:1: not valid JSON");
    ExpectError("[1, 2]", "p.json: expected a JSON object of patient fields, found an array");
    ExpectError("{\n\"PATIENT_NAME\": [\"A\"]}",
                "p.json:2: PATIENT_NAME: expected a text, found an array");
    ExpectError("{\"SEX\": true}", "SEX: expected a text, found a boolean");
    ExpectError("{\"BED_NO\": {\"a\": 1}}", "BED_NO: expected a text, found an object");
    ExpectError("{\"PATIENT_NAME\": \"a\\u0000b\"}",
                "PATIENT_NAME: the text holds a NUL character");
    // Positions count bytes of the UTF-8 text from 1, so the first character is at byte 1.
    ExpectError("{\"PATIENT_NAME\": \"\xF0\x9F\x98\x80\"}",
                "PATIENT_NAME: the character \"\xF0\x9F\x98\x80\" (U+1F600) at byte 1 cannot be "
                "written in GBK");
    // "ok " takes three bytes, so the character after it is at byte 4.
    ExpectError("{\"DIAGNOSIS\": \"ok \xE2\x82\xA9\"}",
                "(U+20A9) at byte 4 cannot be written in GBK");
    // C3 opens a two-byte sequence, and 28 cannot continue one.
    ExpectError("{\"PATIENT_NAME\": \"\xC3\x28\"}",
                "p.json:1:");  // not UTF-8: refused by the parser
    // SV1 and RV5 must be decimal numbers; an empty text is refused as well, unlike for the other
    // measurements.
    ExpectError("{\"SV1\": \"deep\"}", "SV1: \"deep\" is not a decimal number of mV");
    ExpectError("{\"RV5\": \"\"}", "RV5: \"\" is not a decimal number");
    ExpectError("{\"RV5\": \"1.2.3\"}", "is not a decimal number");
}

TEST(Patient, MeasurementTextsOtherThanSv1AndRv5MayBeEmptyOrFree) {
    // The delimiter j is needed because the value of QTc contains a parenthesis followed by a
    // quote, which would end a plain raw literal.
    const PatientTexts p =
        Parse(R"j({"PRInterval": "", "QTc": "412 (Bazett)", "HeartRate": null})j");
    EXPECT_EQ(p.measures.at("PRInterval"), "");
    EXPECT_EQ(p.measures.at("QTc"), "412 (Bazett)");
    EXPECT_FALSE(p.measures.count("HeartRate")) << "null leaves the computed value";
}

TEST(Patient, MeasureTablesAreReadAndCheckedCellByCell) {
    const PatientTexts p = Parse(R"({"MeasureTables": [
        {"Title": "测量值", "Columns": ["导联", "R"], "Rows": [["I", 1.1], ["II", "0.9"]]},
        {"Rows": [[]]}
    ]})");
    ASSERT_TRUE(p.tables);
    ASSERT_EQ(p.tables->size(), 2u);
    const MeasureTableText& t = (*p.tables)[0];
    EXPECT_EQ(t.title, Utf8ToGbk("测量值", "t"));
    EXPECT_EQ(t.columns, (std::vector<std::string>{Utf8ToGbk("导联", "t"), "R"}));
    // A number in a cell becomes text, as in a field: 1.1 is stored as "1.1".
    EXPECT_EQ(t.rows, (std::vector<std::vector<std::string>>{{"I", "1.1"}, {"II", "0.9"}}));
    // Title and columns may be left out, and the row without cells still counts as a row.
    EXPECT_TRUE((*p.tables)[1].title.empty());
    EXPECT_EQ((*p.tables)[1].rows.size(), 1u);

    // An empty array sets the tables to an empty list, so a caller can tell "print none" from
    // "nothing said".
    EXPECT_TRUE(Parse(R"({"MeasureTables": []})").tables->empty()) << "no tables at all";
    ExpectError(R"({"MeasureTables": {}})",
                "MeasureTables: expected an array of tables, found an object");
    ExpectError(R"({"MeasureTables": [3]})", "MeasureTables[0]: expected a table object");
    ExpectError(R"({"MeasureTables": [{"Tittle": "x"}]})",
                "MeasureTables[0].Tittle: unknown key \"Tittle\" in a measurement table");
    // The path in the message counts from 0: Rows[1] is the second row.
    ExpectError(R"({"MeasureTables": [{"Rows": [["a"], "b"]}]})",
                "MeasureTables[0].Rows[1]: expected an array of texts, found a string");
    ExpectError(R"({"MeasureTables": [{"Columns": ["a", ["b"]]}]})",
                "MeasureTables[0].Columns[1]: expected a text, found an array");
    ExpectError(R"({"MeasureTables": [{"Title": "☃"}]})", "MeasureTables[0].Title: the character");
}

TEST(Patient, PicturePathsAreTakenFromTheFilesFolderAndMustExist) {
    qelprt::test::TempDir dir;
    // Two bytes are enough, so reading the patient file does not require a complete bitmap.
    test::WriteBytes(dir.path() / "logo.bmp", "BM");
    test::WriteBytes(dir.path() / "p.json", R"({"PICTURE_FILE": "logo.bmp"})");
    const PatientTexts p = ReadPatientFile((dir.path() / "p.json").string());
    // The relative name is joined to the folder of the patient file, not to the working directory.
    EXPECT_EQ(p.fields.at("PICTURE_FILE"), (dir.path() / "logo.bmp").string());

    // The message gives the line of the key and the joined path, so the user sees where the
    // picture was looked for.
    test::WriteBytes(dir.path() / "q.json", "{\n\"PICTURE_FILE\": \"gone.bmp\"}");
    EXPECT_TRUE(
        test::ThrowsInputErrorWith([&] { ReadPatientFile((dir.path() / "q.json").string()); },
                                   "q.json:2: PICTURE_FILE: cannot open the picture file " +
                                       (dir.path() / "gone.bmp").string()));
    EXPECT_THROW(ReadPatientFile((dir.path() / "missing.json").string()), InputError);
    EXPECT_THROW(ReadPatientFile(dir.path().string()), InputError) << "a folder";

    // FIFOs are refused, not waited on.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.bmp").c_str(), 0600), 0);
    test::WriteBytes(dir.path() / "r.json", R"({"PICTURE_FILE": "pipe.bmp"})");
    EXPECT_THROW(ReadPatientFile((dir.path() / "r.json").string()), InputError) << "FIFO picture";
    // Opening a FIFO for reading normally blocks until someone writes to it, so without the
    // refusal this test would hang instead of failing.
    ASSERT_EQ(mkfifo((dir.path() / "pipe.json").c_str(), 0600), 0);
    EXPECT_THROW(ReadPatientFile((dir.path() / "pipe.json").string()), InputError) << "FIFO";
}

TEST(Patient, SettingsOfTheCommandLine) {
    // One object collects all the settings below; a later one for the same field replaces the
    // earlier, as the repeated DIAGNOSIS shows.
    PatientTexts p;
    ApplySetting(p, "PATIENT_NAME=李四");
    ApplySetting(p, "SEX=");
    // Only the first equals sign separates name and value; later ones belong to the value.
    ApplySetting(p, "DIAGNOSIS=a=b");
    ApplySetting(p, "SV1=1.25");
    // An empty measurement is stored as an entry, so it differs from one never given.
    ApplySetting(p, "QTc=");
    EXPECT_EQ(p.fields.at("PATIENT_NAME"), "\xC0\xEE\xCB\xC4");
    EXPECT_EQ(p.fields.at("SEX"), "");
    EXPECT_EQ(p.fields.at("DIAGNOSIS"), "a=b");
    EXPECT_EQ(p.measures.at("SV1"), "1.25");
    EXPECT_EQ(p.measures.at("QTc"), "");

    // The shell gives \n as typed: it breaks the line; \\ is a backslash, other ones stay.
    const std::pair<const char*, const char*> escaped[] = {
        {R"(DIAGNOSIS=a\nb)", "a\nb"},         {R"(DIAGNOSIS=a\\nb)", R"(a\nb)"},
        {R"(CLINIC_IMPRESSION=\\\n)", "\\\n"}, {R"(CLINIC_IMPRESSION=C:\temp\)", R"(C:\temp\)"},
        {R"(HOSPITAL_NAME=x\ny)", "x\ny"},
    };
    for (const auto& [setting, text] : escaped) {
        ApplySetting(p, setting);
        const std::string_view name(setting);
        EXPECT_EQ(p.fields.at(std::string(name.substr(0, name.find('=')))), text) << setting;
    }

    // The last two differ in kind: E2 98 83 is valid UTF-8 for a character GBK lacks, while the
    // byte FF cannot occur in UTF-8 at all.
    const std::pair<const char*, const char*> bad[] = {
        {"NAME=x", "--set NAME: unknown field"},
        {"sex=F", "(did you mean SEX?)"},
        {"PATIENT_NAME", "expected FIELD=VALUE"},
        {"=x", "expected FIELD=VALUE"},
        {"SV1=x", "--set SV1: \"x\" is not a decimal number"},
        {"CONFIRMER=\xE2\x98\x83", "--set CONFIRMER: the character"},
        {"SAVER=\xFF", "--set SAVER: the text is not valid UTF-8 at byte 1"},
    };
    for (const auto& [setting, part] : bad)
        EXPECT_TRUE(test::ThrowsInputErrorWith([&] { ApplySetting(p, setting); }, part)) << setting;
}

TEST(Patient, NowIsALocalDateAndTime) {
    const std::string now = NowText();
    // The length is asserted first because the checks below index up to position 13.
    ASSERT_EQ(now.size(), 16u) << now;
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[7], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], ':');
}

}  // namespace
}  // namespace qelecg
