// Format 212: pairs of 12-bit two's-complement samples in three bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "formats/Wfdb.h"
#include "formats/WfdbRecording.h"
#include "support/TempDir.h"

namespace qelecg {
namespace {

// Packs samples as format 212 does, written here from the format's description: the first of
// a pair takes byte 0 and the low nibble of byte 1, the second byte 2 and the high nibble.
std::string Pack212(const std::vector<int>& samples) {
    std::string bytes;
    for (std::size_t i = 0; i < samples.size(); i += 2) {
        const unsigned a = static_cast<unsigned>(samples[i]) & 0xFFF;
        bytes += static_cast<char>(a & 0xFF);
        if (i + 1 < samples.size()) {
            const unsigned b = static_cast<unsigned>(samples[i + 1]) & 0xFFF;
            bytes += static_cast<char>(((a >> 8) & 0x0F) | ((b >> 4) & 0xF0));
            bytes += static_cast<char>(b & 0xFF);
        } else {
            bytes += static_cast<char>((a >> 8) & 0x0F);
        }
    }
    return bytes;
}

class Format212 : public ::testing::Test {
protected:
    qelprt::test::TempDir dir;
};

TEST_F(Format212, InterleavedSignalsDecodeWithTheirSigns) {
    // Three signals, three frames: nine samples, so the last pair is a single one.
    const std::vector<int> stream = {0, 1, -1, 2047, -2047, 1234, -600, 85, -2048};
    const std::string prefix = "pad";
    test::WriteBytes(dir.path() / "t.dat", prefix + Pack212(stream));
    const std::string header =
        "t 3 250 3\n"
        "t.dat 212+3 200 12 0 0 0 0 a\n"
        "t.dat 212+3 200 12 0 0 0 0 b\n"
        "t.dat 212+3 200 12 0 0 0 0 c\n";
    const wfdb::Header h = wfdb::ParseHeader(header, (dir.path() / "t.hea").string());
    const wfdb::Signals s = wfdb::ReadSignals(h);
    ASSERT_EQ(s.frames, 3);
    EXPECT_EQ(s.samples[0], (std::vector<std::int32_t>{0, 2047, -600}));
    EXPECT_EQ(s.samples[1], (std::vector<std::int32_t>{1, -2047, 85}));
    EXPECT_EQ(s.samples[2], (std::vector<std::int32_t>{-1, 1234, -2048}));
    EXPECT_EQ(wfdb::InvalidSample(212), -2048);
}

// Three signals make frames that end inside a pair: every range must start at the right nibble.
TEST_F(Format212, EveryRangeOfFramesDecodesAsTheWholeDoes) {
    std::vector<int> stream;
    for (int i = 0; i < 3 * 7; ++i) stream.push_back((i % 2 ? -1 : 1) * (97 * i + 5));
    test::WriteBytes(dir.path() / "r.dat", Pack212(stream));
    std::string header = "r 3 250 7\n";
    for (const char* name : {"a", "b", "c"})
        header += "r.dat 212 200 12 0 0 0 0 " + std::string(name) + "\n";
    const wfdb::Header h = wfdb::ParseHeader(header, (dir.path() / "r.hea").string());
    const wfdb::Signals whole = wfdb::ReadSignals(h);
    for (std::int64_t first = 0; first <= 7; ++first)
        for (std::int64_t count = 0; first + count <= 8; ++count) {
            const wfdb::Signals part = wfdb::ReadSignals(h, {}, {first, count});
            EXPECT_EQ(part.frames, 7);
            EXPECT_EQ(part.firstFrame, first);
            ASSERT_EQ(part.framesRead, std::min<std::int64_t>(count, 7 - first));
            for (std::size_t i = 0; i < 3; ++i)
                EXPECT_EQ(part.samples[i], std::vector<std::int32_t>(
                                               whole.samples[i].begin() + first,
                                               whole.samples[i].begin() + first + part.framesRead))
                    << "signal " << i << ", frames " << first << " + " << count;
        }
}

TEST_F(Format212, TwelveLeadsBecomeMicrovoltsAndShortFilesAreRefused) {
    constexpr int frames = 5;
    std::vector<int> stream;
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < 12; ++k) stream.push_back((f % 2 ? -1 : 1) * (100 * k + f));
    test::WriteBytes(dir.path() / "e.dat", Pack212(stream));
    std::string header = "e 12 500 " + std::to_string(frames) + "\n";
    for (int k = 0; k < 12; ++k)
        header += "e.dat 212 200/mV 12 0 0 0 0 " + std::string(kLeadNames[k]) + "\n";
    test::WriteBytes(dir.path() / "e.hea", header);
    const Recording rec = ReadWfdbRecording((dir.path() / "e.hea").string());
    ASSERT_EQ(rec.sampleCount, std::size_t{frames});
    for (int k = 0; k < 12; ++k)
        for (int f = 0; f < frames; ++f)
            EXPECT_EQ(rec.leads[k][f], 5 * (f % 2 ? -1 : 1) * (100 * k + f))
                << k << " " << f;  // 5 µV per unit

    // 5 frames of 12 samples take 90 bytes; 89 hold only 59 whole samples, 4 frames.
    test::WriteBytes(dir.path() / "e.dat", Pack212(stream).substr(0, 89));
    EXPECT_TRUE(test::ThrowsInputErrorWith(
        [&] { ReadWfdbRecording((dir.path() / "e.hea").string()); },
        "expects 5 samples of each of its 12 signals (90 bytes), the file holds 4 (89 bytes)"));
}

}  // namespace
}  // namespace qelecg
