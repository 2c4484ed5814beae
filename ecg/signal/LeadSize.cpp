/*
 * Cuts each standard lead's part of the window into stretches and runs their peak-to-peaks through
 * Median, then runs the leads' results through it again.
 */
#include "signal/LeadSize.h"

#include <algorithm>
#include <span>
#include <vector>

namespace qelecg {
namespace {

// Needs at least one value; an even count averages the middle two, so 1, 2, 4, 9 gives 3.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t half = v.size() / 2;
    return v.size() % 2 != 0 ? v[half] : (v[half - 1] + v[half]) / 2;
}

}  // namespace

std::optional<double> TypicalLeadMv(const Recording& rec, const ReportWindow& window) {
    if (window.recorded == 0 || rec.sampleRate <= 0) return std::nullopt;
    const std::size_t second = std::min<std::size_t>(rec.sampleRate, window.recorded);
    std::vector<double> leads;
    for (int k = 0; k < kStandardLeads; ++k) {
        if (rec.leads[k].empty()) continue;
        // window.first counts from the record's start, but a lead's samples begin at firstLoaded.
        const auto samples = std::span<const std::int16_t>(rec.leads[k])
                                 .subspan(window.first - rec.firstLoaded, window.recorded);
        std::vector<double> stretches;
        // A trailing part is left out: 1200 samples at 500 Hz give two stretches.
        for (std::size_t at = 0; at + second <= samples.size(); at += second) {
            const auto [low, high] =
                std::minmax_element(samples.begin() + at, samples.begin() + at + second);
            stretches.push_back(double(*high - *low) / kUnitsPerMv);
        }
        leads.push_back(Median(std::move(stretches)));
    }
    if (leads.empty()) return std::nullopt;
    return Median(std::move(leads));
}

}  // namespace qelecg
