// Pacemaker spikes: found in the leads and taken out of the copy that is measured, so that they
// are not counted as beats nor drawn into the average beat.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "measure/Signals.h"

namespace qelecg::measure {

// The samples of the spikes: a deflection at most a few ms wide that stands out by more than a
// QRS ever does over so short a time, in two leads or more at once (one lead's artefact is no
// pacemaker).
std::vector<std::size_t> FindPacingSpikes(const std::array<Signal, kStandardLeads>& x, int rate);

// Each spike replaced, in every lead, by the line joining the samples either side of it.
void RemoveSpikes(std::array<Signal, kStandardLeads>& x, const std::vector<std::size_t>& spikes,
                  int rate);

}  // namespace qelecg::measure
