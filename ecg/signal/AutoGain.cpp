#include "signal/AutoGain.h"

#include <algorithm>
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

// mm from a baseline to the edge of its row on the pages printed; 0 for pages without rows.
double RoomMm(std::string_view formats, bool rhythmStrip) {
    double pitch = 0;
    for (char f : formats)
        if (const double p = RowPitchMm(f, rhythmStrip); p > 0)
            pitch = pitch == 0 ? p : std::min(pitch, p);
    return pitch / 2;
}

// The report's gain code 15 is 10 mm/mV for the limb leads and 5 for the others.
int LeadMmPerMv(int gain, int lead) { return gain != 15 ? gain : lead <= aVF ? 10 : 5; }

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
    const double room = RoomMm(formats, rhythmStrip);
    std::vector<int> over;
    if (room == 0) return over;
    for (int k = 0; k < kStandardLeads; ++k)
        if (LargestMv(printed, window, k) * LeadMmPerMv(gain, k) > room) over.push_back(k);
    return over;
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
    const std::vector<int> over = LeadsOverTheirRows(printed, window, formats, rhythmStrip, gain);
    if (over.empty()) return {};
    const bool many = over.size() > 1;
    std::string text = "at " + GainText(gain) + " mm/mV " + (many ? "leads " : "lead ") +
                       LeadList(over) +
                       (many ? " run into their neighbours' rows, where the report cuts them; "
                             : " runs into its neighbour's row, where the report cuts it; ");
    const int fitting = AutoGain(printed, window, formats, rhythmStrip);
    if (LeadsOverTheirRows(printed, window, formats, rhythmStrip, fitting).empty())
        return text + "--gain auto keeps every lead in its row (" + GainText(fitting) + " mm/mV)";
    text += "even 5 mm/mV, the smallest gain and --gain auto's choice, does not keep them there";
    // Past the neighbour's row altogether at the smallest gain: no heart makes that.
    const double room = RoomMm(formats, rhythmStrip);
    for (int k : over)
        if (LargestMv(printed, window, k) * 5 > 3 * room)
            return text + ": the recording's amplitude scale may be wrong";
    return text;
}

}  // namespace qelecg
