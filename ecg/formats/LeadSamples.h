// Digital samples of a file into the recording's µV leads, as every reader stores them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "core/Microvolts.h"
#include "core/Recording.h"

namespace qelecg::formats {

// rec.leads[lead] = (digital - baseline) * microvoltsPerUnit; `where` names the lead in the
// warning about clipped samples. A lead stored as nothing but zeros was never recorded (carts
// store their missing chest leads so; a connected electrode always shows noise): it is left
// empty, and false returned.
bool StoreLead(Recording& rec, int lead, std::span<const std::int32_t> digital,
               double microvoltsPerUnit, double baseline, const std::string& where);

// rec.leads[lead] as StoreLead makes it, zeros or not.
void StoreLeadSamples(Recording& rec, int lead, std::span<const std::int32_t> digital,
                      double microvoltsPerUnit, double baseline, const std::string& where);

// The warning about the leads StoreLead left empty, when there are any.
void WarnZeroLeads(Recording& rec, const std::string& where, std::span<const int> leads);

}  // namespace qelecg::formats
