// The part of a recording a report prints: ten seconds from a start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/Recording.h"

namespace qelecg {

inline constexpr double kReportSeconds = 10.0;  // the longest strip a page prints

// The samples of the record the report prints: from `first`, `recorded` of them from the record
// and the rest up to `length` the baseline (0).
struct ReportWindow {
    std::size_t first = 0;
    std::size_t recorded = 0;
    std::size_t length = 0;
};

// The samples of kReportSeconds at `rate`.
std::size_t PrintedSamples(int rate);

// The samples of a record to load for a span, from `first`, `count` of them.
struct SampleRange {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The samples of `span` at `rate` within a record of `samples`, with one to spare either side;
// none, from the record's end, for a span past it.
SampleRange SamplesOf(const TimeSpan& span, double rate, std::size_t samples);

// Throws InputError for a start outside the record.
ReportWindow ChooseWindow(const Recording& rec, double startSeconds);

// The twelve standard leads of the window's recorded part, for the measurements.
std::array<std::span<const std::int16_t>, kStandardLeads> WindowLeads(const Recording& rec,
                                                                      const ReportWindow& window);

}  // namespace qelecg
