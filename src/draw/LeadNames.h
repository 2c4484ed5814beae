// The names of the eighteen lead indices: 0 to 11 the standard leads, 12 to 17 the extra ones.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace qelprt {

inline constexpr std::array<std::string_view, 18> LeadNames = {
    "I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
    "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9",
};

// True for an index that has a name (and so may select a lead buffer or an average beat).
constexpr bool IsLeadIndex(std::int32_t lead) {
    return lead >= 0 && lead < static_cast<std::int32_t>(LeadNames.size());
}

}  // namespace qelprt
