#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/DiagnoseDoubles.h"
#include "host/Diagnose.h"

namespace qelprt::diag {
namespace {

using namespace std::string_view_literals;
using namespace doubles;

// TRect holds edges, not sizes: Box(30, 40, 100, 200) is {30, 40, 130, 240}. The sums are 32-bit
// and must not overflow, so the extreme rectangles below are written out edge by edge.
TRect Box(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
    return {left, top, left + width, top + height};
}

// Every text at the box's left edge, wholly inside the box, and the lines one line height
// apart in the size they were drawn in.
void ExpectInside(const RecordingCanvas& canvas, const TRect& rect) {
    // An empty record passes, so a test that needs text on the canvas has to assert that itself.
    for (const Drawn& d : canvas.drawn) {
        EXPECT_EQ(d.x, rect.left) << d.text;
        EXPECT_GE(d.y, rect.top) << d.text;
        EXPECT_LE(d.y + Metric::Height(d.points), rect.bottom) << d.text;
        // Widened before subtracting, because the widest rectangle tested is 4294967295 px across,
        // more than 32 bits hold.
        EXPECT_LE(d.width, std::int64_t{rect.right} - rect.left) << d.text;
        // Only a whole number of line heights is asked for, not adjacent lines, since a skipped
        // blank line leaves a gap.
        EXPECT_EQ((d.y - std::int64_t{rect.top}) % Metric::Height(d.points), 0) << d.text;
    }
}

// Texts are joined in drawing order with nothing between them, so the source must lose its line
// breaks before the two are compared.
std::string Joined(const RecordingCanvas& canvas) {
    std::string all;
    for (const Drawn& d : canvas.drawn) all += d.text;
    return all;
}

TEST(DrawDiagnose, DrawsLinesFromTheTopLeftCorner) {
    RecordingCanvas canvas(10);
    const TRect rect = Box(30, 40, 100, 200);
    // 100 px hold five characters, so twelve break into 5, 5 and 2 at y 40, 60 and 80. The blank
    // line still takes its 20 px, which puts QRS at 120 and not at 100.
    DrawDiagnose(canvas, rect, Repeat(kXin, 12) + "\n\nQRS", "Diagnose");
    // At 10 points a Chinese character is 20 px and a line 20 px high; the blank line is skipped.
    const std::vector<Drawn> expected = {{30, 40, Repeat(kXin, 5), 10, 100},
                                         {30, 60, Repeat(kXin, 5), 10, 100},
                                         {30, 80, Repeat(kXin, 2), 10, 40},
                                         {30, 120, "QRS", 10, 30}};
    EXPECT_EQ(canvas.drawn, expected);
    EXPECT_TRUE(canvas.sizeCalls.empty());
    EXPECT_EQ(canvas.otherCalls, 0);
}

TEST(DrawDiagnose, FitsAtTheCurrentSizeWithNothingLost) {
    const std::string text = Repeat(std::string(kReport) + "\r\n", 3);
    for (const std::int32_t tracking : {0, 2}) {
        SCOPED_TRACE(tracking);
        RecordingCanvas canvas(12, Metric{tracking});
        const TRect rect = Box(-20, 15, 400, 400);
        DrawDiagnose(canvas, rect, text, "Diagnose");
        ExpectInside(canvas, rect);
        EXPECT_TRUE(canvas.sizeCalls.empty());
        EXPECT_EQ(canvas.GetFontSize(), 12);
        ASSERT_FALSE(canvas.drawn.empty());
        for (const Drawn& d : canvas.drawn) EXPECT_EQ(d.points, 12);
        std::string solid = Solid(text);
        // Line breaks are never drawn as text, so they leave the source too; Solid is applied to
        // both sides to keep the comparison even.
        std::erase(solid, '\r');
        std::erase(solid, '\n');
        EXPECT_EQ(Solid(Joined(canvas)), solid);
    }
}

TEST(DrawDiagnose, ShrinksAPointAtATimeUntilItFits) {
    RecordingCanvas canvas(12);
    const TRect rect = Box(0, 0, 480, 100);
    const std::string text = Repeat(kDou, 120);
    DrawDiagnose(canvas, rect, text, "Diagnose");
    // 120 characters: 6 lines of 20 at 12 points (144 px), 6 of 21 at 11 (132 px), 5 of 24 at
    // 10 (100 px). Sizes tried one by one, then the canvas's own size given back.
    EXPECT_EQ(canvas.sizeCalls, (std::vector<std::int32_t>{11, 10, 12}));
    ASSERT_EQ(canvas.drawn.size(), 5u);
    for (const Drawn& d : canvas.drawn) EXPECT_EQ(d.points, 10);
    ExpectInside(canvas, rect);
    EXPECT_EQ(Joined(canvas), text);
    EXPECT_EQ(canvas.GetFontSize(), 12);
}

TEST(DrawDiagnose, CutAtTheMinimumEndsWithTheEllipsis) {
    for (const std::string& text : {Repeat(kXin, 500), Repeat(std::string(kReport), 30)}) {
        RecordingCanvas canvas(14);
        const TRect rect = Box(50, 70, 100, 65);
        DrawDiagnose(canvas, rect, text, "Diagnose");
        // At 6 points a line is 12 px high: five fit in 65 px.
        ASSERT_EQ(canvas.drawn.size(), 5u);
        for (const Drawn& d : canvas.drawn) EXPECT_EQ(d.points, 6);
        EXPECT_TRUE(canvas.drawn.back().text.ends_with(kEllipsis));
        ExpectInside(canvas, rect);
        for (const std::int32_t size : canvas.sizeCalls) EXPECT_GE(size, 6);
        // Calling back() on an empty vector is undefined, hence the ASSERT before the check that
        // the last change restores 14.
        ASSERT_FALSE(canvas.sizeCalls.empty());
        EXPECT_EQ(canvas.sizeCalls.back(), 14);
        EXPECT_EQ(canvas.GetFontSize(), 14);
    }
}

// At 4 points a character is 8 px wide: ten to a line and five lines in 40 px, so 200 characters
// are cut right there. The minimum limits shrinking only; it does not raise a smaller size.
TEST(DrawDiagnose, CurrentSizeBelowTheMinimumIsNotShrunk) {
    RecordingCanvas canvas(4);
    const TRect rect = Box(0, 0, 80, 40);
    DrawDiagnose(canvas, rect, Repeat(kXin, 200), "Diagnose");
    EXPECT_TRUE(canvas.sizeCalls.empty());
    ASSERT_EQ(canvas.drawn.size(), 5u);
    EXPECT_TRUE(canvas.drawn.back().text.ends_with(kEllipsis));
    ExpectInside(canvas, rect);
}

// A current size far beyond any page is searched down without trying every size on the way.
TEST(DrawDiagnose, AbsurdCurrentSizeTriesFewSizes) {
    RecordingCanvas canvas(1000000);
    const TRect rect = Box(0, 0, 4000, 300);
    DrawDiagnose(canvas, rect, Repeat(kXin, 20), "Diagnose");
    // 20 characters: one line up to 100 points, two need 4 x size <= 300 px.
    ASSERT_EQ(canvas.drawn.size(), 1u);
    // At 100 points twenty characters are exactly 4000 px wide. At 101 only 19 fit on a line, and
    // two lines of 202 px exceed 300, so 100 is the largest size that works.
    EXPECT_EQ(canvas.drawn[0].points, 100);
    // The call that restores the size counts as well; going down a point at a time would take
    // 999,900 changes.
    EXPECT_LE(canvas.sizeCalls.size(), 100u);
    EXPECT_EQ(canvas.GetFontSize(), 1000000);
}

struct EmptyCase {
    const char* name;
    std::string_view text;
    TRect rect;
};

class DrawsNothing : public testing::TestWithParam<EmptyCase> {};

TEST_P(DrawsNothing, AndLeavesTheFontAlone) {
    RecordingCanvas canvas(12);
    DrawDiagnose(canvas, GetParam().rect, GetParam().text, "Diagnose");
    EXPECT_TRUE(canvas.drawn.empty());
    EXPECT_TRUE(canvas.sizeCalls.empty());
    EXPECT_EQ(canvas.otherCalls, 0);
}

// InvertedExtremes guards the width arithmetic: min - max is -4294967295, which wraps to 1 in 32
// bits and would pass for a box one pixel wide. OnlyBreaks is text that is not empty and still has
// no line to draw.
INSTANTIATE_TEST_SUITE_P(
    Inputs, DrawsNothing,
    testing::Values(EmptyCase{"EmptyText", ""sv, {0, 0, 500, 500}},
                    EmptyCase{"OnlyBreaks", "\r\n\r\n\n"sv, {0, 0, 500, 500}},
                    EmptyCase{"EmptyRect", "QRS"sv, {10, 10, 10, 10}},
                    EmptyCase{"ZeroWidth", "QRS"sv, {10, 10, 10, 300}},
                    EmptyCase{"ZeroHeight", "QRS"sv, {10, 10, 300, 10}},
                    EmptyCase{"InvertedHorizontally", "QRS"sv, {300, 10, 10, 300}},
                    EmptyCase{"InvertedVertically", "QRS"sv, {10, 300, 300, 10}},
                    EmptyCase{"InvertedExtremes",
                              "QRS"sv,
                              {std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::max(),
                               std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::min()}}),
    [](const testing::TestParamInfo<EmptyCase>& info) { return info.param.name; });

// The opposite trap to InvertedExtremes: the true width 4294967295 wraps to -1 in 32 bits, and the
// largest possible box would be taken for an inverted one.
TEST(DrawDiagnose, WholeCoordinateRange) {
    RecordingCanvas canvas(12);
    const TRect rect{
        std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
        std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()};
    DrawDiagnose(canvas, rect, "QRS\nST", "Diagnose");
    ASSERT_EQ(canvas.drawn.size(), 2u);
    EXPECT_EQ(canvas.drawn[1].y, rect.top + 24);
    ExpectInside(canvas, rect);
}

TEST(DrawDiagnose, EveryNameDrawsTheSame) {
    const TRect rect = Box(5, 5, 150, 60);
    RecordingCanvas reference(12);
    DrawDiagnose(reference, rect, kReport, "Diagnose");
    // Without this, records that are all empty would compare equal and prove nothing.
    ASSERT_FALSE(reference.drawn.empty());
    for (const std::string_view name : {""sv, "Other"sv, "diagnose"sv, "\xD5\xEF\xB6\xCF"sv}) {
        RecordingCanvas canvas(12);
        DrawDiagnose(canvas, rect, kReport, name);
        EXPECT_EQ(canvas.drawn, reference.drawn) << name;
    }
}

struct FailureCase {
    const char* name;
    bool failTextOut;
    std::optional<std::int32_t> failWidthAt;
    std::string text;
};

class CanvasFailure : public testing::TestWithParam<FailureCase> {};

// The exception has to reach the caller, and the size must be put back while it passes through.
TEST_P(CanvasFailure, LeavesTheFontSizeAsItWas) {
    RecordingCanvas canvas(12);
    canvas.failTextOut = GetParam().failTextOut;
    canvas.failWidthAt = GetParam().failWidthAt;
    EXPECT_THROW(DrawDiagnose(canvas, Box(0, 0, 480, 100), GetParam().text, "Diagnose"),
                 std::runtime_error);
    EXPECT_EQ(canvas.GetFontSize(), 12);
}

// In the 480 x 100 box 10 characters fit at 12 points, 120 need 10 points, and 1000 are cut at 6,
// where eight lines of 40 hold only 320. The drawing failures therefore strike before any size
// change, after shrinking and at the minimum.
INSTANTIATE_TEST_SUITE_P(
    Failures, CanvasFailure,
    testing::Values(FailureCase{"TextOutAtTheCurrentSize", true, std::nullopt, Repeat(kXin, 10)},
                    FailureCase{"TextOutAfterShrinking", true, std::nullopt, Repeat(kXin, 120)},
                    FailureCase{"TextOutAtTheMinimum", true, std::nullopt, Repeat(kXin, 1000)},
                    FailureCase{"MeasuringWhileShrinking", false, 9, Repeat(kXin, 1000)}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

class BrokenText : public testing::TestWithParam<std::string_view> {};

TEST_P(BrokenText, DrawsInsideTheBox) {
    // A literal has a NUL behind its last byte, so a read one byte too far could go unnoticed
    // there; the text is passed through ExactBuffer instead.
    const ExactBuffer buffer(GetParam());
    for (const TRect rect : {Box(0, 0, 1000, 1000), Box(3, 4, 30, 26)}) {
        RecordingCanvas canvas(12);
        DrawDiagnose(canvas, rect, buffer.View(), "Diagnose");
        ExpectInside(canvas, rect);
        EXPECT_EQ(canvas.GetFontSize(), 12);
    }
}

// High bytes stand alone, at the very end, in long runs and directly before CR, LF and 0x7F. The
// test accepts an empty record; it demands only that what is drawn stays in the box.
INSTANTIATE_TEST_SUITE_P(Texts, BrokenText,
                         testing::Values("\xB9"sv, "QRS\xB9"sv, "\x80"sv, "\xFF"sv,
                                         "\x80\xFF\x80\xFF\x80\xFF\x80\xFF\x80\xFF"sv,
                                         "\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9\xB9"sv,
                                         "\xD0\xC4\xB9\r\xB9\n\xFF\xB9\x7F\xB9"sv));

TEST(DrawDiagnose, HundredKilobytesFinish) {
    const std::string text = Repeat(std::string(kReport) + "\r\n", 100 * 1024 / kReport.size() + 1);
    RecordingCanvas canvas(12);
    const TRect rect = Box(100, 100, 1500, 2000);
    DrawDiagnose(canvas, rect, text, "Diagnose");
    ASSERT_FALSE(canvas.drawn.empty());
    EXPECT_TRUE(canvas.drawn.back().text.ends_with(kEllipsis));
    // Characters measured one by one and each line once, per size tried: no re-measuring of
    // the whole text for every character.
    EXPECT_LT(canvas.measuredBytes, 20 * std::ssize(text));
    ExpectInside(canvas, rect);
    EXPECT_EQ(canvas.GetFontSize(), 12);
}

}  // namespace
}  // namespace qelprt::diag
