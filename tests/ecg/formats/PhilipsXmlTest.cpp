/*
 * Checks the Philips XML reader on real exports, on two small files of the project and on short
 * texts written here. The real exports run as one parameterised test, each with the measurements
 * and patient ID expected of it, and each is skipped on its own if it is not there. The small
 * files show the derived limb leads and both text encodings without needing the exports. The last
 * tests go below ReadRecording to the recogniser and the parser, where every refusal is told by a
 * part of its message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "formats/PhilipsXml.h"
#include "formats/Readers.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;

fs::path PhilipsDir() { return fs::path(QEL_SHARED_FORMATS_DIR) / "philips"; }

// One file and what must be read from it. The measures may be a selection: only the keys listed
// are compared, so further ones in the recording do no harm.
struct Sample {
    const char* file;
    std::map<std::string, std::string> measures;  // as the file holds them
    const char* patientId;
};

class PhilipsSamples : public ::testing::TestWithParam<Sample> {};

// Each file: 12 leads of 11 s at 500 Hz, whose last second (the calibration) is cut.
TEST_P(PhilipsSamples, ReadAsTheFileStates) {
    const fs::path p = PhilipsDir() / GetParam().file;
    // Skips this file alone; the other parameters still run.
    if (!fs::is_regular_file(p)) GTEST_SKIP() << "no " << p;
    const Recording rec = formats::ReadRecording(p.string());
    EXPECT_EQ(rec.format, "Philips XML");
    EXPECT_EQ(rec.sampleRate, 500);
    // 11 s at 500 Hz are 5500 samples, and without the 500 of the last second 5000 remain.
    EXPECT_EQ(rec.sampleCount, 5000u);
    for (int k = 0; k < kStandardLeads; ++k) {
        ASSERT_EQ(rec.leads[k].size(), 5000u) << kLeadNames[k];
        const auto [lo, hi] = std::minmax_element(rec.leads[k].begin(), rec.leads[k].end());
        // The bounds are in microvolts and catch leads decoded to nearly nothing or to wild
        // values, which the sample count alone would not show.
        EXPECT_GT(*hi - *lo, 100) << kLeadNames[k] << " flat";
        EXPECT_LT(*hi - *lo, 20000) << kLeadNames[k] << " spans over 20 mV";
    }
    EXPECT_TRUE(std::any_of(rec.warnings.begin(), rec.warnings.end(), [](const std::string& w) {
        return w.find("calibration") != std::string::npos;
    }));
    for (const auto& [key, value] : GetParam().measures) {
        // ASSERT and not EXPECT, because at() on the next line would throw for a missing key.
        ASSERT_TRUE(rec.measures.count(key)) << key;
        EXPECT_EQ(rec.measures.at(key), value) << key;
    }
    // count() guards at(), so a recording without an ID shows up as a failed comparison and not as
    // an exception.
    EXPECT_EQ(rec.patient.count("TREAD_ID") ? rec.patient.at("TREAD_ID") : "",
              GetParam().patientId);
    EXPECT_TRUE(rec.patient.count("DIAGNOSIS"));
}

// A QTc below the QT is right for a slow heart: at 41 bpm a beat lasts 60 / 41 = 1.463 s, and
// Bazett's 476 / √1.463 gives about 393. At 84 bpm the correction goes the other way, from 352 to
// 416.
INSTANTIATE_TEST_SUITE_P(
    Philips, PhilipsSamples,
    ::testing::Values(
        Sample{"129DYPRG.XML",
               {{"HeartRate", "41"},
                {"PRInterval", "151"},
                {"QRSDuration", "135"},
                {"QT", "476"},
                {"QTc", "393"},
                {"PAxis", "66"},
                {"QRSAxis", "-21"},
                {"TAxis", "59"}},
               "1112010721168bdc"},
        Sample{"repbeats_example.xml", {{"HeartRate", "41"}}, "1112010721168bdc"},
        Sample{"2020-5-18_15-48-11.xml",
               {{"HeartRate", "64"}, {"PRInterval", "164"}, {"QTc", "412"}, {"QRSAxis", "22"}},
               "xxxxxx"},
        Sample{"ad4d3d80-d165_1-04_orig.xml", {{"HeartRate", "41"}}, "9999"},
        Sample{"3191723_ZZDEMOPTONLY_1-04_orig.xml",
               {{"HeartRate", "84"},
                {"PRInterval", "144"},
                {"QRSDuration", "84"},
                {"QT", "352"},
                {"QTc", "416"},
                {"PAxis", "81"},
                {"QRSAxis", "78"},
                {"TAxis", "67"}},
               "9999"}));

// Two leads of 129DYPRG.XML in a small file of the project (the fuzz target's seeds), in both
// encodings: the limb leads are derived, with the warning, and the calibration is cut.
TEST(PhilipsXml, ReadsTwoLeadsAndDerivesTheLimbLeads) {
    for (const char* name : {"two-leads.xml", "two-leads-utf16.xml"}) {
        const fs::path p = fs::path(QEL_TESTS_DIR) / ".." / "fuzz" / "philips" / "corpus" / name;
        const Recording rec = formats::ReadRecording(p.string());
        EXPECT_EQ(rec.sampleRate, 500) << name;
        EXPECT_EQ(rec.sampleCount, 5000u) << name;
        ASSERT_EQ(rec.leads[III].size(), 5000u) << name;
        for (std::size_t t = 0; t < 5000; ++t)
            ASSERT_EQ(rec.leads[III][t], rec.leads[II][t] - rec.leads[I][t]) << name << " " << t;
        EXPECT_TRUE(rec.leads[V1].empty());
        const auto warned = [&](const char* part) {
            return std::any_of(rec.warnings.begin(), rec.warnings.end(), [&](const std::string& w) {
                return w.find(part) != std::string::npos;
            });
        };
        EXPECT_TRUE(warned("derived from I and II")) << name;
        EXPECT_TRUE(warned("calibration")) << name;
        EXPECT_EQ(rec.examTime, "2020-01-01 10:00:00");
    }
}

TEST(PhilipsXml, RecognisesBothEncodings) {
    EXPECT_TRUE(formats::LooksLikePhilipsXml("<?xml version=\"1.0\"?>\n<restingecgdata>"));
    // The byte order mark of little-endian UTF-16; the loop then adds a zero byte after each ASCII
    // character. The text stops before the tag's '>', so the start of a file has to be enough to
    // recognise it.
    std::string wide = "\xff\xfe";
    for (char c : std::string("<?xml?><restingecgdata")) wide += std::string{c, '\0'};
    EXPECT_TRUE(formats::LooksLikePhilipsXml(wide));
    // The root element of MUSE files, which another reader takes.
    EXPECT_FALSE(formats::LooksLikePhilipsXml("<?xml version=\"1.0\"?><RestingECG>"));
}

// The inputs get further into the parser one by one: each has what the one before lacked, so that
// the next check is the one to refuse it.
TEST(PhilipsXml, RefusesFilesItCannotUse) {
    EXPECT_TRUE(ThrowsInputErrorWith([] { formats::ParsePhilipsXml("<RestingECG/>", "x.xml"); },
                                     "no restingecgdata"));
    EXPECT_TRUE(ThrowsInputErrorWith([] { formats::ParsePhilipsXml("<restingecgdata/>", "x.xml"); },
                                     "no waveforms"));
    const std::string rateless =
        "<restingecgdata><waveforms><parsedwaveforms durationperchannel=\"1000\" "
        "compression=\"XLI\">AAAA</parsedwaveforms></waveforms></restingecgdata>";
    EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParsePhilipsXml(rateless, "x.xml"); },
                                     "no sample rate"));
    const std::string plain =
        "<restingecgdata><waveforms><parsedwaveforms durationperchannel=\"1000\" "
        "samplespersecond=\"500\" resolution=\"5\" compression=\"None\">AAAA</parsedwaveforms>"
        "</waveforms></restingecgdata>";
    EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ParsePhilipsXml(plain, "x.xml"); },
                                     "this reader takes XLI"));
    // 86400000 ms at 100000 samples per second would be 8.64 billion samples a lead, more than 32
    // bits can count. The message must be about that number, not about the few bytes of data, so
    // the size is refused before any decoding.
    const std::string huge =
        "<restingecgdata><waveforms><parsedwaveforms durationperchannel=\"86400000\" "
        "samplespersecond=\"100000\" resolution=\"5\" compression=\"XLI\">AAAA</parsedwaveforms>"
        "</waveforms></restingecgdata>";
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { formats::ParsePhilipsXml(huge, "x.xml"); }, "samples a lead"));
    // Rate, resolution, compression and length are all acceptable here, so the error comes from
    // decoding the data and names the lead where it stopped.
    const std::string cut =
        "<restingecgdata><waveforms><parsedwaveforms durationperchannel=\"1000\" "
        "samplespersecond=\"500\" resolution=\"5\" compression=\"XLI\">AAAAAAAA</parsedwaveforms>"
        "</waveforms></restingecgdata>";
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { formats::ParsePhilipsXml(cut, "x.xml"); }, "x.xml: XLI lead 1"));
}

}  // namespace
}  // namespace qelecg
