// The measurements of the part of a recording a report prints.
#pragma once

#include "core/Recording.h"
#include "core/ReportWindow.h"
#include "measure/Measure.h"

namespace qelecg {

// The measurements of the window, a lead the recording lacks counting as a flat line;
// `recordedRate` as for Measure.
Measurements MeasureWindow(const Recording& rec, const ReportWindow& window, int recordedRate = 0);

}  // namespace qelecg
