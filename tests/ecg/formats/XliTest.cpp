/*
 * Checks the decoder for Philips XLI lead data against streams built here and against sample
 * files. Lzw, Header and Chunk form a small encoder that runs the decoder's steps backwards:
 * samples become second differences, these are split into high and low bytes, LZW-coded and put
 * behind an 8-byte header. The tests join such chunks, one per lead, and expect the samples back
 * or a particular error. For the sample files, whose true samples are not known here, the tests
 * rely on the calibration pulse, plausible amplitudes and the relations between the limb leads.
 * Decode has to run before RestoreLimbLeads, because the limb leads are stored as remainders.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/Errors.h"
#include "ecg/Helpers.h"
#include "formats/Xli.h"
#include "formats/XmlDocument.h"

namespace qelecg {
namespace {

namespace fs = std::filesystem;
namespace xli = formats::xli;
using test::ThrowsInputErrorWith;

using Leads = std::vector<std::vector<std::int16_t>>;

// A 10-bit LZW encoder, most significant bit first, for streams made here.
std::string Lzw(const std::vector<std::uint8_t>& in) {
    // Maps each known byte sequence to its code. The input 7, 7, 7 gives the codes 7 and 256: the
    // first 7 is emitted while "7 7" is entered as 256, and the rest is that very entry. A decoder
    // thus meets 256 before it has finished defining it.
    std::map<std::string, int> dict;
    for (int i = 0; i < 256; ++i) dict[std::string(1, static_cast<char>(i))] = i;
    int next = 256;
    std::vector<int> codes;
    std::string w;
    for (std::uint8_t b : in) {
        const std::string wc = w + static_cast<char>(b);
        if (dict.count(wc)) {
            w = wc;
            continue;
        }
        codes.push_back(dict[w]);
        // Codes are 10 bits wide, so the dictionary stops growing at 1024 entries; one more would
        // not fit into a code.
        if (next < 1024) dict[wc] = next++;
        w = std::string(1, static_cast<char>(b));
    }
    if (!w.empty()) codes.push_back(dict[w]);
    std::string out;
    std::uint32_t bits = 0;
    int held = 0;
    for (int c : codes) {
        // At most 7 bits are left over from the previous code, so no more than 17 are pending.
        // Older bits shifted out at the top have already been written.
        bits = (bits << 10) | static_cast<std::uint32_t>(c);
        held += 10;
        while (held >= 8) {
            held -= 8;
            out.push_back(static_cast<char>((bits >> held) & 0xff));
        }
    }
    // Fills the last byte with zero bits on the right, so the final code keeps its place at the
    // top.
    if (held > 0) out.push_back(static_cast<char>((bits << (8 - held)) & 0xff));
    return out;
}

// Builds the 8 bytes before a chunk's codes: the size as 32 bits, two fixed bytes and the first
// difference as 16 bits, both numbers with the low byte first.
std::string Header(std::uint32_t size, std::int16_t first) {
    std::string h;
    for (int i = 0; i < 4; ++i) h.push_back(static_cast<char>((size >> (8 * i)) & 0xff));
    h += std::string("\x01\x00", 2);
    const auto f = static_cast<std::uint16_t>(first);
    h.push_back(static_cast<char>(f & 0xff));
    h.push_back(static_cast<char>(f >> 8));
    return h;
}

// One chunk holding `s` (three samples at least), inverting the second-difference predictor.
std::string Chunk(const std::vector<std::int16_t>& s) {
    const std::size_t n = s.size();
    // The last element is not set below and keeps 64, which stands for a difference of 0.
    std::vector<int> v(n, 64);
    v[0] = s[0];
    v[1] = s[1];
    // The difference that leads to the third sample goes into the header. For 10, 12, 15, 19 it is
    // 24 - 10 - 15 = -1.
    const int first = 2 * s[1] - s[0] - s[2];
    // Stored one place early and raised by 64. In the same example v[2] = 30 - 12 - 19 + 64 = 63,
    // and the decoder gets 30 - 12 - (63 - 64) = 19 back.
    for (std::size_t i = 3; i < n; ++i) v[i - 1] = 2 * s[i - 1] - s[i - 2] - s[i] + 64;
    std::vector<std::uint8_t> bytes(2 * n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto u = static_cast<std::uint16_t>(v[i]);
        // The high bytes of all values come first, then all the low bytes, and not pairs.
        bytes[i] = static_cast<std::uint8_t>(u >> 8);
        bytes[n + i] = static_cast<std::uint8_t>(u & 0xff);
    }
    const std::string codes = Lzw(bytes);
    // The size counts only the coded bytes, without the 8 of the header.
    return Header(static_cast<std::uint32_t>(codes.size()), static_cast<std::int16_t>(first)) +
           codes;
}

TEST(Xli, DecodesStreamsMadeHere) {
    std::vector<std::int16_t> a, b;
    for (int i = 0; i < 400; ++i) {
        // A sawtooth whose fall from 96 to -100 gives 200 + 64 = 264, more than a byte holds. The
        // step in the other lead gives -200 + 64 = -136, so both non-zero and negative high bytes
        // are covered.
        a.push_back(static_cast<std::int16_t>((i % 50) * 4 - 100));
        b.push_back(static_cast<std::int16_t>(i < 200 ? 0 : 200));
    }
    // The second chunk can be found only by following the size in the first one's header.
    const Leads leads = xli::Decode(Chunk(a) + Chunk(b), a.size());
    ASSERT_EQ(leads.size(), 2u);
    EXPECT_EQ(leads[0], a);
    EXPECT_EQ(leads[1], b);
}

TEST(Xli, RefusesBadStreams) {
    const std::vector<std::int16_t> s(100, 7);
    const std::string good = Chunk(s);
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode("", 100); }, "no lead data"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode(good.substr(0, 5), 100); }, "cut short"));
    // With one byte missing at the end, the header's size exceeds what is left.
    EXPECT_TRUE(
        ThrowsInputErrorWith([&] { xli::Decode(good.substr(0, good.size() - 1), 100); }, "claims"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode(good, 101); }, "data end after"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode(good, 0); }, "samples a lead"));
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode(good, 100000000); }, "samples a lead"));
    // The first code can only be a single byte.
    EXPECT_TRUE(ThrowsInputErrorWith(
        [&] { xli::Decode(Header(2, 0) + std::string("\xff\xc0", 2), 1); }, "not yet defined"));
    std::string many;
    // Each of the 65 chunks is valid, so only their number can be refused.
    for (int i = 0; i < 65; ++i) many += good;
    EXPECT_TRUE(ThrowsInputErrorWith([&] { xli::Decode(many, 100); }, "more than"));
}

TEST(Xli, RestoresTheLimbLeadsFromWhatRemains) {
    Leads leads(6, std::vector<std::int16_t>(1, 0));
    leads[0][0] = 100;  // I
    leads[1][0] = 300;  // II
    leads[2][0] = 1;    // III, less the derived 200
    leads[3][0] = -2;   // aVR, less -200
    leads[4][0] = 3;    // aVL, less (100 - 199) / 2
    leads[5][0] = 0;    // aVF, less (300 + 199) / 2
    // III has to be restored first, because aVL and aVF are derived from the restored 199 and not
    // from the predicted 200.
    xli::RestoreLimbLeads(leads);
    EXPECT_EQ(leads[2][0], 199);
    EXPECT_EQ(leads[3][0], -198);
    // (100 - 199) / 2 is -49 because integer division truncates toward zero; rounding down, or
    // using 200 for III, would give -50.
    EXPECT_EQ(leads[4][0], -49 - 3);
    EXPECT_EQ(leads[5][0], 249);
}

fs::path PhilipsDir() { return fs::path(QEL_SHARED_FORMATS_DIR) / "philips"; }

// The bytes of the file's `parsedwaveforms`, read as the reader reads them.
std::string WaveformBytes(const fs::path& p) {
    const formats::xml::Document doc = formats::xml::Document::Read(p.string(), "Philips XML");
    return formats::xml::DecodeBase64(
        formats::xml::Text(formats::xml::Find(doc.root(), "waveforms/parsedwaveforms")), 1 << 20,
        "parsedwaveforms");
}

class XliSamples : public ::testing::TestWithParam<const char*> {};

// 11 s at 500 Hz; the last second is the calibration: a 1 mV pulse (200 units of 5 µV) from
// 5350 to 5449, nothing before and after it within that second.
TEST_P(XliSamples, DecodeToPlausibleLeads) {
    const fs::path p = PhilipsDir() / GetParam();
    // A sample file that is not there skips its case and does not fail it.
    if (!fs::is_regular_file(p)) GTEST_SKIP() << "no " << p;
    Leads leads = xli::Decode(WaveformBytes(p), 5500);
    ASSERT_EQ(leads.size(), 16u);
    xli::RestoreLimbLeads(leads);
    for (std::size_t k = 0; k < 12; ++k) {
        ASSERT_EQ(leads[k].size(), 5500u);
        // Checks ten samples on either side of the pulse as well, so a shift by a single sample
        // shows.
        for (std::size_t t = 5340; t < 5460; ++t)
            ASSERT_EQ(leads[k][t], (t >= 5350 && t < 5450) ? 200 : 0)
                << "lead " << k << " at " << t;
        // Waves of a few mV over a baseline that may wander (V3 of one file drifts 12 mV).
        int widest = 0, steep = 0;
        // Takes the range within half-second windows, so slow wander over the recording does not
        // count as the height of a wave. In units of 5 µV the limits 20 and 1200 are 0.1 mV and 6
        // mV.
        for (std::size_t w = 0; w + 250 <= 5000; w += 250) {
            const auto [lo, hi] =
                std::minmax_element(leads[k].begin() + w, leads[k].begin() + w + 250);
            widest = std::max(widest, *hi - *lo);
        }
        for (std::size_t t = 1; t < 5000; ++t)
            steep = std::max(steep, std::abs(leads[k][t] - leads[k][t - 1]));
        EXPECT_GT(widest, 20) << "lead " << k << " is flat";
        EXPECT_LT(widest, 1200) << "lead " << k << " spans over 6 mV in half a second";
        EXPECT_LT(steep, 200) << "lead " << k << " jumps 1 mV in 2 ms";
    }
    // The calibration pulse stands in every lead alike: the relations hold before it.
    for (std::size_t t = 0; t < 5000; ++t) {
        const auto& l = leads;
        // Small deviations are allowed because the leads are whole numbers and halves are
        // truncated.
        EXPECT_LE(std::abs(l[2][t] - (l[1][t] - l[0][t])), 2) << "III = II - I at " << t;
        EXPECT_LE(std::abs(l[3][t] + l[4][t] + l[5][t]), 3) << "aVR + aVL + aVF = 0 at " << t;
    }
}

// No name generator is given, so the cases are numbered; these file names hold dots and hyphens,
// which test names may not.
INSTANTIATE_TEST_SUITE_P(Philips, XliSamples,
                         ::testing::Values("129DYPRG.XML", "repbeats_example.xml",
                                           "3191723_ZZDEMOPTONLY_1-04_orig.xml",
                                           "ad4d3d80-d165_1-04_orig.xml",
                                           "2020-5-18_15-48-11.xml"));

}  // namespace
}  // namespace qelecg
