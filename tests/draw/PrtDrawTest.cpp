/*
 * Checks the drawing routines for traces, calibration pulses and pictures, along with the rounding
 * and gain rules behind them. Positions go in as millimetres and come out as whole pixels,
 * multiplied by pixels per millimetre and rounded by the same halves-to-even rule that the first
 * test pins down. A PointCanvas collects the polylines and stretched pictures, which are compared
 * exactly with points worked out by hand, so a changed rounding step or an extra point fails a
 * test. Y grows downwards: a positive voltage has the smaller y.
 */
#include <gtest/gtest.h>

#include <vector>

#include "draw/Picture.h"
#include "draw/Prt_Draw.h"
#include "support/PointCanvas.h"
#include "text/Rounding.h"

namespace qelprt {
namespace {

using test::Point;
using Points = std::vector<Point>;

// Results outside 32 bits stop at the nearer limit and NaN becomes 0; a plain cast would be
// undefined for these.
TEST(Nearest, RoundsHalvesToTheEvenNeighbour) {
    const std::pair<double, std::int32_t> cases[] = {
        {2.5, 2},          {3.5, 4},           {-2.5, -2},       {-3.5, -4},
        {118.5, 118},      {119.5, 120},       {0.49999, 0},     {-0.5, 0},
        {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {std::nan(""), 0}};
    for (auto [v, expected] : cases) EXPECT_EQ(Nearest(v), expected) << v;
}

struct TraceCase {
    const char* name;
    std::int32_t rate;
    std::vector<std::int16_t> samples;
    // X0 and Y0 are in mm, gain in mm per mV. A sample s lies s / unitsPerMv * gain * ppm pixels
    // above the baseline: 1000 / 1000 * 10 * 10 = 100.
    float X0, Y0, ppm, gain, unitsPerMv;
    Points expected;  // the move-to point, then one point per sample
};

class Trace : public ::testing::TestWithParam<TraceCase> {};

TEST_P(Trace, DrawsOneSegmentPerSampleFromTheBaseline) {
    const TraceCase& c = GetParam();
    test::PointCanvas canvas;
    DrawTrace(c.rate, c.samples.data(), static_cast<std::int32_t>(c.samples.size()), c.X0, c.Y0,
              c.ppm, c.ppm, 25.0f, c.gain, c.unitsPerMv, canvas);
    // One polyline is expected even for zero samples, as the move-to point alone makes one; the
    // ASSERT also protects the index below.
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0], c.expected);
}

// At 500 Hz and 10 px/mm the second sample falls at x 100.5, which rounds to the even 100, so both
// samples share a column. For the extremes, 200 + 3276.8 gives 3477 and 200 - 3276.7 gives -3077.
INSTANTIATE_TEST_SUITE_P(
    HandWorked, Trace,
    ::testing::Values(
        // No samples: the pen moves to the baseline and nothing is drawn.
        TraceCase{"CountZero", 500, {}, 10, 20, 10, 10, 1000, {{100, 200}}},
        // Rate 0 counts as 250: 0, 0.1 and 0.2 mm right of X0; a first sample of 0 is a
        // segment of zero length.
        TraceCase{"RateZero",
                  0,
                  {0, 0, 0},
                  10,
                  20,
                  10,
                  10,
                  1000,
                  {{100, 200}, {100, 200}, {101, 200}, {102, 200}}},
        // 500 Hz, 25 mm/s: 0.05 mm a sample; 1 mV at 10 mm/mV is 100 px up.
        TraceCase{"OneMillivoltUp",
                  500,
                  {1000, -500},
                  10,
                  20,
                  10,
                  10,
                  1000,
                  {{100, 200}, {100, 100}, {100, 250}}},
        // y = -s / 2: 118.5 is drawn at 118 and 119.5 at 120.
        TraceCase{"HalvesToEven", 500, {-237, -239}, 0, 0, 1, 1, 2, {{0, 0}, {0, 118}, {0, 120}}},
        // -(-32768) is 32768: 3276.8 px below the baseline, brought to Single first.
        TraceCase{"MostNegativeSample",
                  500,
                  {-32768, 32767},
                  10,
                  20,
                  10,
                  10,
                  1000,
                  {{100, 200}, {100, 3477}, {100, -3077}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Trace, AtThreeHundredDotsPerInchLandsWhereTheProductsSay) {
    // 300 dpi: 11.811 px/mm. x0 = 25.4 mm -> 300 px; sample k at k * 0.05 mm.
    const float ppm = static_cast<float>(300.0 / 25.4);
    std::vector<std::int16_t> samples(101, 0);
    test::PointCanvas canvas;
    DrawTrace(500, samples.data(), 101, 25.4f, 25.4f, ppm, ppm, 25.0f, 10.0f, 1000.0f, canvas);
    // 101 samples and the move-to point make 102, so index 101 is sample 100.
    ASSERT_EQ(canvas.lines[0].size(), 102u);
    EXPECT_EQ(canvas.lines[0][0], (Point{300, 300}));
    // 100 samples are 5 mm: 59.055 px.
    EXPECT_EQ(canvas.lines[0][101], (Point{359, 300}));
}

struct PulseCase {
    std::int32_t gainCode;
    Points expected;
};

class Calibration : public ::testing::TestWithParam<PulseCase> {};

TEST_P(Calibration, DrawsThePulseOfTheGainCode) {
    test::PointCanvas canvas;
    DrawCalibration(GetParam().gainCode, canvas, 10.0f, 50.0f, 10.0f, 10.0f);
    ASSERT_EQ(canvas.lines.size(), 1u);
    EXPECT_EQ(canvas.lines[0], GetParam().expected);
}

// The baseline starts at (100, 500). The pulse is 5 mm wide with a 1 mm tail, and as high in mm as
// its code. Code 15 halves the width into a 10 mm and a 5 mm step; code 0 keeps all five points
// but stays flat.
INSTANTIATE_TEST_SUITE_P(
    Codes, Calibration,
    ::testing::Values(
        PulseCase{10, {{100, 500}, {100, 400}, {150, 400}, {150, 500}, {160, 500}}},
        PulseCase{20, {{100, 500}, {100, 300}, {150, 300}, {150, 500}, {160, 500}}},
        PulseCase{
            15,
            {{100, 500}, {100, 400}, {125, 400}, {125, 450}, {150, 450}, {150, 500}, {160, 500}}},
        PulseCase{0, {{100, 500}, {100, 500}, {150, 500}, {150, 500}, {160, 500}}}));

// With code 15, leads 0 to 5 get 10 and those from 6 on get 5, matching the two steps of its
// pulse. The other codes tried come back unchanged.
TEST(LeadGain, SplitsCodeFifteenBetweenLimbAndChestLeads) {
    EXPECT_EQ(LeadGain(15, 0), 10);
    EXPECT_EQ(LeadGain(15, 5), 10);
    EXPECT_EQ(LeadGain(15, 6), 5);
    EXPECT_EQ(LeadGain(15, 17), 5);
    for (int lead : {0, 6, 17}) EXPECT_EQ(LeadGain(20, lead), 20);
    EXPECT_EQ(LeadGain(0, 3), 0);
}

TEST(Picture, IsStretchedIntoItsBoxOrNotDrawnAtAll) {
    test::PointCanvas canvas;
    TBitmap bitmap{48, 36, std::vector<std::uint32_t>(48 * 36, 0xFF00FF00u)};
    DrawPicture(&bitmap, 100, 200, 283, 213, &canvas);
    ASSERT_EQ(canvas.stretched.size(), 1u);
    // The size arguments become edges: 100 + 283 = 383 and 200 + 213 = 413.
    EXPECT_EQ(canvas.stretched[0].first, (TRect{100, 200, 383, 413}));
    DrawPicture(nullptr, 0, 0, 10, 10, &canvas);
    DrawPicture(&bitmap, 0, 0, 10, 10, nullptr);
    EXPECT_EQ(canvas.stretched.size(), 1u);
}

}  // namespace
}  // namespace qelprt
