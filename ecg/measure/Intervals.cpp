// The intervals between the wave marks, in whole milliseconds, and QT corrected for the rate.
#include "measure/Intervals.h"

#include <cmath>

namespace qelecg::measure {
namespace {

int Milliseconds(int samples, int rate) {
    return static_cast<int>(std::lround(1000.0 * samples / rate));
}

}  // namespace

void SetIntervals(Measurements& m, int rate) {
    if (!m.hasQrs) return;
    m.qrsMs = Milliseconds(m.qrsOff - m.qrsOn, rate);
    if (m.hasT) {
        m.qtMs = Milliseconds(m.tOff - m.qrsOn, rate);
        if (m.rrMs) m.qtcMs = static_cast<int>(std::lround(*m.qtMs / std::sqrt(*m.rrMs / 1000.0)));
    }
    if (m.hasP) m.prMs = Milliseconds(m.qrsOn - m.pOn, rate);
}

}  // namespace qelecg::measure
