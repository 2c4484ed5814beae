// The measurements a user's value replaces on the report: the header then prints a value the
// P width, the marks and the measurement table of the same page do not bear out.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "measure/Measure.h"
#include "report/Patient.h"

namespace qelecg {

struct ReplacedMeasure {
    std::string field;  // "HeartRate"
    MeasureSource given;
    // What the report would have printed, with its unit ("41 bpm"): the recording's own value
    // where the file holds one (a cart's measurement), else qelprint's; empty when none.
    std::string replaced;
    bool recorded = false;  // `replaced` is the recording's
    std::string measured;   // qelprint's, with its unit, where `recorded`; empty when none
};

// The measurements `patient` gives from a user (its measureSources) that differ from what the
// recording holds (`recorded`, by key) or else from what was measured, in the report's order.
std::vector<ReplacedMeasure> ReplacedMeasures(const PatientTexts& patient,
                                              const std::map<std::string, std::string>& recorded,
                                              const Measurements& m);

// "the patient file's HeartRate 108 replaces the measured 41 bpm", "--set QT=400 replaces ..."
std::string Describe(const ReplacedMeasure& r);

}  // namespace qelecg
