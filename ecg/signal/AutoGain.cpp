#include "signal/AutoGain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace qelecg {
namespace {

// The largest excursion from the baseline, in mV, of one lead in the printed window.
double LargestMv(const Recording& rec, const ReportWindow& w, int lead) {
    int largest = 0;
    const std::vector<std::int16_t>& samples = rec.leads[lead];
    for (std::size_t i = w.first; i < w.first + w.recorded && i < samples.size(); ++i)
        largest = std::max(largest, std::abs(static_cast<int>(samples[i])));
    return static_cast<double>(largest) / kUnitsPerMv;
}

// The report's gain code 15 is 10 mm/mV for the limb leads and 5 for the others.
int LeadMmPerMv(int gain, int lead) { return gain != 15 ? gain : lead <= aVF ? 10 : 5; }

// The printed format whose rows lie closest together; 0 when no page has rows.
char ClosestRows(std::string_view formats, bool rhythmStrip) {
    char closest = 0;
    for (char f : formats)
        if (const double p = RowPitchMm(f, rhythmStrip);
            p > 0 && (closest == 0 || p < RowPitchMm(closest, rhythmStrip)))
            closest = f;
    return closest;
}

// mm from a baseline to the edge of its row on the pages printed; 0 for pages without rows.
double RoomMm(std::string_view formats, bool rhythmStrip) {
    return RowPitchMm(ClosestRows(formats, rhythmStrip), rhythmStrip) / 2;
}

// The leads whose printed samples at `gain` reach further than `mm` from their baseline.
std::vector<int> LeadsBeyond(const Recording& printed, const ReportWindow& window, double mm,
                             int gain) {
    std::vector<int> over;
    if (mm == 0) return over;
    for (int k = 0; k < kStandardLeads; ++k)
        if (LargestMv(printed, window, k) * LeadMmPerMv(gain, k) > mm) over.push_back(k);
    return over;
}

std::string GainText(int gain) { return gain == 15 ? "10/5" : std::to_string(gain); }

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

std::vector<int> LeadsOverTheirRows(const Recording& printed, const ReportWindow& window,
                                    std::string_view formats, bool rhythmStrip, int gain) {
    return LeadsBeyond(printed, window, RoomMm(formats, rhythmStrip), gain);
}

int AutoGain(const Recording& printed, const ReportWindow& window, std::string_view formats,
             bool rhythmStrip) {
    if (RoomMm(formats, rhythmStrip) == 0) return 10;
    for (int gain : {20, 10, 15})
        if (LeadsOverTheirRows(printed, window, formats, rhythmStrip, gain).empty()) return gain;
    return 5;
}

std::string RowOverrunWarning(const Recording& printed, const ReportWindow& window,
                              std::string_view formats, bool rhythmStrip, int gain) {
    // A trace in its neighbour's half of the row is usual on the closest rows; one that reaches
    // past the neighbour's baseline is drawn over the neighbour's trace.
    const char closest = ClosestRows(formats, rhythmStrip);
    const double pitch = RowPitchMm(closest, rhythmStrip);
    const std::vector<int> over = LeadsBeyond(printed, window, pitch, gain);
    if (over.empty()) return {};
    const bool many = over.size() > 1;
    char pitchText[16];
    std::snprintf(pitchText, sizeof pitchText, "%.3g", pitch);
    std::string text = "at " + GainText(gain) + " mm/mV " + (many ? "leads " : "lead ") +
                       LeadList(over) +
                       (many ? " reach past their neighbours' baselines"
                             : " reaches past its neighbour's baseline") +
                       " on the rows of format " + closest + ", " + pitchText + " mm apart, " +
                       (many ? "drawn over their neighbours; " : "drawn over its neighbour; ");
    const int fitting = AutoGain(printed, window, formats, rhythmStrip);
    if (LeadsBeyond(printed, window, pitch, fitting).empty())
        return text + "--gain auto keeps every lead apart (" + GainText(fitting) + " mm/mV)";
    // Too large a scale is LeadSize's warning.
    return text + "even 5 mm/mV, the smallest gain and --gain auto's choice, does not keep " +
           (many ? "them" : "it") + " apart";
}

}  // namespace qelecg
