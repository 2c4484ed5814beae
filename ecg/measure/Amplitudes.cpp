// The R, S and ST amplitudes of the average beats, in mV from the isoelectric line.
#include "measure/Amplitudes.h"

#include <algorithm>

namespace qelecg::measure {

// Without a QRS, or when the ST sample falls past the end of the template, the `st` fields keep
// whatever the caller left in them.
void SetAmplitudes(Measurements& m, const Template& t, int r, const std::optional<Qrs>& qrs,
                   int rate) {
    const int length = static_cast<int>(t[0].size());
    const int qrsFrom = qrs ? qrs->on : std::max(0, r - Samples(0.06, rate));
    const int qrsTo = qrs ? qrs->off : std::min(length - 1, r + Samples(0.08, rate));
    for (int lead = 0; lead < kStandardLeads; ++lead) {
        // `qrsTo` is inclusive, hence the + 1 on the end iterator.
        auto [lo, hi] = std::minmax_element(t[lead].begin() + qrsFrom, t[lead].begin() + qrsTo + 1);
        // Clamping at 0 gives a wholly negative complex an R of 0, and a wholly positive one an S
        // of 0.
        m.amplitudes[lead].r = std::max(0.0, *hi) / kUnitsPerMv;
        m.amplitudes[lead].s = std::min(0.0, *lo) / kUnitsPerMv;
    }
    // S is stored as zero or negative, so the sign is turned to give a depth.
    m.sv1Mv = -m.amplitudes[V1].s;
    m.rv5Mv = m.amplitudes[V5].r;
    if (!qrs) return;
    const int st = qrs->off + Samples(0.06, rate);
    if (st < length)
        for (int lead = 0; lead < kStandardLeads; ++lead)
            m.amplitudes[lead].st = t[lead][st] / kUnitsPerMv;
}

}  // namespace qelecg::measure
