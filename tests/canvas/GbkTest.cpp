/*
 * Checks how GBK bytes are split into characters and turned into UTF-8, including bytes that form
 * no valid character. A table of named texts fixes the results for chosen inputs, and two loops go
 * through the whole grid of lead bytes 0x81 to 0xFE and trail bytes 0x40 to 0xFE without 0x7F. The
 * first loop looks only at the shape of the output, the second compares it with what the system's
 * iconv gives. The last test covers the length function, which must take the same bytes as a pair
 * that the decoder does.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <string_view>

#include "canvas/Gbk.h"

namespace qelprt {
namespace {

using namespace std::string_view_literals;

// Both texts are views made with the sv suffix, so their length comes from the literal and a NUL
// inside counts: "a\0b"sv has three bytes, where a plain C string would end after the first. The
// name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct DecodeCase {
    const char* name;
    std::string_view gbk;
    std::string_view utf8;
};

class GbkDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(GbkDecode, GivesTheUtf8Text) { EXPECT_EQ(GbkToUtf8(GetParam().gbk), GetParam().utf8); }

// A byte that can't start or complete a pair costs one U+FFFD and nothing after it is swallowed:
// CB before '.' gives U+FFFD and the '.' is still decoded, while CB FF gives two. 0x80 alone is
// the euro sign.
INSTANTIATE_TEST_SUITE_P(
    Texts, GbkDecode,
    testing::Values(
        DecodeCase{"Empty", ""sv, ""sv}, DecodeCase{"Ascii", "HR: 72 bpm\t~"sv, "HR: 72 bpm\t~"sv},
        DecodeCase{"Heiti", "\xBA\xDA\xCC\xE5"sv, "黑体"sv},
        DecodeCase{"Songti", "\xCB\xCE\xCC\xE5"sv, "宋体"sv},
        DecodeCase{"OutpatientNumber", "\xC3\xC5\xD5\xEF\xBA\xC5"sv, "门诊号"sv},
        DecodeCase{"FullWidthColon", "\xA3\xBA"sv, "："sv},
        DecodeCase{"Mixed", "HR\xA3\xBAok \xCB\xEA"sv, "HR：ok 岁"sv},
        DecodeCase{"TrailBelow0x7F", "\x81\x40"sv, "丂"sv}, DecodeCase{"Euro", "\x80"sv, "€"sv},
        DecodeCase{"EuroBetweenAscii", "5\x80x"sv, "5€x"sv}, DecodeCase{"FF", "\xFF"sv, "\uFFFD"sv},
        DecodeCase{"FFBeforeAscii", "\xFF!"sv, "\uFFFD!"sv},
        DecodeCase{"LoneLeadAtEnd", "AB\xCB"sv, "AB\uFFFD"sv},
        DecodeCase{"LeadBeforeAscii", "\xCB.5"sv, "\uFFFD.5"sv},
        DecodeCase{"LeadBefore0x7F", "\xCB\x7F"sv, "\uFFFD\x7F"sv},
        DecodeCase{"LeadBeforeFF", "\xCB\xFF"sv, "\uFFFD\uFFFD"sv},
        DecodeCase{"LeadBeforeSpace", "\xCB \xCB\xCE"sv, "\uFFFD 宋"sv},
        DecodeCase{"LeadBeforeQuestionMark", "\xCB?"sv, "\uFFFD?"sv},
        DecodeCase{"LeadBeforeNul", "\xCB\0A"sv, "\uFFFD\0A"sv},
        DecodeCase{"EmbeddedNul", "a\0b"sv, "a\0b"sv},
        DecodeCase{"NulBetweenWords", "\xCB\xCE\0\xCC\xE5"sv, "宋\0体"sv}),
    [](const testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

// Every valid pair decodes to exactly one character; unmapped pairs give one U+FFFD, never
// two, so the decoded text has as many characters as the GBK text.
TEST(GbkDecode, EveryPairIsOneCharacter) {
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            const std::string utf8 = GbkToUtf8(std::string_view(pair, 2));
            // At least two bytes rules out ASCII output and makes reading utf8[0] below valid.
            ASSERT_GE(utf8.size(), 2u) << std::hex << lead << ' ' << trail;
            ASSERT_LE(utf8.size(), 4u) << std::hex << lead << ' ' << trail;
            const auto first = static_cast<unsigned char>(utf8[0]);
            // The first UTF-8 byte tells the length of its character, so equal sizes mean there is
            // just one. U+FFFD is EF BF BD, hence 3; two of them would be 6 bytes and fail the
            // upper bound above.
            const std::size_t expected = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : 2;
            ASSERT_EQ(utf8.size(), expected) << std::hex << lead << ' ' << trail;
        }
    }
}

// The system's converter, as the table was made from it: the pair's output, empty when it fails
// or leaves part of the pair.
std::string Iconv(iconv_t cd, unsigned lead, unsigned trail) {
    char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    char out[16] = {};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = out;
    size_t outLeft = sizeof out;
    // With null buffers iconv only returns the descriptor to its initial state, so a pair that
    // failed can't affect the next one.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0)
        return {};
    // iconv lowers outLeft by what it writes: a three-byte character leaves 13 of 16.
    return std::string(out, sizeof out - outLeft);
}

// The built-in table against glibc's GB18030 converter, pair by pair: where iconv gives one
// character the text is that character, else the replacement character.
TEST(GbkDecode, EveryPairAsTheSystemsGb18030Converter) {
    // UTF-32 has four bytes a character, which makes characters countable by size. Naming the byte
    // order keeps a byte order mark out of the output, which would add four bytes.
    const iconv_t toUtf32 = iconv_open("UTF-32LE", "GB18030");
    const iconv_t toUtf8 = iconv_open("UTF-8", "GB18030");
    ASSERT_NE(toUtf32, reinterpret_cast<iconv_t>(-1));
    ASSERT_NE(toUtf8, reinterpret_cast<iconv_t>(-1));
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            // A failed pair gives size 0 and two characters give 8, so both expect U+FFFD.
            const bool oneCharacter = Iconv(toUtf32, lead, trail).size() == 4;
            const std::string expected = oneCharacter ? Iconv(toUtf8, lead, trail) : "\uFFFD";
            const char pair[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            ASSERT_EQ(GbkToUtf8(std::string_view(pair, 2)), expected)
                << std::hex << lead << ' ' << trail;
        }
    }
    iconv_close(toUtf32);
    iconv_close(toUtf8);
}

TEST(GbkDecode, LongTextIsNotTruncated) {
    std::string gbk;
    std::string utf8;
    for (int i = 0; i < 5000; ++i) {
        // The literal is split because a hex escape takes every hex digit that follows: joined, C5
        // and the 7 would be read as one escape. Each round adds 8 GBK bytes and 13 UTF-8 bytes,
        // so the whole text grows from 40000 to 65000.
        gbk +=
            "\xC3\xC5\xD5\xEF\xBA\xC5"
            "7\x80";
        utf8 += "门诊号7€";
    }
    EXPECT_EQ(GbkToUtf8(gbk), utf8);
}

struct LengthCase {
    std::string_view gbk;
    std::size_t pos;
    std::size_t length;
};

TEST(GbkCharLength, CountsLeadAndTrail) {
    // The length is judged from pos onwards without looking back, so position 1 of CB CE gives 1.
    // The trail limits are tried from both sides: 0x40 and 0xFE complete a pair, 0x3F, 0x7F and
    // 0xFF don't, and a lead left alone counts as one byte.
    const LengthCase cases[] = {
        {"A"sv, 0, 1},
        {"\xCB\xCE"sv, 0, 2},
        {"\xCB\xCE"sv, 1, 1},
        {"\xCB"sv, 0, 1},
        {"\xCB"
         "A"sv,
         0, 2},
        {"\xCB\x3F"sv, 0, 1},
        {"\xCB\x7F"sv, 0, 1},
        {"\xCB\xFF"sv, 0, 1},
        {"\x80\x80"sv, 0, 1},
        {"\xFF\x80"sv, 0, 1},
        {"\x81\x40"sv, 0, 2},
        {"\xFE\xFE"sv, 0, 2},
        {"\xCB\x00"sv, 0, 1},
    };
    for (const LengthCase& c : cases) {
        EXPECT_EQ(GbkCharLength(c.gbk, c.pos), c.length)
            << testing::PrintToString(std::string(c.gbk)) << " at " << c.pos;
    }
}

}  // namespace
}  // namespace qelprt
