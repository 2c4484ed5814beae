/*
 * Turns times in seconds into sample positions, for loading and for printing. SamplesOf gives the
 * range to load; ChooseWindow then sets the printed window and checks that the loaded samples
 * cover it. WindowLeads relies on that check when it cuts the leads.
 */
#include "core/ReportWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "core/Errors.h"

namespace qelecg {
namespace {

std::string Seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g s", s);
    return text;
}

}  // namespace

std::size_t PrintedSamples(int rate) {
    return static_cast<std::size_t>(std::lround(kReportSeconds * rate));
}

SampleRange SamplesOf(const TimeSpan& span, double rate, std::size_t samples) {
    // Clamped to the record; a NaN gives 0.
    const auto sample = [samples](double v) {
        // The limit is applied as a double before the cast, so the infinite default length becomes
        // the record's end.
        return v > 0 ? static_cast<std::size_t>(std::min(v, static_cast<double>(samples))) : 0;
    };
    // Ten seconds from 10 s at 500 Hz load samples 4999 up to 10001, 5002 in all. ChooseWindow
    // rounds its start, and the spare sample covers that.
    const std::size_t first = sample(std::floor(span.start * rate) - 1);
    const std::size_t end = sample(std::ceil((span.start + span.seconds) * rate) + 1);
    return {first, end > first ? end - first : 0};
}

ReportWindow ChooseWindow(const Recording& rec, double startSeconds) {
    if (!std::isfinite(startSeconds) || startSeconds < 0)
        throw InputError("--start " + Seconds(startSeconds) + ": the start must be 0 or more");
    const double first = std::round(startSeconds * rec.sampleRate);
    // Compared as doubles, so a huge start is refused before the cast to size_t.
    if (first >= static_cast<double>(rec.sampleCount))
        throw InputError("--start " + Seconds(startSeconds) + ": " + rec.source + " is only " +
                         Seconds(rec.Seconds()) + " long");
    ReportWindow w;
    w.first = static_cast<std::size_t>(first);
    const std::size_t printed = PrintedSamples(rec.sampleRate);
    // At 500 Hz a start of 55 s in a 60 s record gives first 27500 and recorded 2500 of the 5000
    // printed; length is 5052.
    w.recorded = std::min(printed, rec.sampleCount - w.first);
    // Both positions count from the record's start, while the leads begin at firstLoaded.
    if (w.first < rec.firstLoaded || w.first + w.recorded > rec.firstLoaded + rec.LoadedSamples())
        throw std::logic_error("the samples loaded of " + rec.source +
                               " do not cover the printed window");
    // A margin, for the rounding of strip starts and lengths to whole samples.
    w.length = printed + static_cast<std::size_t>(rec.sampleRate / 10 + 2);
    return w;
}

// The spans point into rec.leads, so `rec` must outlive them and its leads must not be resized.
std::array<std::span<const std::int16_t>, kStandardLeads> WindowLeads(const Recording& rec,
                                                                      const ReportWindow& window) {
    std::array<std::span<const std::int16_t>, kStandardLeads> leads;
    for (int k = 0; k < kStandardLeads; ++k)
        if (!rec.leads[k].empty())  // a lead not recorded stays empty
            leads[k] = std::span<const std::int16_t>(rec.leads[k])
                           .subspan(window.first - rec.firstLoaded, window.recorded);
    return leads;
}

}  // namespace qelecg
