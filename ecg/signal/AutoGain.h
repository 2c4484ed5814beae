// --gain auto: the largest gain at which no lead of the printed pages runs into its
// neighbour's row, as electrocardiographs choose it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/Recording.h"
#include "core/ReportWindow.h"

namespace qelecg {

inline constexpr int kAutoGain = 0;  // ReportOptions::gain: choose with AutoGain

// The distance in mm between the baselines of neighbouring lead rows on a page format (0-4;
// 5, the average beats, has none): 12x1 portrait 175/12, 6x2 132/7 with a rhythm strip and
// 132/6 without, 3x4 with three strips 22, with one 33, 12x1 landscape 14.
double RowPitchMm(char format, bool rhythmStrip);

// 20, 10, 15 (10 for the limb leads, 5 for the chest leads) or 5 mm/mV: the first at which every
// lead's printed samples stay within half the smallest row pitch of the pages from its
// baseline. Pages without rows (only the average beats) keep 10.
int AutoGain(const Recording& printed, const ReportWindow& window, std::string_view formats,
             bool rhythmStrip);

// The standard leads whose printed samples at `gain` (a --gain value; 15 for 10/5) reach past
// half the smallest row pitch of the pages: those that run into their neighbour's row.
std::vector<int> LeadsOverTheirRows(const Recording& printed, const ReportWindow& window,
                                    std::string_view formats, bool rhythmStrip, int gain);

// A warning naming the leads that reach past their neighbour's baseline at `gain` on the closest
// rows of the pages printed, where they are drawn over the neighbour's trace, and what --gain auto
// would do about it; empty when none does.
std::string RowOverrunWarning(const Recording& printed, const ReportWindow& window,
                              std::string_view formats, bool rhythmStrip, int gain);

}  // namespace qelecg
