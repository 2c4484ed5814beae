/*
 * Fills absent leads in a copy of the recording, then measures its window.
 */
#include "measure/MeasureWindow.h"

namespace qelecg {

Measurements MeasureWindow(const Recording& rec, const ReportWindow& window, int recordedRate) {
    Recording measured = rec;
    // FindPacingSpikes indexes every lead up to the first one's length, so none may stay empty.
    for (int k = 0; k < kStandardLeads; ++k)
        if (measured.leads[k].empty()) measured.leads[k].assign(rec.LoadedSamples(), 0);
    return Measure(WindowLeads(measured, window), rec.sampleRate, recordedRate);
}

}  // namespace qelecg
