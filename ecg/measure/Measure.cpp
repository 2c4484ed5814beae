// The measurements of a recording, its steps in order: R peaks and rhythm, average beats, wave
// marks, amplitudes, intervals and axes.
#include "measure/Measure.h"

#include "measure/Amplitudes.h"
#include "measure/AverageBeat.h"
#include "measure/Axes.h"
#include "measure/BeatDetection.h"
#include "measure/Delineation.h"
#include "measure/Intervals.h"
#include "measure/Pacing.h"
#include "measure/Rhythm.h"
#include "measure/Signals.h"

namespace qelecg {

Measurements Measure(const measure::Leads& leads, int rate, int recordedRate) {
    using namespace measure;
    Measurements out;
    const MarkRule& rule = MarkRuleFor(recordedRate);
    if (rate < kMinMeasuredRate) return out;
    std::array<Signal, kStandardLeads> x = ToSignals(leads);
    const std::vector<std::size_t> spikes = FindPacingSpikes(x, rate);
    RemoveSpikes(x, spikes, rate);
    out.pacingSpikes = spikes.size();
    const std::size_t n = x[0].size();
    const auto slopes = QrsSlopes(x, rate);
    out.rPeaks = DetectRPeaks(slopes, rate);
    if (out.rPeaks.size() >= 2) {
        AlignBeats(slopes, out.rPeaks, n, rate);
        out.rrMs = MedianRrMs(out.rPeaks, rate);
        if (out.rrMs) out.heartRate = HeartRate(*out.rrMs);
    }

    const int before = Samples(kBeatBeforeSeconds, rate);
    const int length = before + Samples(kBeatAfterSeconds, rate);
    const std::vector<std::size_t> beats =
        DominantBeats(x, WholeBeats(out.rPeaks, before, length, n), rate);
    if (beats.empty()) return out;
    out.beatsAveraged = beats.size();
    out.rIndex = before;

    // First without baseline correction to find the QRS onset, then each beat set to 0 on the
    // PR segment just before it, so amplitudes are measured from the isoelectric line.
    const Template unleveled = MedianBeat(
        x, beats, before, length, BeatOffsets(beats.size(), std::array<double, kStandardLeads>{}));
    // The beats are levelled, and the P wave searched, before the spatial complex: a lead's early
    // start that widens the complex lies in the PR segment.
    MarkRule spatialRule = rule;
    spatialRule.leadWidens = 0;
    spatialRule.wavesOnset = spatialRule.wavesEnd = 0;
    const auto guess = FindQrs(unleveled, before, rate, spatialRule);
    const int onsetGuess = guess ? guess->on : before - Samples(0.05, rate);
    const BeatOffsets offsets = LevelOffsets(x, beats, before, onsetGuess, rate);
    const Template t = MedianBeat(x, beats, before, length, offsets);
    out.averageBeats = RoundedBeats(t);

    auto qrs = FindQrs(t, before, rate, rule);
    if (!qrs) {
        SetAmplitudes(out, t, before, qrs, rate);
        return out;
    }
    // Without a rhythm, windows are as for 60 bpm.
    const double rr = out.rrMs ? *out.rrMs / 1000.0 : 1.0;
    const Qrs spatial = FindQrs(t, before, rate, spatialRule).value_or(*qrs);
    auto p =
        SearchP(x, beats, offsets, before, t, spatial, SpatialTEnd(t, spatial, rr, rate), rr, rate);
    // Under irregular ventricles, a wave that recurs within the cycle is atrial flutter's: no P
    // wave, no PR.
    if (p && IrregularVentricles(out.rPeaks) &&
        AtrialWaveRecurs(p->beat, p->wave.on, p->wave.off, rate))
        p.reset();
    if (p) {
        out.hasP = true;
        out.pOn = p->wave.on - p->shift;
        out.pOff = p->wave.off - p->shift;
        // A lead's early start that reaches into the P wave is the P wave's: the complex begins
        // where the spatial one does.
        if (qrs->on < out.pOff) qrs->on = spatial.on;
    }

    SetAmplitudes(out, t, before, qrs, rate);
    out.hasQrs = true;
    out.qrsOn = qrs->on;
    out.qrsOff = qrs->off;
    const std::optional<int> tEnd = FindTEnd(t, *qrs, rr, rate);
    if (tEnd) {
        out.hasT = true;
        out.tOff = *tEnd;
    }

    SetIntervals(out, rate);
    out.qrsAxis = Axis(t, qrs->on, qrs->off, rate);
    if (tEnd) out.tAxis = Axis(t, qrs->off, *tEnd, rate);
    if (p) out.pAxis = Axis(p->beat, p->wave.on, p->wave.off, rate);
    return out;
}

}  // namespace qelecg
