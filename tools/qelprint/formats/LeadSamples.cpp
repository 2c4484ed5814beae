/*
 * Turns a lead's digital samples into rounded 16-bit microvolts and words the warnings about them.
 * StoreLead scales and stores one lead, counting clipped samples through ClippedMicrovolts, and
 * reports by its result whether the lead held data. The caller gathers the refused leads and
 * passes them to WarnZeroLeads once, which names them through LeadList.
 */
#include "LeadSamples.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qelprint::formats {

std::int16_t ClippedMicrovolts(double microvolts, std::size_t& clipped) {
    // Rounding comes before the range tests: 32767.4 becomes 32767 and is not counted, 32767.5
    // becomes 32768 and is clipped.
    const double r = std::round(microvolts);
    // NaN would fail both comparisons and reach the cast, which is undefined for it.
    if (std::isnan(r)) return 0;
    if (r > std::numeric_limits<std::int16_t>::max()) {
        ++clipped;
        return std::numeric_limits<std::int16_t>::max();
    }
    if (r < std::numeric_limits<std::int16_t>::min()) {
        ++clipped;
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(r);
}

bool StoreLead(Recording& rec, int lead, std::span<const std::int32_t> digital,
               double microvoltsPerUnit, double baseline, const std::string& where) {
    // Tests the stored values before the baseline is taken off. An empty span counts as all zeros
    // too.
    if (std::all_of(digital.begin(), digital.end(), [](std::int32_t v) { return v == 0; }))
        return false;
    std::vector<std::int16_t>& out = rec.leads[lead];
    out.resize(digital.size());
    std::size_t clipped = 0;
    // With a baseline of 20 and 2.5 µV per unit, a stored 120 becomes 250 µV.
    for (std::size_t i = 0; i < digital.size(); ++i)
        out[i] = ClippedMicrovolts((digital[i] - baseline) * microvoltsPerUnit, clipped);
    if (clipped > 0)
        rec.warnings.push_back(where + ": lead " + std::string(kLeadNames[lead]) + ": " +
                               std::to_string(clipped) +
                               " samples beyond +-32.767 mV were clipped");
    return true;
}

void WarnZeroLeads(Recording& rec, const std::string& where, std::span<const int> leads) {
    if (leads.empty()) return;
    rec.warnings.push_back(
        where + ": lead" + (leads.size() > 1 ? "s " : " ") + LeadList(leads) +
        (leads.size() > 1 ? " hold only zeros and are" : " holds only zeros and is") +
        " taken as not recorded");
}

std::string LeadList(std::span<const int> leads) {
    std::string text;
    for (std::size_t i = 0; i < leads.size(); ++i) {
        // The last name is joined by " and " without a comma; a single name gets no separator.
        if (i > 0) text += i + 1 == leads.size() ? " and " : ", ";
        text += kLeadNames[leads[i]];
    }
    return text;
}

}  // namespace qelprint::formats
