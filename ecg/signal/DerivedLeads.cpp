#include "signal/DerivedLeads.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/Microvolts.h"

namespace qelecg::signal {
namespace {

// a * x + b * y per sample, over the shorter of the two.
std::vector<std::int16_t> Combine(std::span<const std::int16_t> x, double a,
                                  std::span<const std::int16_t> y, double b, std::size_t& clipped) {
    std::vector<std::int16_t> out(std::min(x.size(), y.size()));
    // The sum is formed in double, so 30000 - (-10000) = 40000 reaches ClippedMicrovolts whole
    // instead of wrapping in 16 bits.
    for (std::size_t n = 0; n < out.size(); ++n)
        out[n] = ClippedMicrovolts(a * x[n] + b * y[n], clipped);
    return out;
}

// For callers that have no use for the clip count.
std::vector<std::int16_t> Combine(std::span<const std::int16_t> x, double a,
                                  std::span<const std::int16_t> y, double b) {
    std::size_t clipped = 0;
    return Combine(x, a, y, b, clipped);
}

}  // namespace

std::vector<std::int16_t> LeadIII(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii) {
    return Combine(ii, 1, i, -1);
}
// aVR = -(I + II) / 2, here -700.
std::vector<std::int16_t> LeadAvr(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii) {
    return Combine(i, -0.5, ii, -0.5);
}
// aVL = I - II / 2, here -100.
std::vector<std::int16_t> LeadAvl(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii) {
    return Combine(i, 1, ii, -0.5);
}
// aVF = II - I / 2, here 800; the three augmented leads add up to zero, a quick check on the
// signs.
std::vector<std::int16_t> LeadAvf(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii) {
    return Combine(ii, 1, i, -0.5);
}
// The relation for III solved for I: 1000 - 600 = 400.
std::vector<std::int16_t> LeadIFromIiAndIii(std::span<const std::int16_t> ii,
                                            std::span<const std::int16_t> iii) {
    return Combine(ii, 1, iii, -1);
}
std::vector<std::int16_t> LeadIiFromIAndIii(std::span<const std::int16_t> i,
                                            std::span<const std::int16_t> iii) {
    return Combine(i, 1, iii, 1);
}

void CompleteLeads(Recording& rec) {
    auto& L = rec.leads;
    // Collected before anything is derived, so the warning names recorded leads as the source and
    // not ones computed here.
    std::vector<int> recordedLimb;
    for (int lead : {I, II, III})
        if (!L[lead].empty()) recordedLimb.push_back(lead);
    std::vector<int> derived;
    // At most one of this step and the next runs, as each needs the other's lead to be present.
    // With only one of I, II and III recorded, nothing can be derived.
    if (L[I].empty() && !L[II].empty() && !L[III].empty()) {
        L[I] = LeadIFromIiAndIii(L[II], L[III]);
        derived.push_back(I);
    }
    if (L[II].empty() && !L[I].empty() && !L[III].empty()) {
        L[II] = LeadIiFromIAndIii(L[I], L[III]);
        derived.push_back(II);
    }
    if (!L[I].empty() && !L[II].empty()) {
        using Derivation = std::vector<std::int16_t> (*)(std::span<const std::int16_t>,
                                                         std::span<const std::int16_t>);
        const std::pair<int, Derivation> limb[] = {
            {III, LeadIII}, {aVR, LeadAvr}, {aVL, LeadAvl}, {aVF, LeadAvf}};
        for (const auto& [lead, derive] : limb)
            if (L[lead].empty()) {
                L[lead] = derive(L[I], L[II]);
                derived.push_back(lead);
            }
    }
    if (!derived.empty())
        rec.warnings.push_back(rec.source + ": lead" + (derived.size() > 1 ? "s " : " ") +
                               LeadList(derived) + (derived.size() > 1 ? " are" : " is") +
                               " derived from " + LeadList(recordedLimb));
    // Counted after the derivations, so it lists only leads that could not be filled in, such as
    // missing chest leads.
    std::vector<int> absent;
    for (int k = 0; k < kStandardLeads; ++k)
        if (L[k].empty()) absent.push_back(k);
    if (!absent.empty())
        rec.warnings.push_back(rec.source + ": the recording lacks lead" +
                               (absent.size() > 1 ? "s " : " ") + LeadList(absent) +
                               ", printed as absent (no trace)");
}

}  // namespace qelecg::signal
