// --gain auto on recordings of known amplitudes: the largest gain whose traces stay in their rows.
#include <gtest/gtest.h>

#include "signal/AutoGain.h"

namespace qelecg {
namespace {

// Limb and chest leads with one peak each of the given mV in the printed window, and a much
// larger one before it that is not printed.
Recording Peaks(double limbMv, double chestMv) {
    Recording rec;
    rec.sampleRate = 500;
    rec.sampleCount = 6000;
    for (int k = 0; k < kStandardLeads; ++k) {
        rec.leads[k].assign(rec.sampleCount, 0);
        rec.leads[k][100] = 30000;
        const double mv = k <= aVF ? limbMv : chestMv;
        rec.leads[k][3000] = static_cast<std::int16_t>((k % 2 ? -1 : 1) * mv * kUnitsPerMv);
    }
    return rec;
}

struct Case {
    const char* formats;
    bool rhythmStrip;
    double limbMv, chestMv;
    int gain;
};

class AutoGainOf : public ::testing::TestWithParam<Case> {};

TEST_P(AutoGainOf, KeepsEveryTraceInItsRow) {
    const Case& c = GetParam();
    const Recording rec = Peaks(c.limbMv, c.chestMv);
    const ReportWindow window = ChooseWindow(rec, 1.0);
    EXPECT_EQ(AutoGain(rec, window, c.formats, c.rhythmStrip), c.gain)
        << c.formats << " " << c.limbMv << "/" << c.chestMv << " mV";
}

// Half a row pitch is the room: 7 mm on the 12x1 landscape page, 16.5 on the 3x4 page with one
// strip, 11 on the 6x2 page without a strip and 9.4 with one.
INSTANTIATE_TEST_SUITE_P(
    Pages, AutoGainOf,
    ::testing::Values(Case{"4", true, 0.3, 0.35, 20}, Case{"4", true, 0.3, 0.36, 10},
                      Case{"4", true, 0.7, 0.7, 10}, Case{"4", true, 0.6, 1.4, 15},
                      Case{"4", true, 0.71, 1.0, 5}, Case{"4", true, 0.5, 1.5, 5},
                      Case{"3", true, 0.8, 0.8, 20}, Case{"1", false, 0.55, 0.55, 20},
                      Case{"1", true, 0.55, 0.55, 10}, Case{"34", true, 0.8, 0.8, 5},
                      Case{"5", true, 3.0, 3.0, 10}));

TEST(AutoGain, RowPitchesOfThePages) {
    EXPECT_DOUBLE_EQ(RowPitchMm('0', true), 175.0 / 12);
    EXPECT_DOUBLE_EQ(RowPitchMm('1', true), 264.0 / 14);
    EXPECT_DOUBLE_EQ(RowPitchMm('1', false), 22);
    EXPECT_DOUBLE_EQ(RowPitchMm('2', true), 22);
    EXPECT_DOUBLE_EQ(RowPitchMm('3', true), 33);
    EXPECT_DOUBLE_EQ(RowPitchMm('4', true), 14);
    EXPECT_DOUBLE_EQ(RowPitchMm('5', true), 0);
}

}  // namespace
}  // namespace qelecg

namespace qelecg {
namespace {

// The warning is for a trace drawn over its neighbour's: past the neighbour's baseline, a whole
// row pitch, where --gain auto keeps to half of it.
TEST(RowOverrun, NamesTheLeadsDrawnOverTheirNeighboursAndTheGainThatKeepsThemApart) {
    const Recording rec = Peaks(0.3, 1.5);  // 12x1 landscape: rows 14 mm apart
    const ReportWindow window = ChooseWindow(rec, 1.0);
    EXPECT_EQ(LeadsOverTheirRows(rec, window, "4", true, 10),
              (std::vector<int>{V1, V2, V3, V4, V5, V6}));
    EXPECT_EQ(RowOverrunWarning(rec, window, "4", true, 10),
              "at 10 mm/mV leads V1, V2, V3, V4, V5 and V6 reach past their neighbours' "
              "baselines on the rows of format 4, 14 mm apart, drawn over their neighbours; "
              "--gain auto keeps every lead apart (5 mm/mV)");
    EXPECT_EQ(RowOverrunWarning(rec, window, "0124", true, 10),
              RowOverrunWarning(rec, window, "4", true, 10))
        << "the closest rows of the pages printed";
    EXPECT_EQ(RowOverrunWarning(rec, window, "4", true, 15), "") << "7.5 mm: in the next row";
    EXPECT_EQ(RowOverrunWarning(Peaks(0.3, 1.0), window, "4", true, 10), "")
        << "10 mm: within the neighbour's row, short of its baseline";
    EXPECT_EQ(RowOverrunWarning(rec, window, "3", true, 20), "") << "rows 33 mm apart";
    EXPECT_EQ(RowOverrunWarning(rec, window, "5", true, 20), "") << "no rows";
}

TEST(RowOverrun, SaysWhenEvenTheSmallestGainIsTooLarge) {
    Recording rec = Peaks(0.1, 0.1);
    rec.leads[aVL][3000] = 3 * kUnitsPerMv;  // 15 mm at 5 mm/mV, rows 14 mm apart
    const ReportWindow window = ChooseWindow(rec, 1.0);
    EXPECT_EQ(RowOverrunWarning(rec, window, "4", true, 5),
              "at 5 mm/mV lead aVL reaches past its neighbour's baseline on the rows of format 4, "
              "14 mm apart, drawn over its neighbour; even 5 mm/mV, the smallest gain and --gain "
              "auto's choice, does not keep it apart");
}

}  // namespace
}  // namespace qelecg
