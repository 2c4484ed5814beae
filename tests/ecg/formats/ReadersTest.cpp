#include <gtest/gtest.h>

#include <filesystem>

#include "core/Errors.h"
#include "ecg/EdfBuilder.h"
#include "ecg/Helpers.h"
#include "ecg/ScpBuilder.h"
#include "ecg/formats/XmlBuilders.h"
#include "formats/Readers.h"
#include "formats/WfdbRecording.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;

std::string MadeScp() {
    namespace scp = test::scp;
    return scp::File(
        {{3, scp::Leads({1, 2}, 3)},
         {6, scp::Samples(1000, 2000, 0, {scp::Raw({1, 2, 3}), scp::Raw({4, 5, 6})})}});
}

std::string MadeEdf() {
    test::edf::EdfSignal i("ECG I"), ii("ECG II");
    i.samplesPerRecord = ii.samplesPerRecord = 50;
    return test::edf::Edf({i, ii}, 2, "0.1");
}

struct Disguised {
    const char* name;
    std::string (*bytes)();
    const char* fileName;  // misleading on purpose
    const char* format;
};

class FormatByContent : public ::testing::TestWithParam<Disguised> {};

TEST_P(FormatByContent, IsFoundWhateverTheFileIsCalled) {
    qelprt::test::TempDir dir;
    const fs::path path = dir.path() / GetParam().fileName;
    test::WriteBytes(path, GetParam().bytes());
    const formats::RecordingReader* reader = formats::ReaderOf(path);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->format, GetParam().format);
#ifdef QELPRINT_TEST_WITH_DICOM
    const bool readable = true;
#else
    const bool readable = std::string(GetParam().format) != "DICOM";
#endif
    if (readable) {
        EXPECT_EQ(formats::ReadRecording(path.string()).format, GetParam().format);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, FormatByContent,
    ::testing::Values(Disguised{"DicomNamedBin",
                                [] {
                                    return test::ReadFile(std::string(QEL_FORMATS_DIR) +
                                                          "/mortara-anonymous.dcm");
                                },
                                "ecg.bin", "DICOM"},
                      Disguised{"ScpNamedEdf", MadeScp, "ecg.edf", "SCP-ECG"},
                      Disguised{"EdfNamedScp", MadeEdf, "ecg.scp", "EDF"},
                      Disguised{"EdfWithoutExtension", MadeEdf, "recording", "EDF"}),
    [](const auto& info) { return info.param.name; });

TEST(FormatByContent, AWfdbHeaderIsFoundByItsRecordLineAndByTheNameWithoutHea) {
    qelprt::test::TempDir dir;
    test::CopyRecord("A0001", dir.path());
    fs::copy_file(dir.path() / "A0001.hea", dir.path() / "header.txt");
    for (const fs::path& p :
         {dir.path() / "A0001", dir.path() / "header.txt", dir.path() / "A0001.hea"}) {
        const formats::RecordingReader* reader = formats::ReaderOf(p);
        ASSERT_NE(reader, nullptr) << p;
        EXPECT_EQ(reader->format, "WFDB") << p;
        EXPECT_EQ(formats::ReadRecording(p.string()).sampleCount,
                  ReadWfdbRecording((dir.path() / "A0001.hea").string()).sampleCount)
            << p;
    }
    EXPECT_EQ(formats::ReaderOf(dir.path() / "A0001.mat"), nullptr)
        << "a signal file is no recording";
}

TEST(FormatByContent, AFileOfNoKnownFormatOrNoneAtAllIsNamed) {
    qelprt::test::TempDir dir;
    const fs::path text = dir.path() / "notes.scp";
    test::WriteBytes(text, "just some notes\n");
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { formats::ReadRecording(text.string()); },
        text.string() + ": not a recording qelprint reads (a WFDB header, DICOM ECG "
                        "waveform, SCP-ECG, EDF, MUSE XML, Philips XML or HL7 aECG file)"));
    const fs::path missing = dir.path() / "missing.dcm";
    EXPECT_TRUE(ThrowsInputErrorWith([&] { formats::ReadRecording(missing.string()); },
                                     missing.string() + ": cannot open the recording"));
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { formats::ReadRecording(dir.path().string()); }, "is a folder"));
}

