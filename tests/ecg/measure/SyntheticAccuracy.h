// The synthetic ECGs of known intervals that AccuracyTest checks and qelprt-accuracy prints:
// the cases, their measurement as the report measures and the row of the table in
// docs/qelprint.md ("Accuracy on synthetic ECGs").
#pragma once

#include <string>
#include <vector>

#include "core/ReportWindow.h"
#include "formats/Synthetic.h"
#include "measure/Measure.h"
#include "signal/Resample.h"

namespace qelecg::accuracy {

struct SyntheticCase {
    int rate;  // as recorded
    double bpm, prMs, pMs, qrsMs, qtMs;
    bool hasP = true;
};

inline const std::vector<SyntheticCase>& SyntheticCases() {
    static const std::vector<SyntheticCase> cases = {
        {500, 72, 160, 100, 90, 380},
        {250, 72, 160, 100, 90, 380},
        {1000, 72, 160, 100, 90, 380},
        {500, 40, 200, 120, 100, 480},
        {1000, 45, 320, 100, 90, 500},
        {250, 60, 120, 80, 80, 400},
        {500, 90, 180, 100, 160, 420},
        {1000, 120, 140, 90, 110, 320},
        {250, 150, 130, 80, 80, 260},
        {500, 180, 120, 60, 70, 200},
        {1000, 100, 240, 110, 140, 340},
        {250, 70, 280, 100, 120, 400},
        {500, 75, 0, 0, 90, 380, false},
        {1000, 130, 0, 0, 120, 340, false},
        {250, 50, 0, 0, 100, 460, false},
        // A P wave of 120 ms beginning 320 ms before the QRS: searched further back than the
        // average beat reaches.
        {500, 60, 320, 120, 90, 420},
        {1000, 60, 320, 120, 90, 420},
        {250, 60, 320, 120, 90, 420},
        {100, 60, 320, 120, 90, 420},
        {100, 72, 160, 100, 90, 380},
        {100, 40, 200, 120, 100, 480},
        {100, 45, 320, 100, 90, 500},
        {100, 60, 120, 80, 80, 400},
        {100, 90, 180, 100, 160, 420},
        {100, 120, 140, 90, 110, 320},
        {100, 150, 130, 80, 80, 260},
        {100, 100, 240, 110, 140, 340},
        {100, 70, 280, 100, 120, 400},
        {100, 75, 0, 0, 90, 380, false},
        {100, 130, 0, 0, 120, 340, false},
        {100, 50, 0, 0, 100, 460, false},
        {100, 180, 0, 0, 70, 200, false},
    };
    return cases;
}

// The case's recording, with noise and baseline wander, measured as the report measures it:
// resampled to 500 Hz, the first ten seconds.
inline Measurements MeasureSynthetic(const SyntheticCase& c) {
    SyntheticEcg e;
    e.rate = c.rate;
    e.heartRate = c.bpm;
    e.rrVariation = 0;
    e.prMs = c.prMs;
    e.pMs = c.pMs;
    e.qrsMs = c.qrsMs;
    e.qtMs = c.qtMs;
    e.hasP = c.hasP;
    e.noiseMv = 0.015;
    e.wanderMv = 0.1;
    // At 100 Hz as the low-rate copies of 500 Hz recordings are made, through an anti-aliasing
    // low-pass: drawn at 100 Hz the humps' corners would alias, which no recorder lets happen.
    if (c.rate <= kNarrowBandRate) e.rate = kSyntheticRate;
    const Recording recorded = Resampled(MakeSyntheticRecording(e), c.rate);
    const Recording rec = Resampled(recorded, kWorkstationRate);
    return Measure(WindowLeads(rec, ChooseWindow(rec, 0)), rec.sampleRate, recorded.sampleRate);
}

// The P width as the report prints it, 2 ms a sample.
inline int PrintedPWidthMs(const Measurements& m) { return (m.pOff - m.pOn) * 2; }

inline std::string SyntheticTableHead() {
    return "| Hz | bpm (measured, error) | PR ms (measured, error) | P width ms (measured, error) "
           "| QRS ms (measured, error) | QT ms (measured, error) |\n|---|---|---|---|---|---|\n";
}

// "true (measured, error)", or "none (...)" for a wave the case lacks.
inline std::string SyntheticCell(bool truly, double truth, bool found, int measured) {
    const std::string value = found ? std::to_string(measured) : "none";
    if (!truly) return "none (" + value + ")";
    if (!found) return std::to_string(static_cast<int>(truth)) + " (none)";
    const int error = measured - static_cast<int>(truth);
    return std::to_string(static_cast<int>(truth)) + " (" + value + ", " + (error >= 0 ? "+" : "") +
           std::to_string(error) + ")";
}

inline std::string SyntheticRow(const SyntheticCase& c, const Measurements& m) {
    return "| " + std::to_string(c.rate) + " | " +
           SyntheticCell(true, c.bpm, m.heartRate.has_value(), m.heartRate.value_or(0)) + " | " +
           SyntheticCell(c.hasP, c.prMs, m.prMs.has_value(), m.prMs.value_or(0)) + " | " +
           SyntheticCell(c.hasP, c.pMs, m.hasP, PrintedPWidthMs(m)) + " | " +
           SyntheticCell(true, c.qrsMs, m.qrsMs.has_value(), m.qrsMs.value_or(0)) + " | " +
           SyntheticCell(true, c.qtMs, m.qtMs.has_value(), m.qtMs.value_or(0)) + " |\n";
}

}  // namespace qelecg::accuracy
