#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "draw/LeadNames.h"
#include "job/TQelPrtDllClass.h"
#include "qelprt/error.hpp"
#include "text/Rounding.h"

namespace qelprt {
namespace {

constexpr std::int32_t kStandardLeads = 12;
// The most samples a Length (Int32 bytes) can state: the end of a buffer whose Length is 0.
constexpr std::int32_t kMostSamples = 0x7FFFFFFF / 2;

// The host's value exactly, as the shortest text that reads back as the same Single.
std::string SingleText(float value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::string("?");
}

[[noreturn]] void RefuseStartTime(float startTime, const std::string& why) {
    throw QelError(QELPRT_E_DATA, "StartTime " + SingleText(startTime) + " s " + why);
}

}  // namespace

const TLeadBuffer* TQelPrtDllClass::LeadEntry(std::int32_t lead) const {
    if (!IsLeadIndex(lead) || Ecg->Leads == nullptr) return nullptr;
    if (LeadCount != kLeadCountUnknown && lead >= LeadCount) return nullptr;
    return &Ecg->Leads[lead];
}

bool TQelPrtDllClass::HoldsLead(std::int32_t lead) const {
    const TLeadBuffer* entry = LeadEntry(lead);
    return entry != nullptr && entry->Samples != nullptr && entry->Length >= 0;
}

// Every page that draws samples draws the twelve standard leads from StartTime on, so the
// standard leads alone decide whether it lies in the data; a buffer without a Length may run
// as far as any Length could state.
void TQelPrtDllClass::CheckStartTime() const {
    const float startTime = Ecg->StartTime;
    if (!std::isfinite(startTime)) RefuseStartTime(startTime, "is not a time");
    if (startTime < 0) RefuseStartTime(startTime, "lies before the lead buffers' first sample");
    const std::int32_t rate = Ecg->SampleRate;
    if (rate <= 0) return;  // no strip takes a sample
    std::int32_t end = 0;
    bool anyBuffer = false;
    for (std::int32_t lead = 0; lead < kStandardLeads; ++lead) {
        const TLeadBuffer* entry = LeadEntry(lead);
        if (entry == nullptr || entry->Samples == nullptr) continue;
        anyBuffer = true;
        end = std::max(end, entry->Length == 0 ? kMostSamples : entry->Length / 2);
    }
    if (!anyBuffer) end = kMostSamples;
    const std::int32_t first = Nearest(static_cast<double>(startTime) * rate);
    if (first >= end)
        RefuseStartTime(startTime, "lies past the last sample of every lead buffer (sample " +
                                       std::to_string(first) + " of " + std::to_string(end) +
                                       " at " + std::to_string(rate) + " samples a second)");
}

}  // namespace qelprt
