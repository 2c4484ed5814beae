// The limb leads a recording lacks, derived from the two it has (Einthoven's and Goldberger's
// relations, as electrocardiographs compute them), and the leads that cannot be derived.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/Recording.h"

namespace qelecg::signal {

// III = II - I, aVR = -(I + II)/2, aVL = I - II/2, aVF = II - I/2, in µV, rounded to nearest.
std::vector<std::int16_t> LeadIII(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii);
std::vector<std::int16_t> LeadAvr(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii);
std::vector<std::int16_t> LeadAvl(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii);
std::vector<std::int16_t> LeadAvf(std::span<const std::int16_t> i,
                                  std::span<const std::int16_t> ii);

// I = II - III and II = I + III, for a recording holding III and one of them.
std::vector<std::int16_t> LeadIFromIiAndIii(std::span<const std::int16_t> ii,
                                            std::span<const std::int16_t> iii);
std::vector<std::int16_t> LeadIiFromIAndIii(std::span<const std::int16_t> i,
                                            std::span<const std::int16_t> iii);

// Derives the missing limb leads from the ones present, with a warning naming them, and warns
// about the standard leads that stay absent (printed without a trace).
void CompleteLeads(Recording& rec);

}  // namespace qelecg::signal
