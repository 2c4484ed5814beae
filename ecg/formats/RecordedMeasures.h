// The measurements a file holds, kept only where a heart can show them.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "core/Recording.h"

namespace qelecg::formats {

// What a heart can show of a measurement, by its key in Recording::measures.
struct MeasureRange {
    std::string_view key;
    double lowest;
    double highest;
    std::string_view unit;
};

std::span<const MeasureRange> MeasureRanges();

// The file's measurement as rec.measures holds it, a whole number, when it lies within its range;
// else a warning naming `where` and the measurement left out, for qelprint to measure.
void StoreMeasure(Recording& rec, std::string_view key, double value, const std::string& where);

}  // namespace qelecg::formats
