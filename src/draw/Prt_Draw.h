// Calibrated traces and calibration pulses, drawn from millimetre positions onto a canvas.
#pragma once

#include <cstdint>

#include "host/TCanvas.h"

namespace qelprt {

// One run of samples as one polyline: the pen moves to the baseline at X0 and every sample adds
// one segment. Positive samples are drawn above the baseline. A rate of 0 counts as 250.
void DrawTrace(std::int32_t rate, const std::int16_t* samples, std::int32_t count, float X0,
               float Y0, float pixelsPerMmX, float pixelsPerMmY, float speed, float gain,
               float unitsPerMv, TCanvas& canvas);

// The 1 mV pulse with its left end at (X, Y): g mm tall and 5 mm wide for gain code g, a step of
// 10 mm then 5 mm for code 15, followed by 1 mm of baseline.
void DrawCalibration(std::int32_t gainCode, TCanvas& canvas, float X, float Y, float pixelsPerMmX,
                     float pixelsPerMmY);

// The gain in mm/mV of one lead: code 15 is 10 for the limb leads (0 to 5) and 5 for the others.
std::int32_t LeadGain(std::int32_t gainCode, std::int32_t lead);

}  // namespace qelprt
