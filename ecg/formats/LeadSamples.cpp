/*
 * Scales digital samples to 16-bit microvolts and collects the warnings that go with it. StoreLead
 * filters out all-zero leads before handing over to StoreLeadSamples, and its callers gather the
 * refused leads for WarnZeroLeads.
 */
#include "formats/LeadSamples.h"

#include <algorithm>

namespace qelecg::formats {

bool StoreLead(Recording& rec, int lead, std::span<const std::int32_t> digital,
               double microvoltsPerUnit, double baseline, const std::string& where) {
    // An empty span passes this test too, so a lead without samples also returns false.
    if (std::all_of(digital.begin(), digital.end(), [](std::int32_t v) { return v == 0; }))
        return false;
    StoreLeadSamples(rec, lead, digital, microvoltsPerUnit, baseline, where);
    return true;
}

void StoreLeadSamples(Recording& rec, int lead, std::span<const std::int32_t> digital,
                      double microvoltsPerUnit, double baseline, const std::string& where) {
    std::vector<std::int16_t>& out = rec.leads[lead];
    out.resize(digital.size());
    std::size_t clipped = 0;
    // The baseline is subtracted before scaling: digital 120, baseline 20 and 5 µV per unit give
    // 500 µV. `clipped` counts across the lead, for one warning at most.
    for (std::size_t i = 0; i < digital.size(); ++i)
        out[i] = ClippedMicrovolts((digital[i] - baseline) * microvoltsPerUnit, clipped);
    if (clipped > 0)
        rec.warnings.push_back(where + ": lead " + std::string(kLeadNames[lead]) + ": " +
                               std::to_string(clipped) +
                               " samples beyond +-32.767 mV were clipped");
}

void WarnZeroLeads(Recording& rec, const std::string& where, std::span<const int> leads) {
    if (leads.empty()) return;
    rec.warnings.push_back(
        where + ": lead" + (leads.size() > 1 ? "s " : " ") + LeadList(leads) +
        (leads.size() > 1 ? " hold only zeros and are" : " holds only zeros and is") +
        " taken as not recorded");
}

}  // namespace qelecg::formats
