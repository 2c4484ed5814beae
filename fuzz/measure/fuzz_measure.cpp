// qelprint's measurements alone: the first two bytes give the sample rate (1 to 2000 Hz), the
// rest twelve leads of 16-bit samples, frame by frame. Below the lowest measured rate nothing is
// measured; otherwise a heart rate is positive and from a positive RR interval, R peaks are in
// order within the signal, and the marks lie in order within the average beat.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "measure/Measure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    using namespace qelecg;
    if (size < 2) return 0;
    const int rate = 1 + (data[0] | data[1] << 8) % 2000;
    const std::size_t frames = (size - 2) / (2 * kStandardLeads);
    std::array<std::vector<std::int16_t>, kStandardLeads> samples;
    for (int k = 0; k < kStandardLeads; ++k) {
        samples[k].resize(frames);
        for (std::size_t f = 0; f < frames; ++f)
            std::memcpy(&samples[k][f], data + 2 + (f * kStandardLeads + k) * 2, 2);
    }
    std::array<std::span<const std::int16_t>, kStandardLeads> leads;
    for (int k = 0; k < kStandardLeads; ++k) leads[k] = samples[k];

    const Measurements m = Measure(leads, rate);
    if (rate < kMinMeasuredRate) {
        Check(!m.heartRate && m.rPeaks.empty() && m.beatsAveraged == 0,
              "nothing is measured below the lowest measured rate");
        return 0;
    }
    for (std::size_t i = 0; i < m.rPeaks.size(); ++i) {
        Check(m.rPeaks[i] < frames, "R peaks lie within the signal");
        Check(i == 0 || m.rPeaks[i - 1] < m.rPeaks[i], "R peaks are in order, each once");
    }
    Check(m.heartRate.has_value() == m.rrMs.has_value(), "a heart rate exactly with an RR");
    if (m.heartRate) {
        Check(*m.rrMs > 0 && std::isfinite(*m.rrMs), "the RR interval is positive");
        Check(*m.heartRate > 0, "the heart rate is positive");
        Check(*m.heartRate == static_cast<int>(std::lround(60000.0 / *m.rrMs)),
              "the heart rate is 60000 / RR");
    }
    if (m.beatsAveraged == 0) return 0;
    const std::size_t length = m.averageBeats[0].size();
    for (const auto& beat : m.averageBeats) Check(beat.size() == length, "beats of one length");
    const int n = static_cast<int>(length);
    Check(m.rIndex > 0 && m.rIndex < n, "the R peak lies within the average beat");
    if (m.hasQrs) Check(0 <= m.qrsOn && m.qrsOn < m.qrsOff && m.qrsOff < n, "QRS marks in order");
    if (m.hasT) Check(m.hasQrs && m.qrsOff < m.tOff && m.tOff < n, "the T wave ends after the QRS");
    if (m.hasP)
        Check(m.hasQrs && 0 <= m.pOn && m.pOn < m.pOff && m.pOff <= m.qrsOn,
              "the P wave ends before the QRS");
    for (const auto& interval : {m.prMs, m.qrsMs, m.qtMs, m.qtcMs})
        if (interval) Check(*interval > 0, "intervals are positive");
    return 0;
}
