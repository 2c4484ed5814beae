/*
 * Checks the MUSE XML reader mostly on files built in memory, where each test knows the samples,
 * units and texts it put in. EightLeads makes the leads, Muse turns them into XML, and the result
 * goes either straight to ParseMuseXml or through a file to ReadRecording. The two differ: the
 * parser returns just the leads the file stores, while ReadRecording also recognises the format by
 * content and fills in the derived limb leads. The last test compares real files with the numbers
 * in their own text and is skipped where those files are not present.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <regex>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "ecg/formats/XmlBuilders.h"
#include "formats/MuseXml.h"
#include "formats/Readers.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;
using test::xmlfiles::Muse;
using test::xmlfiles::MuseLead;

// The eight leads from which the other four limb leads can be calculated. Each is a sawtooth from
// -100 to 99 that starts one unit higher than the lead before, so leads that get swapped show up
// in the values.
std::vector<MuseLead> EightLeads(std::size_t n) {
    std::vector<MuseLead> leads;
    int k = 0;
    for (const char* id : {"I", "II", "V1", "V2", "V3", "V4", "V5", "V6"}) {
        std::vector<std::int16_t> s(n);
        // The sum is unsigned, so the subtraction wraps for remainders below 100; the cast to 16
        // bits brings the negative value back, for instance 0 to -100.
        for (std::size_t i = 0; i < n; ++i)
            s[i] = static_cast<std::int16_t>((i * 7 + k) % 200 - 100);
        leads.push_back({id, s, "4.88", "MICROVOLTS", ""});
        ++k;
    }
    return leads;
}

TEST(MuseXml, StoresTheRhythmLeadsInMicrovolts) {
    std::vector<MuseLead> leads = EightLeads(1000);
    leads[0].samples[3] = -32768;
    // Lead II gets another unit and scale than the rest, to show that both are taken lead by lead:
    // 0.01 mV per bit is 10 µV, so sample 7, which is -50, becomes -500 µV.
    leads[1].units = "MILLIVOLTS";
    leads[1].perBit = "0.01";
    const Recording rec = formats::ParseMuseXml(Muse(leads), "m.xml");
    EXPECT_EQ(rec.sampleRate, 500);
    EXPECT_EQ(rec.sampleCount, 1000u);
    EXPECT_EQ(rec.leads[I][0], std::lround(leads[0].samples[0] * 4.88));
    EXPECT_EQ(rec.leads[I][5], std::lround(leads[0].samples[5] * 4.88));
    EXPECT_EQ(rec.leads[II][7], leads[1].samples[7] * 10);
    EXPECT_EQ(rec.leads[V6][999], std::lround(leads[7].samples[999] * 4.88));
    // ParseMuseXml leaves lead III empty because the file does not store it; deriving it is the
    // work of ReadRecording, tested next.
    EXPECT_TRUE(rec.leads[III].empty());
    EXPECT_EQ(rec.name, "m");
}

TEST(MuseXml, IsFoundByContentAndGetsItsDerivedLeads) {
    qelprt::test::TempDir dir;
    // The .dat name says nothing of XML, so the reader can be found only by what the file holds.
    const auto path = dir.Write("ecg.dat", Muse(EightLeads(500)));
    const formats::RecordingReader* reader = formats::ReaderOf(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format, "MUSE XML");
    const Recording rec = formats::ReadRecording(path.string());
    EXPECT_EQ(rec.format, "MUSE XML");
    ASSERT_EQ(rec.leads[III].size(), 500u);
    // The tolerance of 1 covers rounding. At sample 10 the leads hold -30 and -29 units, which
    // round to -146 and -142 µV and differ by 4, whereas the unrounded difference of 4.88 rounds
    // to 5.
    EXPECT_NEAR(rec.leads[III][10], rec.leads[II][10] - rec.leads[I][10], 1);
    ASSERT_FALSE(rec.warnings.empty());
    EXPECT_NE(rec.warnings.back().find("derived"), std::string::npos);
}

// The texts are chosen for the rules of the mapping. Dates come as month-day-year and leave as
// year-month-day, "x" is no number and so gives no TAxis, and the statement under
// OriginalDiagnosis must not reach the diagnoses although it comes first. Statements are joined
// with a space until one flagged ENDSLINE, so the first two make one line and "Normal ECG" starts
// another.
TEST(MuseXml, PassesOnTheMeasurementsStatementsAndPatient) {
    const std::string more =
        "<PatientDemographics><PatientID>12345</PatientID><PatientAge>61</PatientAge>"
        "<AgeUnits>YEARS</AgeUnits><DateofBirth>03-14-1960</DateofBirth><Gender>FEMALE</Gender>"
        "<PatientLastName>DOE</PatientLastName><PatientFirstName>JANE</PatientFirstName>"
        "</PatientDemographics><TestDemographics><AcquisitionTime>09:10:11</AcquisitionTime>"
        "<AcquisitionDate>11-22-2021</AcquisitionDate></TestDemographics>"
        "<RestingECGMeasurements><VentricularRate>65</VentricularRate><PRInterval>184"
        "</PRInterval><QRSDuration>100</QRSDuration><QTInterval>420</QTInterval><QTCorrected>437"
        "</QTCorrected><PAxis>-12</PAxis><RAxis>20</RAxis><TAxis>x</TAxis>"
        "</RestingECGMeasurements>"
        "<OriginalDiagnosis><DiagnosisStatement><StmtText>Old</StmtText></DiagnosisStatement>"
        "</OriginalDiagnosis><Diagnosis><DiagnosisStatement><StmtFlag>USER</StmtFlag>"
        "<StmtText>Sinus rhythm</StmtText></DiagnosisStatement><DiagnosisStatement>"
        "<StmtFlag>ENDSLINE</StmtFlag><StmtText>with 1st degree block</StmtText>"
        "</DiagnosisStatement><DiagnosisStatement><StmtText>Normal ECG</StmtText>"
        "</DiagnosisStatement></Diagnosis>";
    const Recording rec = formats::ParseMuseXml(Muse(EightLeads(100), more), "m.xml");
    EXPECT_EQ(rec.measures.at("HeartRate"), "65");
    EXPECT_EQ(rec.measures.at("PRInterval"), "184");
    EXPECT_EQ(rec.measures.at("QRSDuration"), "100");
    EXPECT_EQ(rec.measures.at("QT"), "420");
    EXPECT_EQ(rec.measures.at("QTc"), "437");
    EXPECT_EQ(rec.measures.at("PAxis"), "-12");
    EXPECT_EQ(rec.measures.at("QRSAxis"), "20");
    EXPECT_EQ(rec.measures.count("TAxis"), 0u);
    EXPECT_EQ(rec.headerPatient.diagnoses,
              (std::vector<std::string>{"Sinus rhythm with 1st degree block", "Normal ECG"}));
    EXPECT_EQ(rec.patient.at("TREAD_ID"), "12345");
    EXPECT_EQ(rec.patient.at("PATIENT_NAME"), "DOE JANE");
    EXPECT_EQ(rec.patient.at("BIRTHDAY"), "1960-03-14");
    // The sex is given as the GB18030 bytes of 女, the encoding the patient fields use, and not as
    // the file's word.
    EXPECT_EQ(rec.patient.at("SEX"), "\xC5\xAE");
    EXPECT_EQ(rec.patient.at("AGE"), "61");
    EXPECT_EQ(rec.examTime, "2021-11-22 09:10:11");
}

// A measurement no heart shows is left out for qelprint to measure, with a warning.
TEST(MuseXml, LeavesOutMeasurementsNoHeartShows) {
    const std::string more =
        "<RestingECGMeasurements><VentricularRate>-99999</VentricularRate><PRInterval>160"
        "</PRInterval><QTInterval>5000</QTInterval></RestingECGMeasurements>";
    const Recording rec = formats::ParseMuseXml(Muse(EightLeads(100), more), "m.xml");
    // The whole map is compared, so the two impossible values must be absent and the plausible PR
    // interval beside them must survive.
    EXPECT_EQ(rec.measures, (std::map<std::string, std::string>{{"PRInterval", "160"}}));
    // The warnings are joined into one text so that the checks depend neither on their order nor
    // on other warnings among them.
    std::string warnings;
    for (const std::string& w : rec.warnings) warnings += w + "\n";
    for (const char* warning :
         {"m.xml: RestingECGMeasurements/VentricularRate: HeartRate -99999 bpm is outside the 20 "
          "to 300 bpm a heart shows and is not printed; qelprint measures it\n",
          "m.xml: RestingECGMeasurements/QTInterval: QT 5000 ms is outside the 120 to 800 ms"})
        EXPECT_NE(warnings.find(warning), std::string::npos) << warnings;
}

TEST(MuseXml, RefusesWhatItCannotUseNamingIt) {
    // Applies one change to a fresh set of leads, so that each case has a single defect and its
    // message can come from nothing else.
    auto with = [](auto change) {
        std::vector<MuseLead> leads = EightLeads(100);
        change(leads);
        return Muse(leads);
    };
    const std::string whole = Muse(EightLeads(100));
    const std::pair<std::string, const char*> cases[] = {
        {with([](auto& l) { l[2].samples.resize(99); }),
         "lead V1: 99 samples where the leads before have 100"},
        {with([](auto& l) { l[0].countTotal = "120"; }),
         "WaveFormData holds 100 samples, LeadSampleCountTotal says 120"},
        {with([](auto& l) { l[1].perBit = "0"; }),
         "lead II: LeadAmplitudeUnitsPerBit is not a number above 0"},
        {with([](auto& l) { l[1].units = "FURLONGS"; }),
         "LeadAmplitudeUnits \"FURLONGS\" is no voltage"},
        {with([](auto& l) { l[1].id = "I"; }), "lead I appears a second time"},
        {whole.substr(0, whole.size() / 2), "m.xml: not well-formed XML"},
        {Muse(EightLeads(10), "", "0"), "sample rate"},
        {"<RestingECG><Waveform/></RestingECG>", "no Waveform of WaveformType Rhythm"},
    };
    for (const auto& [file, message] : cases)
        EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParseMuseXml(file, "m.xml"); }, message))
            << message;
}

TEST(MuseXml, RefusesAFileBeyondItsBoundWithoutReadingIt) {
    qelprt::test::TempDir dir;
    const fs::path path = dir.path() / "big.xml";
    {
        // The inner block closes the stream before the file is read. Seeking to 100 << 20, or
        // 104857600 bytes, and writing the end tag there makes a file of over 100 MiB from a few
        // written bytes.
        std::ofstream out(path, std::ios::binary);
        out << "<?xml version=\"1.0\"?><RestingECG>";
        out.seekp(100 << 20);
        out << "</RestingECG>";
    }
    EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ReadRecording(path.string()); }, "big.xml"));
}

// The samples of ../shared/data/formats/muse against what each file states of itself.
TEST(MuseXml, SamplesHoldWhatTheyState) {
    const fs::path dir = fs::path(QEL_SHARED_FORMATS_DIR) / "muse";
    if (!fs::is_directory(dir))
        GTEST_SKIP() << "the real files of ../shared/data/formats are not beside the project "
                        "(looked in "
                     << dir << ")";
    for (int i = 1; i <= 4; ++i) {
        const fs::path file = dir / ("example" + std::to_string(i) + ".xml");
        const std::string text = test::ReadFile(file.string());
        const Recording rec = formats::ReadRecording(file.string());
        SCOPED_TRACE(file.string());
        EXPECT_EQ(rec.format, "MUSE XML");
        EXPECT_EQ(rec.sampleRate, 500);
        EXPECT_EQ(rec.sampleCount, 5000u);
        for (int lead = 0; lead < kStandardLeads; ++lead)
            EXPECT_EQ(rec.leads[lead].size(), 5000u) << kLeadNames[lead];
        std::smatch m;
        // Ends the text at the measurements' closing tag, so an element missing there fails the
        // test and is not matched in a later section. The string needs a name of its own because
        // the match in m points into it.
        const std::string measures = text.substr(0, text.find("</RestingECGMeasurements>"));
        for (const auto& [element, key] : {std::pair{"VentricularRate", "HeartRate"},
                                           {"PRInterval", "PRInterval"},
                                           {"QRSDuration", "QRSDuration"},
                                           {"QTInterval", "QT"},
                                           {"QTCorrected", "QTc"},
                                           {"RAxis", "QRSAxis"}}) {
            ASSERT_TRUE(std::regex_search(measures, m,
                                          std::regex(std::string("<") + element + ">(-?[0-9]+)<")));
            EXPECT_EQ(rec.measures.at(key), m[1].str()) << element;
        }
        // Lead II's R waves reach a plausible height, not a scale off by a thousand.
        const auto [lo, hi] = std::minmax_element(rec.leads[II].begin(), rec.leads[II].end());
        // In microvolts: the span from lowest to highest sample must lie between 0.3 and 6 mV.
        EXPECT_GT(*hi - *lo, 300);
        EXPECT_LT(*hi - *lo, 6000);
    }
}

}  // namespace
}  // namespace qelecg
