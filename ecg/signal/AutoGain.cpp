#include "signal/AutoGain.h"

#include <algorithm>
#include <cstdlib>

namespace qelecg {
namespace {

// The largest excursion from the baseline, in mV, of the leads from `first` to `last`.
double LargestMv(const Recording& rec, const ReportWindow& w, int first, int last) {
    int largest = 0;
    for (int k = first; k <= last; ++k) {
        const std::vector<std::int16_t>& lead = rec.leads[k];
        for (std::size_t i = w.first; i < w.first + w.recorded && i < lead.size(); ++i)
            largest = std::max(largest, std::abs(static_cast<int>(lead[i])));
    }
    return static_cast<double>(largest) / kUnitsPerMv;
}

}  // namespace

double RowPitchMm(char format, bool rhythmStrip) {
    switch (format) {
        case '0':
            return 175.0 / 12;
        case '1':
            return rhythmStrip ? 2 * 132.0 / 14 : 2 * 132.0 / 12;
        case '2':
            return 22;
        case '3':
            return 33;
        case '4':
            return 14;
        default:
            return 0;
    }
}

int AutoGain(const Recording& printed, const ReportWindow& window, std::string_view formats,
             bool rhythmStrip) {
    double pitch = 0;
    for (char f : formats)
        if (const double p = RowPitchMm(f, rhythmStrip); p > 0)
            pitch = pitch == 0 ? p : std::min(pitch, p);
    if (pitch == 0) return 10;
    const double room = pitch / 2;  // mm from a baseline to the edge of its row
    const double limb = LargestMv(printed, window, I, aVF);
    const double chest = LargestMv(printed, window, V1, V6);
    const auto fits = [room](double mv, int mmPerMv) { return mv * mmPerMv <= room; };
    if (fits(limb, 20) && fits(chest, 20)) return 20;
    if (fits(limb, 10) && fits(chest, 10)) return 10;
    if (fits(limb, 10) && fits(chest, 5)) return 15;
    return 5;
}

}  // namespace qelecg