// Files of each format at a rate, written into `folder`; the path to read.
using RateFile = fs::path (*)(const fs::path& folder, int rate);

fs::path WfdbAt(const fs::path& folder, int rate) {
    test::WriteBytes(folder / "r.hea", "r 2 " + std::to_string(rate) +
                                           " 4\nr.dat 16 1000 16 0 0 0 0 I\n"
                                           "r.dat 16 1000 16 0 0 0 0 II\n");
    test::WriteBytes(folder / "r.dat",
                     std::string("\x01\0\x02\0\x03\0\x04\0\x05\0\x06\0\x07\0\x08\0", 16));
    return folder / "r.hea";
}

fs::path EdfAt(const fs::path& folder, int rate) {
    test::edf::EdfSignal i("ECG I"), ii("ECG II");
    i.samplesPerRecord = ii.samplesPerRecord = rate;
    test::WriteBytes(folder / "r.edf", test::edf::Edf({i, ii}, 1, "1"));
    return folder / "r.edf";
}

// SCP-ECG gives the sample interval in whole microseconds, at most 65,535: `rate` must divide
// 1,000,000, and 16 Hz is its lowest.
fs::path ScpAt(const fs::path& folder, int rate) {
    namespace scp = test::scp;
    test::WriteBytes(folder / "r.scp",
                     scp::File({{3, scp::Leads({1, 2}, 3)},
                                {6, scp::Samples(1000, static_cast<unsigned>(1000000 / rate), 0,
                                                 {scp::Raw({1, 2, 3}), scp::Raw({4, 5, 6})})}}));
    return folder / "r.scp";
}

fs::path MuseAt(const fs::path& folder, int rate) {
    using test::xmlfiles::MuseLead;
    const auto Lead = [](const char* id, std::vector<std::int16_t> samples) {
        MuseLead l;
        l.id = id;
        l.samples = std::move(samples);
        return l;
    };
    test::WriteBytes(folder / "r.xml",
                     test::xmlfiles::Muse({Lead("I", {1, 2, 3}), Lead("II", {4, 5, 6})}, "",
                                          std::to_string(rate)));
    return folder / "r.xml";
}

struct RateCase {
    const char* name;
    RateFile file;
    int rate;
    bool read;  // else refused, naming the rate and the range
};

class SampleRates : public ::testing::TestWithParam<RateCase> {};

TEST_P(SampleRates, AreTakenInOneRangeByEveryReader) {
    const RateCase& c = GetParam();
    qelprt::test::TempDir dir;
    const std::string path = c.file(dir.path(), c.rate).string();
    if (c.read) {
        EXPECT_EQ(formats::ReadRecording(path).sampleRate, c.rate);
    } else {
        EXPECT_TRUE(ThrowsInputErrorWith(
            [&] { formats::ReadRecording(path); },
            "the sample rate " + std::to_string(c.rate) +
                " Hz is not a whole number of samples per second from 2 to 100000"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Readers, SampleRates,
    ::testing::Values(
        RateCase{"Wfdb1Hz", WfdbAt, 1, false}, RateCase{"Wfdb2Hz", WfdbAt, 2, true},
        RateCase{"Wfdb100kHz", WfdbAt, 100000, true},
        RateCase{"WfdbAbove100kHz", WfdbAt, 100001, false}, RateCase{"Edf1Hz", EdfAt, 1, false},
        RateCase{"Edf2Hz", EdfAt, 2, true}, RateCase{"Edf100kHz", EdfAt, 100000, true},
        RateCase{"EdfAbove100kHz", EdfAt, 100001, false}, RateCase{"Scp16Hz", ScpAt, 16, true},
        RateCase{"Scp100kHz", ScpAt, 100000, true}, RateCase{"Scp125kHz", ScpAt, 125000, false},
        RateCase{"Scp1MHz", ScpAt, 1000000, false}, RateCase{"Muse1Hz", MuseAt, 1, false},
        RateCase{"Muse2Hz", MuseAt, 2, true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qelecg
