// Traces far too large for their rows stop at the wave area's edge: every page draws its strips
// and pulses under a clip to the wave area and the pulses' 6 mm left of it, and every average
// beat under a clip to its box.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "qelprt/hostrt.h"
#include "support/TraceJob.h"

namespace qelprt {
namespace {

using test::json;
using test::TraceJob;

constexpr double kPpm = 300.0 / 25.4;

struct PageCase {
    const char* name;
    void (TQelPrtDllClass::*draw)();
    bool landscape;
};

class StripClip : public ::testing::TestWithParam<PageCase> {};

TEST_P(StripClip, EveryStripAndPulseIsDrawnInsideTheWaveArea) {
    const PageCase& c = GetParam();
    TraceJob t;
    t.records.ecg.UnitsPerMv = 1;  // a thousand times too large: 1 unit a millivolt
    t.records.ecg.Gain = 20;
    TQelPrtDllClass& job = t.Job(c.landscape);
    (job.*c.draw)();

    const std::vector<json> clips = t.Ops("ClipRect");
    ASSERT_EQ(clips.size(), 1u);
    const long pulse = std::lround(6 * kPpm);
    EXPECT_EQ(clips[0]["left"], job.WaveRect.left - pulse);
    EXPECT_EQ(clips[0]["top"], job.WaveRect.top);
    EXPECT_EQ(clips[0]["right"], job.WaveRect.right);
    EXPECT_EQ(clips[0]["bottom"], job.WaveRect.bottom);

    // Every line of the page lies between the clip and its end, and some run outside the area.
    bool clipped = false, ended = false, outside = false;
    int lines = 0;
    for (const json& l : t.Ops()) {
        const std::string op = l["op"];
        if (op == "ClipRect") clipped = true;
        if (op == "NoClip") ended = true;
        if (op != "LineTo") continue;
        ++lines;
        EXPECT_TRUE(clipped && !ended) << l.dump();
        const int y = l["y"];
        outside = outside || y < job.WaveRect.top || y >= job.WaveRect.bottom;
    }
    EXPECT_GT(lines, 0);
    EXPECT_TRUE(ended);
    EXPECT_TRUE(outside);  // the clip has something to cut
}

INSTANTIATE_TEST_SUITE_P(
    Pages, StripClip,
    ::testing::Values(
        PageCase{"TwelveByOnePortrait", &TQelPrtDllClass::DrawPage12x1Portrait, false},
        PageCase{"SixByTwo", &TQelPrtDllClass::DrawPage6x2, true},
        PageCase{"ThreeByFourRhythm3", &TQelPrtDllClass::DrawPage3x4Rhythm3, true},
        PageCase{"ThreeByFourRhythm1", &TQelPrtDllClass::DrawPage3x4Rhythm1, true},
        PageCase{"TwelveByOneLandscape", &TQelPrtDllClass::DrawPage12x1Landscape, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AverageBeatClip, EachBeatIsCutToItsBox) {
    TraceJob t;
    t.records.ecg.UnitsPerMv = 1;
    std::vector<std::int16_t> samples(400, 0);
    samples[200] = 500;  // 5 m at 10 mm/mV
    auto* beats = static_cast<TLeadBuffer*>(QelArrayNew(3, sizeof(TLeadBuffer)));
    for (int k = 0; k < 3; ++k) beats[k] = {samples.data(), 800};
    t.records.ecg.AvgBeats = beats;
    TObjectList* tables = QelObjectListNew();
    t.records.ecg.MeasureTables = tables;
    t.Job(false).DrawPageAverageBeats();

    const std::vector<json> boxes = t.Ops("Rectangle");
    ASSERT_EQ(boxes.size(), 3u);
    std::vector<json> clips;
    bool clipped = false;
    int outside = 0;
    for (const json& l : t.Ops()) {
        if (l["op"] == "ClipRect") clips.push_back(l), clipped = true;
        if (l["op"] == "NoClip") clipped = false;
        if (l["op"] != "LineTo") continue;
        const int y = l["y"];
        if (y >= boxes[0]["top"].get<int>() && y < boxes[0]["bottom"].get<int>()) continue;
        ++outside;
        EXPECT_TRUE(clipped) << l.dump();
    }
    EXPECT_EQ(outside, 3);  // the spike of each beat
    ASSERT_EQ(clips.size(), 3u);
    for (int k = 0; k < 3; ++k)
        for (const char* edge : {"left", "top", "right", "bottom"})
            EXPECT_EQ(clips[k][edge], boxes[k][edge]) << k << " " << edge;
    QelObjectListFree(tables);
    QelArrayRelease(beats);
}

}  // namespace
}  // namespace qelprt
