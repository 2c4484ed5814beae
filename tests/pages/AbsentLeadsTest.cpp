// A lead the record does not hold is drawn as absent: its name without a trace and without a
// pulse, and on the average-beat page its box and name without a beat or marks.
#include <gtest/gtest.h>

#include <algorithm>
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

// The y of every line that starts at x: strips start at the wave area's left, pulses 6 mm before.
std::vector<int> MovesAt(const TraceJob& t, long x) {
    std::vector<int> ys;
    for (const json& m : t.Ops("MoveTo"))
        if (m["x"] == x) ys.push_back(m["y"]);
    return ys;
}

long PulseX(const TQelPrtDllClass& job) {
    return std::lround((job.WaveRect.left / kPpm - 6) * kPpm);
}

TEST(AbsentLeads, TwelveByOneNamesTheChestLeadsWithoutTraceOrPulse) {
    TraceJob t;
    for (int lead = 6; lead < 12; ++lead) t.LeaveOut(lead);
    TQelPrtDllClass& job = t.Job(false);
    job.DrawPage12x1Portrait();
    const std::vector<std::string> texts = t.Texts();
    for (const char* name : {"I", "aVF", "V1", "V6"})
        EXPECT_NE(std::count(texts.begin(), texts.end(), name), 0) << name;
    const std::vector<int> pulses = MovesAt(t, PulseX(job));
    ASSERT_EQ(pulses.size(), 6u);
    // The six pulses are the limb leads': the upper half of the wave area.
    for (int y : pulses) EXPECT_LT(y, (job.WaveRect.top + job.WaveRect.bottom) / 2);
    EXPECT_EQ(t.Ops("LineTo").size(), 6u * 3800 + 6u * 4);
}

TEST(AbsentLeads, SixByTwoRowPulseNeedsOneLeadOfItsRow) {
    TraceJob t;
    t.records.ecg.RhythmLead = 12;  // six rows, no rhythm strip
    t.LeaveOut(0);
    t.LeaveOut(6);  // row 0 holds nothing
    t.LeaveOut(7);  // row 1 still holds II
    TQelPrtDllClass& job = t.Job(true);
    job.DrawPage6x2();
    const std::vector<int> pulses = MovesAt(t, PulseX(job));
    ASSERT_EQ(pulses.size(), 5u);
    const int row0 = static_cast<int>(std::lround((job.WaveRect.top / kPpm + 11) * kPpm));
    EXPECT_EQ(std::count(pulses.begin(), pulses.end(), row0), 0);
}

TEST(AbsentLeads, RhythmStripsOfAbsentLeadsHaveNoPulse) {
    TraceJob t;
    for (int lead = 6; lead < 12; ++lead) t.LeaveOut(lead);
    TQelPrtDllClass& job = t.Job(true);
    job.DrawPage3x4Rhythm3();
    const int top = job.WaveRect.top;
    const auto row = [&](double mm) {
        return static_cast<int>(std::lround((top / kPpm + mm) * kPpm));
    };
    // V1 at 77 mm and V5 at 121 mm go without, II at 99 mm keeps its pulse; the grid's three
    // rows hold limb leads and keep theirs.
    const std::vector<int> pulses = MovesAt(t, PulseX(job));
    EXPECT_EQ(pulses, (std::vector<int>{row(99), row(11), row(33), row(55)}));
}

TEST(AbsentLeads, AverageBeatOfAnAbsentLeadHasItsBoxAndNameOnly) {
    TraceJob t;
    std::vector<std::int16_t> samples(600, 100);
    auto* beats = static_cast<TLeadBuffer*>(QelArrayNew(12, sizeof(TLeadBuffer)));
    for (int k = 0; k < 12; ++k) beats[k] = {k < 6 ? samples.data() : nullptr, 1200};
    t.records.ecg.AvgBeats = beats;
    t.records.ecg.POn = 10;
    t.records.ecg.TOff = 400;
    TObjectList* tables = QelObjectListNew();
    t.records.ecg.MeasureTables = tables;
    t.Job(false).DrawPageAverageBeats();

    EXPECT_EQ(t.Ops("Rectangle").size(), 12u);
    EXPECT_EQ(t.Ops("DrawGrid").size(), 12u);
    const std::vector<json> texts = t.Ops("TextOut");
    EXPECT_EQ(texts[6]["text"], "V1");
    EXPECT_EQ(texts[11]["text"], "V6");
    // Six beats of 600 samples with five marks each, nothing for V1 to V6.
    EXPECT_EQ(t.Ops("LineTo").size(), 6u * 600 + 6u * 5);
    EXPECT_EQ(t.Ops("ClipRect").size(), 6u);
    QelObjectListFree(tables);
    QelArrayRelease(beats);
}

}  // namespace
}  // namespace qelprt
