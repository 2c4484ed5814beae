/*
 * Holds the plausible range of each measurement and files a value under its key only when it falls
 * inside. A value outside becomes a warning, and the key stays unset.
 */
#include "formats/RecordedMeasures.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace qelecg::formats {
namespace {

constexpr MeasureRange kRanges[] = {
    {"HeartRate", 20, 300, "bpm"},     {"PRInterval", 50, 600, "ms"},
    {"QRSDuration", 30, 300, "ms"},    {"QT", 120, 800, "ms"},
    {"QTc", 120, 800, "ms"},           {"PAxis", -180, 360, "degrees"},
    {"QRSAxis", -180, 360, "degrees"}, {"TAxis", -180, 360, "degrees"}};

// Six significant digits without trailing zeros: 300 shows as "300" and 412.5 as "412.5".
std::string Shown(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

}  // namespace

std::span<const MeasureRange> MeasureRanges() { return kRanges; }

void StoreMeasure(Recording& rec, std::string_view key, double value, const std::string& where) {
    for (const MeasureRange& r : kRanges) {
        if (r.key != key) continue;
        const std::string unit(r.unit);
        // The bounds are included and tested before rounding, so a heart rate of 300.4 is refused
        // although it would round to 300.
        if (std::isfinite(value) && value >= r.lowest && value <= r.highest)
            rec.measures[std::string(key)] = std::to_string(std::lround(value));
        else
            rec.warnings.push_back(where + ": " + std::string(key) + " " + Shown(value) + " " +
                                   unit + " is outside the " + Shown(r.lowest) + " to " +
                                   Shown(r.highest) + " " + unit +
                                   " a heart shows and is not printed; qelprint measures it");
        return;
    }
    // An unknown key is a mistake in the calling code, not in the file.
    throw std::logic_error("no range for the measurement " + std::string(key));
}

}  // namespace qelecg::formats
