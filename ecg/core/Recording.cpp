/*
 * Maps between lead names and indices through kLeadNames, whose order sets the numbering.
 */
#include "core/Recording.h"

#include "core/Ascii.h"

namespace qelecg {
namespace {

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

}  // namespace

std::optional<int> LeadIndex(std::string_view name) {
    const std::string wanted = AsciiLower(TrimBlanks(name));
    // Covers the extra leads too: "v7" gives 15, which lies beyond kStandardLeads.
    for (int k = 0; k < kLeadCount; ++k)
        if (AsciiLower(kLeadNames[k]) == wanted) return k;
    return std::nullopt;
}

// The indices must be below kLeadCount; they are not checked here. A single lead gets no
// separator.
std::string LeadList(std::span<const int> leads) {
    std::string text;
    for (std::size_t i = 0; i < leads.size(); ++i) {
        if (i > 0) text += i + 1 == leads.size() ? " and " : ", ";
        text += kLeadNames[leads[i]];
    }
    return text;
}

}  // namespace qelecg
