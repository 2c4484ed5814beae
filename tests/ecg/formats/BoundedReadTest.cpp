// Reads bounded by what the files and the header say: files that have no end, files too large
// for what they claim to be, and records of which only a span is loaded.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/Errors.h"
#include "core/InputFile.h"
#include "ecg/Helpers.h"
#include "ecg/ScpBuilder.h"
#include "formats/Readers.h"
#include "formats/Wfdb.h"
#include "formats/WfdbRecording.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
using test::ThrowsInputErrorWith;
using test::WriteBytes;

// Files of /proc say they are empty and read without end; a text file larger than any header.
struct TextFileCase {
    const char* what;
    const char* path;  // empty: the sparse file the test makes
    FileProblem expected;
};

class TextFiles : public ::testing::TestWithParam<TextFileCase> {
protected:
    qelprt::test::TempDir dir;
};

TEST_P(TextFiles, AreReadWithinTheirSizeOrRefused) {
    fs::path path = GetParam().path;
    if (path.empty()) {
        path = dir.path() / "huge.hea";
        WriteBytes(path, "x 12 500\n");
        fs::resize_file(path, kMaxTextFileBytes + 1);  // sparse: no disk used
    }
    std::string bytes = "left over";
    EXPECT_EQ(ReadInputFile(path, bytes), GetParam().expected) << GetParam().what;
    EXPECT_TRUE(bytes.empty()) << "nothing kept of a refused file";
}

INSTANTIATE_TEST_SUITE_P(
    BoundedReads, TextFiles,
    ::testing::Values(
        TextFileCase{"generated status", "/proc/self/status", FileProblem::kSizeDisagrees},
        TextFileCase{"page map without end", "/proc/self/pagemap", FileProblem::kSizeDisagrees},
        TextFileCase{"larger than any header", "", FileProblem::kTooLarge}));

// Each limit is named as it is: a header over 16 MiB, a recording read whole over 1 GiB.
TEST(BoundedReads, AFileTooLargeIsRefusedNamingItsOwnLimit) {
    qelprt::test::TempDir dir;
    EXPECT_EQ(Describe(FileProblem::kTooLarge, "header file"),
              "is larger than 16 MiB, too large for a header file");
    namespace scp = test::scp;
    const fs::path path = dir.path() / "huge.scp";
    WriteBytes(path, scp::File({{3, scp::Leads({1}, 1)},
                                {6, scp::Samples(1000, 2000, 0, {scp::Raw({1})})}}));
    fs::resize_file(path, (std::uintmax_t{1} << 30) + 1);  // sparse: no disk used
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { formats::ReadRecording(path.string()); },
        path.string() + ": is larger than 1 GiB, too large for a SCP-ECG file"));
}

TEST(BoundedReads, ARegularFileIsReadWhole) {
    qelprt::test::TempDir dir;
    const std::string text = "rec 12 500 5000\n# a comment\n";
    std::string bytes;
    EXPECT_EQ(ReadInputFile(dir.Write("rec.hea", text), bytes), FileProblem::kNone);
    EXPECT_EQ(bytes, text);
}

// A header naming a file of /proc as its signal file: refused before anything is read from it.
TEST(BoundedReads, ASignalFileWithoutEndIsRefused) {
    qelprt::test::TempDir dir;
    for (const char* header : {"p 12 500 5000\n", "p 12 500\n"}) {
        std::string text = header;
        for (int k = 0; k < kStandardLeads; ++k)
            text += "/proc/self/pagemap 16 200 16 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
        const fs::path hea = dir.Write("p.hea", text);
        EXPECT_TRUE(ThrowsInputErrorWith([&] { ReadWfdbRecording(hea.string()); },
                                         "/proc/self/pagemap: holds more than its size says"))
            << header;
    }
}

// Spans of the long record, each loaded alone, against the record loaded whole.
TEST(BoundedReads, ASpanLoadsTheSamplesTheWholeRecordHasThere) {
    const std::string hea = (test::EcgDir() / "s0010_re.hea").string();
    const Recording whole = ReadWfdbRecording(hea);
    ASSERT_EQ(whole.firstLoaded, 0u);
    for (const TimeSpan span : {TimeSpan{0, 10}, TimeSpan{20, 10}, TimeSpan{20.0004, 10},
                                TimeSpan{33, 10}, TimeSpan{38.3995, 10}}) {
        const Recording part = ReadWfdbRecording(hea, span);
        EXPECT_EQ(part.sampleCount, whole.sampleCount) << "the record's length, not the span's";
        EXPECT_EQ(part.sampleRate, whole.sampleRate);
        const std::size_t first = static_cast<std::size_t>(span.start * whole.sampleRate);
        EXPECT_LE(part.firstLoaded, first - std::min<std::size_t>(first, 1)) << span.start;
        EXPECT_GE(part.firstLoaded + part.leads[I].size(),
                  std::min(whole.sampleCount, first + 10 * 1000 + 1))
            << span.start;
        EXPECT_LE(part.leads[I].size(), 10u * 1000 + 4) << "only the span and a frame either side";
        for (int k = 0; k < kStandardLeads; ++k) {
            ASSERT_EQ(part.leads[k].size(), part.leads[I].size());
            EXPECT_TRUE(
                std::equal(part.leads[k].begin(), part.leads[k].end(),
                           whole.leads[k].begin() + static_cast<std::ptrdiff_t>(part.firstLoaded)))
                << kLeadNames[k] << " from " << span.start << " s";
        }
    }
}

// Checksums cover the whole signal, also when only a span of it is loaded.
TEST(BoundedReads, ChecksumsAreCheckedOverTheWholeSignalWhenASpanIsLoaded) {
    qelprt::test::TempDir dir;
    test::CopyRecord("A0001", dir.path());
    const fs::path hea = dir.path() / "A0001.hea";
    const TimeSpan span{4, 10};
    EXPECT_TRUE(ReadWfdbRecording(hea.string(), span).warnings.empty());
    WriteBytes(hea, test::Replace(test::ReadFile(hea), " 28 -1716 0 I\n", " 28 -1717 0 I\n"));
    const Recording bad = ReadWfdbRecording(hea.string(), span);
    ASSERT_EQ(bad.warnings.size(), 1u);
    EXPECT_NE(bad.warnings[0].find("checksum mismatch: the header says -1717"), std::string::npos)
        << bad.warnings[0];
}

}  // namespace
}  // namespace qelecg
