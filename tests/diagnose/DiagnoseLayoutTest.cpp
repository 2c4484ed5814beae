/*
 * Checks how a diagnosis text is broken into lines, shrunk and cut to fit a box, using a fake text
 * measure whose widths can be worked out by hand. Most tests pass a text, a box and a starting
 * font size to LayoutDiagnosis and then examine the lines, the chosen size and the cut flag it
 * returns. Expected results come from literal line lists, from a separate size calculation, or
 * from properties that must hold at many widths. The tests share only constants, so they can run
 * in any order. Texts are GBK bytes, so a character takes one or two bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/DiagnoseDoubles.h"
#include "diagnose/DiagnoseLayout.h"

namespace qelprt::diag {
namespace {

using namespace std::string_view_literals;
using namespace doubles;

constexpr std::int64_t kTall = 100000;  // a box no text of these tests fills

// At 10 points an ASCII character is 10 px, a Chinese one 20 px, a line 20 px high.
DiagnosisLayout Wrap(std::string_view text, std::int64_t width, Metric metric = {}) {
    // The starting size of 10 is kept because the box is so tall that no shrinking is needed; this
    // lets the wrapping tests reason in fixed pixel widths. A metric with extra spacing can be
    // passed to make a line wider than the sum of its characters.
    return LayoutDiagnosis(FakeMeasure(metric), width, kTall, text, 10);
}

// Works on bytes, which is enough at the start of a line because a line begins on a character
// boundary.
bool StartsWithAny(std::string_view line, const std::vector<std::string_view>& marks) {
    for (const std::string_view m : marks) {
        if (line.starts_with(m)) return true;
    }
    return false;
}

// The end of a line is compared as bytes too, and a GBK trail byte can have the value of an ASCII
// sign such as "[" (0x5B). Texts checked with this must not end a line in such a character.
bool EndsWithAny(std::string_view line, const std::vector<std::string_view>& marks) {
    for (const std::string_view m : marks) {
        if (line.ends_with(m)) return true;
    }
    return false;
}

// Marks that may not begin a line, in their Chinese and ASCII forms; a break before one has to
// move back so that the character ahead of it comes along.
const std::vector<std::string_view> kClosers = {kComma, kStop, kSemicolon, kParenClose, kQuoteClose,
                                                ","sv,  "."sv, ";"sv,      ")"sv,       "]"sv};
// Marks that may not end a line; they move down to the next line with what follows them.
const std::vector<std::string_view> kOpeners = {kParenOpen, kQuoteOpen, kBookOpen, "("sv, "["sv};

// Puts nothing between the lines, so blanks left out at a break are missing from the result.
// Comparisons with a text that has blanks or line breaks therefore pass both sides through Solid.
std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
}

// ---- GBK characters

struct CharCase {
    const char* name;
    std::string_view text;
    // A byte offset, not a character index; it may point into the middle of a pair or at the end
    // of the text.
    std::size_t pos;
    std::size_t length;
};

class GbkChars : public testing::TestWithParam<CharCase> {};

TEST_P(GbkChars, HaveTheirLength) {
    const ExactBuffer buffer(GetParam().text);
    EXPECT_EQ(GbkCharLength(buffer.View(), GetParam().pos), GetParam().length);
}

// The cases mark the edges of a pair: a lead byte from 0x81 to 0xFE followed by a trail from 0x40
// to 0xFE, except 0x7F. Whatever does not form a pair counts as one byte, and a position at the
// end gives 0, so a loop that advances by the length must stop there itself. In "\xB9\x41" the
// second byte is the letter A, yet the two belong together.
INSTANTIATE_TEST_SUITE_P(
    Bytes, GbkChars,
    testing::Values(
        CharCase{"Ascii", "A"sv, 0, 1}, CharCase{"Guo", "\xB9\xFA"sv, 0, 2},
        CharCase{"LowestPair", "\x81\x40"sv, 0, 2}, CharCase{"TrailBelow7F", "\xFE\x7E"sv, 0, 2},
        CharCase{"Trail7FIsNoTrail", "\x81\x7F"sv, 0, 1}, CharCase{"Trail80", "\x81\x80"sv, 0, 2},
        CharCase{"TrailFFIsNoTrail", "\x81\xFF"sv, 0, 1},
        CharCase{"HighestPair", "\xFE\xFE"sv, 0, 2},
        CharCase{"LeadBeforeDigit", "\xB9\x31"sv, 0, 1},
        CharCase{"AsciiLetterIsATrail", "\xB9\x41"sv, 0, 2},
        CharCase{"LeadBeforeBlank", "\xB9\x20"sv, 0, 1}, CharCase{"LoneLeadAtEnd", "A\xB9"sv, 1, 1},
        CharCase{"Byte80", "\x80\x40"sv, 0, 1}, CharCase{"ByteFF", "\xFF\x40"sv, 0, 1},
        CharCase{"SecondOfPairCountsAlone", "\xB9\xFA"sv, 1, 1},
        CharCase{"PastTheEnd", "AB"sv, 2, 0}),
    [](const testing::TestParamInfo<CharCase>& info) { return info.param.name; });

// ---- wrapping

struct WrapCase {
    const char* name;
    std::string text;
    std::int64_t width;
    std::vector<std::string> lines;
};

class Wrapping : public testing::TestWithParam<WrapCase> {};

// Comparing the whole vector also checks the number of lines, including empty ones. Size and cut
// flag are checked so that a wrong result cannot come from a shrunk or shortened text.
TEST_P(Wrapping, GivesTheLines) {
    const DiagnosisLayout layout = Wrap(GetParam().text, GetParam().width);
    EXPECT_EQ(layout.lines, GetParam().lines);
    EXPECT_EQ(layout.points, 10);
    EXPECT_FALSE(layout.cut);
}

const std::string kXinDianTu = std::string(kXin) + std::string(kDian) + std::string(kTu);
// Must stay below kXinDianTu: both are built at run time, and within one source file that happens
// in order of definition.
const std::string kFour = kXinDianTu + std::string(kXin);  // 心电图心: 80 px

// Each case can be checked by adding widths. Four Chinese characters and "QRS" need 80 + 30 = 110
// px, so at 100 px the word moves down whole. Five Chinese characters fill 100 px exactly, but a
// comma after them may not start a line, so the fifth moves down with it. In "AB,,,,,,,,,,,," the
// only place not before a closer is after the A, which would leave 10 px of 100 in use; the line
// is filled to ten characters instead and the next one starts with a comma.
INSTANTIATE_TEST_SUITE_P(
    Texts, Wrapping,
    testing::Values(
        WrapCase{"ChineseAtTheWidth",
                 Repeat(kXin, 12),
                 100,
                 {Repeat(kXin, 5), Repeat(kXin, 5), Repeat(kXin, 2)}},
        WrapCase{
            "ChineseExactlyFilling", Repeat(kDian, 10), 100, {Repeat(kDian, 5), Repeat(kDian, 5)}},
        WrapCase{"LatinWordAfterChinese", kFour + "QRS", 100, {kFour, "QRS"}},
        WrapCase{"NumberWithUnit", kFour + "0.12mV", 100, {kFour, "0.12mV"}},
        WrapCase{
            "LatinWordBeforeChinese", "QRS" + kFour, 100, {"QRS" + kXinDianTu, std::string(kXin)}},
        WrapCase{"AtBlanks", "QRS 0.12mV V1-V3", 100, {"QRS 0.12mV", "V1-V3"}},
        WrapCase{"BlanksAtTheBreakLeftOut", "ST   T", 40, {"ST", "T"}},
        WrapCase{"WordWiderThanTheLine",
                 "ABCDEFGHIJKLMNOPQRSTUVWXY",
                 100,
                 {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXY"}},
        WrapCase{"LongWordStartsItsOwnLine", "AB ABCDEFGHIJKL", 100, {"AB", "ABCDEFGHIJ", "KL"}},
        WrapCase{"CommaNotFirst",
                 Repeat(kXin, 5) + std::string(kComma),
                 100,
                 {Repeat(kXin, 4), std::string(kXin) + std::string(kComma)}},
        WrapCase{"StopNotFirst",
                 Repeat(kDian, 5) + std::string(kStop) + std::string(kTu),
                 100,
                 {Repeat(kDian, 4), std::string(kDian) + std::string(kStop) + std::string(kTu)}},
        WrapCase{"AsciiCloserNotFirst", Repeat(kXin, 4) + "AB)", 100, {Repeat(kXin, 4), "AB)"}},
        WrapCase{
            "ClosingQuoteAndStopNotFirst",
            Repeat(kTu, 4) + std::string(kStop) + std::string(kQuoteClose),
            100,
            {Repeat(kTu, 3), std::string(kTu) + std::string(kStop) + std::string(kQuoteClose)}},
        WrapCase{"ParenNotLast",
                 kFour + std::string(kParenOpen) + std::string(kDou),
                 100,
                 {kFour, std::string(kParenOpen) + std::string(kDou)}},
        WrapCase{"QuoteNotLast",
                 kFour + std::string(kQuoteOpen) + std::string(kDou),
                 100,
                 {kFour, std::string(kQuoteOpen) + std::string(kDou)}},
        WrapCase{"BlankAtAForcedBreakLeftOut", "( ABCDEFG ))", 100, {"( ABCDEFG", "))"}},
        WrapCase{"ForcedBreakNotBeforeACloser", "ABCDEFGHIJ,", 100, {"ABCDEFGHI", "J,"}},
        WrapCase{"ForcedBreakNotAfterAnOpener", "ABCDEFGHI(J", 100, {"ABCDEFGHI", "(J"}},
        WrapCase{"ForcedBreakAmongClosersOnly",
                 Repeat(kComma, 7),
                 100,
                 {Repeat(kComma, 5), Repeat(kComma, 2)}},
        WrapCase{
            "ForcedBreakGivesUpAtMostHalfTheLine", "AB,,,,,,,,,,,,", 100, {"AB,,,,,,,,", ",,,,"}},
        WrapCase{"AsciiOpenerNotLast", "ABCDEFGH (QRS)", 100, {"ABCDEFGH", "(QRS)"}},
        WrapCase{"LineFeed", kXinDianTu + "\n" + kXinDianTu, 1000, {kXinDianTu, kXinDianTu}},
        WrapCase{"CrLfIsOneBreak", "QRS\r\nST\rT\nP", 1000, {"QRS", "ST", "T", "P"}},
        WrapCase{"BlankLines", "QRS\n\nST\r\n\r\nT", 1000, {"QRS", "", "ST", "", "T"}},
        WrapCase{"LfCrIsTwoBreaks", "QRS\n\rST", 1000, {"QRS", "", "ST"}},
        WrapCase{"BreakAtTheEndOpensNoLine", "QRS\r\n\r\n  ", 1000, {"QRS"}},
        WrapCase{"LeadingBreaksKept", "\n\nQRS", 1000, {"", "", "QRS"}},
        WrapCase{"TabIsABlank", "QRS\tST", 1000, {"QRS ST"}},
        WrapCase{"TabBreaksLikeABlank", "QRS\tST", 50, {"QRS", "ST"}},
        WrapCase{"IndentKept", "  QRS" + std::string(kWideSpace), 1000, {"  QRS"}},
        WrapCase{"WideSpaceIndentKept",
                 std::string(kWideSpace) + kXinDianTu,
                 1000,
                 {std::string(kWideSpace) + kXinDianTu}},
        WrapCase{"WideSpaceLeftOutAtTheBreak",
                 kFour + std::string(kWideSpace) + std::string(kWideSpace) + "QRS",
                 100,
                 {kFour, "QRS"}}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

// The report sentence at every width from its longest unbreakable piece ("（0.1mV），", 110 px)
// up: lines fit, punctuation stays where it belongs, Latin words stay whole and nothing but
// break blanks is lost.
TEST(Wrapping, ReportSentenceAtEveryWidth) {
    const Metric metric;
    for (std::int64_t width = 110; width <= 700; width += 5) {
        SCOPED_TRACE(width);
        const DiagnosisLayout layout = Wrap(kReport, width);
        ASSERT_FALSE(layout.cut);
        ASSERT_GT(layout.lines.size(), 0u);
        for (const std::string& line : layout.lines) {
            EXPECT_LE(metric.Width(10, line), width) << line;
            EXPECT_FALSE(StartsWithAny(line, kClosers)) << line;
            EXPECT_FALSE(EndsWithAny(line, kOpeners)) << line;
            EXPECT_FALSE(line.starts_with(" ") || line.ends_with(" ")) << line;
        }
        for (const std::string_view word : {"QRS"sv, "0.12s"sv, "V1-V3"sv, "ST"sv, "0.1mV"sv}) {
            int whole = 0;
            // Adds 1 for each line that holds the complete word. A word split over two lines is
            // found in neither and gives 0, so the sum of 1 proves it was kept whole and drawn
            // once.
            for (const std::string& line : layout.lines) whole += line.find(word) != line.npos;
            EXPECT_EQ(whole, 1) << word;
        }
        EXPECT_EQ(Solid(Joined(layout.lines)), Solid(kReport));
    }
}

// The canvas's width of a line decides, even when it is more than its characters add up to.
TEST(Wrapping, TheLineIsMeasuredWhole) {
    // The metric adds 3 px between neighbouring characters, so n Chinese characters at 10 points
    // measure 20n + 3(n - 1) px. Adding up single characters would put too much on a line.
    const Metric tracking{3};
    for (const std::string& text :
         {Repeat(kXin, 40), std::string(kReport), Repeat("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3)}) {
        // At 60 and 100 px the report has pieces that are wider than the line and must be broken
        // by force. For this reason only the fit and the completeness are checked here, not the
        // place of the punctuation.
        for (const std::int64_t width : {60, 100, 137, 250}) {
            SCOPED_TRACE(width);
            const DiagnosisLayout layout = Wrap(text, width, tracking);
            ASSERT_FALSE(layout.cut);
            for (const std::string& line : layout.lines) {
                EXPECT_LE(tracking.Width(10, line), width) << line;
            }
            EXPECT_EQ(Solid(Joined(layout.lines)), Solid(text));
        }
    }
    // Five characters add up to 100 px but measure 112 px together: four to a line.
    EXPECT_EQ(Wrap(Repeat(kXin, 8), 100, tracking).lines,
              (std::vector<std::string>{Repeat(kXin, 4), Repeat(kXin, 4)}));
    // "ABC DEFG" adds up to 80 px but measures 101 px: back to the blank, the word kept whole.
    EXPECT_EQ(Wrap("ABC DEFG", 80, tracking).lines, (std::vector<std::string>{"ABC", "DEFG"}));
}

// ---- the font size

// The largest size from `start` down whose wrapped Chinese text (no punctuation) fits, by the
// test metric: a Chinese character 2 x size px wide, a line 2 x size px high.
struct Fit {
    std::int32_t points;
    bool fits;
};

// Works out the answer apart from the layout code by trying every size downwards. For 120
// characters in 480 x 100 px from size 12: size 12 gives 20 a line, 6 lines, 144 px; size 11 gives
// 21 a line, 6 lines, 132 px; size 10 gives 24 a line, 5 lines, 100 px, which fits. The start must
// be at least 1, since the size is a divisor.
Fit ExpectedFit(std::int64_t chars, std::int64_t width, std::int64_t height, std::int32_t start) {
    // Shrinking stops at 6, but a start below that is its own minimum: from 4 only size 4 is
    // tried, and the text is never enlarged to 6.
    const std::int32_t minimum = std::min(6, start);
    for (std::int32_t p = start;; --p) {
        const std::int64_t perLine = width / (2 * p);
        // The test for perLine comes first because it guards the division when the box is narrower
        // than one character. The division rounds the number of lines up.
        const bool fits = perLine > 0 && (chars + perLine - 1) / perLine * 2 * p <= height;
        if (fits || p == minimum) return {p, fits};
    }
}

struct SizeCase {
    const char* name;
    std::int64_t chars;
    std::int64_t width;
    std::int64_t height;
    std::int32_t start;
    // What the case is meant to show. It is checked against ExpectedFit, so changing a case's
    // numbers without changing its outcome fails before the layout is even tried.
    enum { kKept, kShrunk, kMinimumFits, kCut } outcome;
};

class FontSize : public testing::TestWithParam<SizeCase> {};

TEST_P(FontSize, IsTheLargestThatFits) {
    const SizeCase& c = GetParam();
    const Fit expected = ExpectedFit(c.chars, c.width, c.height, c.start);
    switch (c.outcome) {  // the case shows what it claims to
        case SizeCase::kKept:
            ASSERT_EQ(expected.points, c.start);
            break;
        case SizeCase::kShrunk:
            ASSERT_LT(expected.points, c.start);
            ASSERT_GT(expected.points, 6);
            break;
        case SizeCase::kMinimumFits:
            ASSERT_EQ(expected.points, 6);
            ASSERT_TRUE(expected.fits);
            break;
        case SizeCase::kCut:
            ASSERT_FALSE(expected.fits);
            break;
    }
    const std::string text = Repeat(kDou, static_cast<std::size_t>(c.chars));
    const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), c.width, c.height, text, c.start);
    EXPECT_EQ(layout.points, expected.points);
    EXPECT_EQ(layout.cut, !expected.fits);
    EXPECT_EQ(layout.lineHeight, 2 * expected.points);
    // Holds for cut texts as well: the lines that are returned must not run out of the box.
    EXPECT_LE(std::ssize(layout.lines) * layout.lineHeight, c.height);
    // The text has no blanks or line breaks, so the joined lines must equal it byte for byte
    // without Solid.
    if (expected.fits) {
        EXPECT_EQ(Joined(layout.lines), text);
    }
}

// AbsurdCurrentSize must come down from 100000 to 100: there 20 characters of 200 px fill the 4000
// px line and take 200 px of height, while at 101 only 19 fit and the second line brings the
// height to 404 px. ShrinksFromLarge ends at 15, where ten lines of 30 px fill the 300 px exactly.
INSTANTIATE_TEST_SUITE_P(
    Boxes, FontSize,
    testing::Values(SizeCase{"FitsAtTheCurrentSize", 30, 480, 100, 12, SizeCase::kKept},
                    SizeCase{"ShrinksToFit", 120, 480, 100, 12, SizeCase::kShrunk},
                    SizeCase{"ShrinksFromLarge", 200, 600, 300, 40, SizeCase::kShrunk},
                    SizeCase{"FitsOnlyAtTheMinimum", 300, 480, 100, 12, SizeCase::kMinimumFits},
                    SizeCase{"TooLongEvenAtTheMinimum", 400, 480, 100, 12, SizeCase::kCut},
                    SizeCase{"NarrowerThanOneCharacter", 5, 10, 1000, 12, SizeCase::kCut},
                    SizeCase{"CurrentBelowTheMinimumKept", 20, 80, 100, 4, SizeCase::kKept},
                    SizeCase{"CurrentBelowTheMinimumCut", 200, 80, 100, 4, SizeCase::kCut},
                    SizeCase{"AbsurdCurrentSize", 20, 4000, 300, 100000, SizeCase::kShrunk}),
    [](const testing::TestParamInfo<SizeCase>& info) { return info.param.name; });

// ---- cut at the minimum

TEST(Cut, LastLineEndsWithTheEllipsisThatFits) {
    const Metric metric;
    struct Box {
        std::int64_t width;
        std::int64_t height;
    };
    // At 6 points a Chinese character is 12 px, an ASCII one 6 px, a line 12 px high.
    const std::string chinese = Repeat(kXin, 400);
    // The boxes cover widths that are a multiple of the 12 px character (96, 108) and widths that
    // leave a rest (100, 30, 250), a single line (30 x 12), and a height that is no multiple of
    // the line (100 px holds 8 lines, 4 px stay free).
    for (const Box box : {Box{100, 60}, Box{96, 60}, Box{108, 36}, Box{30, 12}, Box{250, 100}}) {
        for (const std::string& text :
             {chinese, Repeat(std::string(kReport), 20), Repeat("QRS ST ", 200)}) {
            SCOPED_TRACE(box.width);
            const DiagnosisLayout layout =
                LayoutDiagnosis(FakeMeasure(), box.width, box.height, text, 12);
            ASSERT_TRUE(layout.cut);
            EXPECT_EQ(layout.points, 6);
            ASSERT_EQ(std::ssize(layout.lines), box.height / 12);
            const std::string& last = layout.lines.back();
            // Has to be an ASSERT: the code below takes the length of the ellipsis off the text,
            // which is only valid when the ellipsis is there.
            ASSERT_TRUE(last.ends_with(kEllipsis)) << last;
            for (const std::string& line : layout.lines)
                EXPECT_LE(metric.Width(6, line), box.width);

            // What is drawn is the text's beginning.
            std::string shown = Joined(layout.lines);
            shown.resize(shown.size() - kEllipsis.size());
            ASSERT_LT(Solid(shown).size(), Solid(text).size());
            ASSERT_TRUE(Solid(text).starts_with(Solid(shown)));
            const std::string body = last.substr(0, last.size() - kEllipsis.size());
            // Blanks ahead of the ellipsis are dropped, just as they are at a line break.
            EXPECT_FALSE(body.ends_with(" ")) << body;
            if (text == chinese) {
                // The last line lost no more than the ellipsis needed.
                EXPECT_GT(metric.Width(6, body + std::string(kXin) + std::string(kEllipsis)),
                          box.width);
            }
        }
    }
}

// The test metric, but 心 is wider than any box.
class WideXin : public FakeMeasure {
public:
    // Any string that contains the character is too wide, however short and at whatever size, so
    // neither shrinking nor breaking can help.
    std::int32_t Width(std::int32_t points, std::string_view gbk) const override {
        return gbk.find(kXin) == gbk.npos ? FakeMeasure::Width(points, gbk) : 100000;
    }
};

// The height would hold 8 lines at 6 points, yet a single line with the ellipsis comes back, since
// no character of the text can be placed ahead of it.
TEST(Cut, EllipsisAloneWhenNoCharacterFits) {
    const DiagnosisLayout layout = LayoutDiagnosis(WideXin(), 100, 100, Repeat(kXin, 3), 12);
    EXPECT_TRUE(layout.cut);
    EXPECT_EQ(layout.points, 6);
    EXPECT_EQ(layout.lines, (std::vector<std::string>{std::string(kEllipsis)}));
}

// A line at 6 points is 12 px high and the box has 11, so there is no room even for the ellipsis.
// The cut flag is then the only sign that text was lost.
TEST(Cut, NothingWhenNotOneLineFits) {
    const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 1000, 11, "QRS", 12);
    EXPECT_TRUE(layout.cut);
    EXPECT_TRUE(layout.lines.empty());
}

// ---- what was shown, and lines run on

TEST(Cut, KeptBytesAreTheTextTheLinesShow) {
    for (const std::string& text :
         {Repeat(kXin, 400), Repeat(std::string(kReport), 20), Repeat("QRS ST ", 200)}) {
        const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 100, 60, text, 12);
        ASSERT_TRUE(layout.cut);
        ASSERT_LT(layout.keptBytes, text.size());
        std::string shown = Joined(layout.lines);
        shown.resize(shown.size() - kEllipsis.size());
        // keptBytes is an offset into the source text, so it also counts blanks that the lines
        // leave out; both sides go through Solid for that reason. A caller can use it to continue
        // where the box stopped.
        EXPECT_EQ(Solid(shown), Solid(text.substr(0, layout.keptBytes)));
    }
}

TEST(RunOn, ShortLinesShareTheBoxsLinesWhenTheyDoNotFitOneALine) {
    // At 6 points: 10 Chinese characters a line, 4 lines. Eight lines of three characters need
    // 8 lines one a line, and 31 characters run on.
    const std::string statement = Repeat(kXin, 2) + std::string(kTu);
    std::string text;
    for (int i = 0; i < 8; ++i) text += (i > 0 ? "\n" : "") + statement;
    const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 120, 48, text, 6);
    EXPECT_FALSE(layout.cut);
    EXPECT_TRUE(layout.joined);
    // Nothing was cut, so the whole source counts as kept, including the line feeds that the
    // joiners replaced.
    EXPECT_EQ(layout.keptBytes, text.size());
    std::string expected;
    for (int i = 0; i < 8; ++i) expected += (i > 0 ? std::string(kJoiner) : "") + statement;
    EXPECT_EQ(Joined(layout.lines), expected);
    // 24 characters and 7 joiners make 31, one more than three lines of 10 hold.
    EXPECT_EQ(layout.lines.size(), 4u);
}

TEST(RunOn, PunctuationThatEndsALineTakesNoJoiner) {
    // One a line this needs three lines, counting the empty one, and the box has two. Run on, the
    // 17 characters fit at 10 a line. A joiner would make 18 and still fit, so its absence has to
    // be looked for directly. The empty line must not add one either.
    const std::string text = Repeat(kXin, 8) + std::string(kStop) + "\n\n" + Repeat(kXin, 8);
    const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 120, 24, text, 6);
    EXPECT_TRUE(layout.joined);
    EXPECT_EQ(Joined(layout.lines).find(kJoiner), std::string::npos);
    EXPECT_EQ(Solid(Joined(layout.lines)),
              Solid(Repeat(kXin, 8) + std::string(kStop) + Repeat(kXin, 8)));
}

// Two lines of 12 px fit into 48 px, so the line break is kept; running on is only for texts that
// do not fit otherwise.
TEST(RunOn, LinesThatFitStayTheirOwn) {
    const std::string text = std::string(kXin) + "\n" + std::string(kTu);
    const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 120, 48, text, 6);
    EXPECT_FALSE(layout.joined);
    EXPECT_EQ(layout.lines, (std::vector<std::string>{std::string(kXin), std::string(kTu)}));
}

// ---- nothing to lay out

struct EmptyCase {
    const char* name;
    std::string_view text;
    std::int64_t width;
    std::int64_t height;
};

class NothingDrawn : public testing::TestWithParam<EmptyCase> {};

// The starting size must come back unchanged: with nothing to draw there is no reason to shrink to
// the minimum, even when the box has no area or negative sides.
TEST_P(NothingDrawn, NoLines) {
    const DiagnosisLayout layout =
        LayoutDiagnosis(FakeMeasure(), GetParam().width, GetParam().height, GetParam().text, 12);
    EXPECT_TRUE(layout.lines.empty());
    EXPECT_EQ(layout.points, 12);
}

INSTANTIATE_TEST_SUITE_P(Inputs, NothingDrawn,
                         testing::Values(EmptyCase{"EmptyText", ""sv, 500, 500},
                                         EmptyCase{"OnlyBlanksAndBreaks", " \t\r\n \n"sv, 500, 500},
                                         EmptyCase{"ZeroWidth", "QRS"sv, 0, 500},
                                         EmptyCase{"ZeroHeight", "QRS"sv, 500, 0},
                                         EmptyCase{"Inverted", "QRS"sv, -50, -20}),
                         [](const testing::TestParamInfo<EmptyCase>& info) {
                             return info.param.name;
                         });

// ---- broken and huge texts

class BrokenGbk : public testing::TestWithParam<std::string_view> {};

// Every drawn character is whole: no lead byte is left for the ellipsis or a neighbour to pair
// with, and the boxes are small enough for the cut to come into play.
TEST_P(BrokenGbk, LaysOutWholeCharacters) {
    const ExactBuffer buffer(GetParam());
    for (const std::int64_t width : {10, 40, 100, 1000}) {
        for (const std::int64_t height : {12, 36, 1000}) {
            const DiagnosisLayout layout =
                LayoutDiagnosis(FakeMeasure(), width, height, buffer.View(), 12);
            for (const std::string& line : layout.lines) {
                for (const std::string_view c : Chars(line)) {
                    const auto b = static_cast<unsigned char>(c[0]);
                    // A character of one byte may not lie in 0x81 to 0xFE, as that would be a lead
                    // without its trail. 0x80 and 0xFF are allowed because they never start a
                    // pair.
                    EXPECT_TRUE(c.size() == 2 || b < 0x81 || b == 0xFF) << std::hex << int{b};
                }
            }
        }
    }
}

// The sv suffix is needed for the text that starts with a zero byte: it takes the length from the
// literal, while a plain C string would end there and be empty.
INSTANTIATE_TEST_SUITE_P(Texts, BrokenGbk,
                         testing::Values("\xB9"sv, "QRS\xB9"sv, "\x80"sv, "\xFF"sv,
                                         "\xFF\xFF\xB9"sv, "\xB9\x7F\xB9\xFF\xB9 \xB9\r\n\xB9"sv,
                                         "\xB9 \xB9 \xB9 \xB9 \xB9 \xB9 \xB9 \xB9"sv,
                                         "\0\x01\x1F\x7F"sv, "\xA1\xA1\xA1"sv));

// The question mark replaces a lead byte that has no valid trail, whether the text ends or a blank
// follows. 0x80 and 0xFF stay as they are.
TEST(BrokenGbk, LoneLeadShowsAsQuestionMark) {
    EXPECT_EQ(Wrap("A\xB9", 1000).lines, (std::vector<std::string>{"A?"}));
    EXPECT_EQ(Wrap("\xB9 B", 1000).lines, (std::vector<std::string>{"? B"}));
    EXPECT_EQ(Wrap("\x80\xFF", 1000).lines, (std::vector<std::string>{"\x80\xFF"}));
}

// The main check is that the layout comes to an end on about 100 KB of the awkward kinds: one
// endless word, breaks or blanks ahead of the text, broken pairs, and closers that leave no
// allowed break.
TEST(HugeTexts, Finish) {
    const std::string prose = Repeat(std::string(kReport), 100 * 1024 / kReport.size() + 1);
    const std::vector<std::string> texts = {prose,
                                            Repeat("Q", 100 * 1024),
                                            Repeat("\r\n", 50 * 1024) + "QRS",
                                            Repeat(" ", 100 * 1024) + "QRS",
                                            Repeat("\xB9\xFF", 50 * 1024),
                                            Repeat(kComma, 50 * 1024)};
    for (const std::string& text : texts) {
        const DiagnosisLayout layout = LayoutDiagnosis(FakeMeasure(), 1500, 2000, text, 12);
        EXPECT_LE(std::ssize(layout.lines) * layout.lineHeight, 2000);
        EXPECT_FALSE(layout.lines.empty());
    }
    // A box that holds all of it: every character drawn.
    const DiagnosisLayout all = LayoutDiagnosis(FakeMeasure(), 60000, 60000, prose, 12);
    EXPECT_FALSE(all.cut);
    EXPECT_EQ(all.points, 12);
    EXPECT_EQ(Solid(Joined(all.lines)), Solid(prose));
}

}  // namespace
}  // namespace qelprt::diag
