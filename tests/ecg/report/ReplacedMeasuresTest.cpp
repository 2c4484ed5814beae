// The measurements a patient file or --set replaces, and how qelprint names them.
#include <gtest/gtest.h>

#include "report/ReplacedMeasures.h"

namespace qelecg {
namespace {

// A slow rhythm without P waves, as in atrial fibrillation: no PR interval.
Measurements SlowWithoutP() {
    // PR, QT and QTc are never set, so the tests can also cover values given where nothing was
    // measured.
    Measurements m;
    m.heartRate = 41;
    m.qrsMs = 96;
    m.qrsAxis = -30;
    m.beatsAveraged = 8;
    m.sv1Mv = 0.31;
    m.rv5Mv = 0.33;
    return m;
}

// Gives the sentences in the order ReplacedMeasures returns them. The second argument holds the
// values the recording itself brought, none by default.
std::vector<std::string> Described(const PatientTexts& p,
                                   const std::map<std::string, std::string>& recorded = {}) {
    std::vector<std::string> lines;
    for (const ReplacedMeasure& r : ReplacedMeasures(p, recorded, SlowWithoutP()))
        lines.push_back(Describe(r));
    return lines;
}

TEST(ReplacedMeasures, NameWhoGaveTheValueAndWhatWasMeasured) {
    // SV1 is quoted so that its text stays "2.10"; the sentence repeats it as given.
    const PatientTexts p = ParsePatientJson(
        R"({"HeartRate": 108, "PRInterval": 168, "QRSAxis": "-30", "SV1": "2.10", "QTc": null})",
        "patient.json", ".");
    EXPECT_EQ(Described(p), (std::vector<std::string>{
                                "the patient file's HeartRate 108 replaces the measured 41 bpm",
                                "the patient file's PRInterval 168 is printed where nothing was "
                                "measured",
                                "the patient file's SV1 2.10 replaces the measured 0.31 mV"}))
        << "an equal axis replaces nothing, null gives nothing";
}

TEST(ReplacedMeasures, SetWinsOverThePatientFileAndIsNamedAsGiven) {
    PatientTexts p = ParsePatientJson(R"({"HeartRate": 108})", "patient.json", ".");
    // Applied after the file, so 60 takes the place of 108 and the sentence names --set as the
    // source.
    ApplySetting(p, "HeartRate=60");
    // An empty value also replaces the measured axis, since it keeps the -30 from being printed.
    ApplySetting(p, "QRSAxis=");
    EXPECT_EQ(Described(p),
              (std::vector<std::string>{"--set HeartRate=60 replaces the measured 41 bpm",
                                        "--set QRSAxis= replaces the measured -30°"}));
}

TEST(ReplacedMeasures, ARecordingsOwnValueIsTheOneReplaced) {
    PatientTexts p;
    ApplySetting(p, "HeartRate=108");
    ApplySetting(p, "QT=400");
    ApplySetting(p, "QRSDuration=100");
    // A given value is compared with the recording's, not with the measured one: QRSDuration 100
    // equals the recording's 100 and is not listed, although 96 was measured.
    EXPECT_EQ(Described(p, {{"HeartRate", "42"}, {"QT", "398"}, {"QRSDuration", "100"}}),
              (std::vector<std::string>{
                  "--set HeartRate=108 replaces the recording's 42 bpm (qelprint measured 41 "
                  "bpm)",
                  "--set QT=400 replaces the recording's 398 ms (qelprint measured none)"}));
}

TEST(ReplacedMeasures, NoneWithoutValuesFromAUser) {
    PatientTexts p;
    // Written straight into the map, without the parser or ApplySetting, so no user is behind the
    // value. It must not be reported although it differs from the measured 41.
    p.measures["HeartRate"] = "42";  // the recording's, as qelprint takes it over
    EXPECT_TRUE(ReplacedMeasures(p, {{"HeartRate", "42"}}, SlowWithoutP()).empty());
}

}  // namespace
}  // namespace qelecg
