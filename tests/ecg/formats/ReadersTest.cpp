#include <gtest/gtest.h>

#include <filesystem>

#include "core/Errors.h"
#include "ecg/EdfBuilder.h"
#include "ecg/Helpers.h"
#include "ecg/ScpBuilder.h"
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

}  // namespace
}  // namespace qelecg
