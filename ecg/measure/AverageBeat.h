// The average beats: the dominant beats, aligned on their complexes, levelled on the PR segment
// and their median taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measure/Signals.h"

namespace qelecg::measure {

// Per beat and lead, the level taken off the beat's samples before the median, µV.
using BeatOffsets = std::vector<std::array<double, kStandardLeads>>;

// Shifts each beat by up to 20 ms to match the median complex best, on the band-passed slopes.
void AlignBeats(const std::array<Signal, kIndependent.size()>& slopes,
                std::vector<std::size_t>& beats, std::size_t n, int rate);

// The peaks whose beat, from `before` samples before them over `length` samples, lies within the
// `n` samples of the signal.
std::vector<std::size_t> WholeBeats(const std::vector<std::size_t>& peaks, int before, int length,
                                    std::size_t n);

// Beats of the dominant form: those like the beat most like all others.
std::vector<std::size_t> DominantBeats(const std::array<Signal, kStandardLeads>& x,
                                       const std::vector<std::size_t>& beats, int rate);

// Per lead and sample, the median of the beats from `before` samples before their peaks over
// `length` samples, each beat's offset taken off.
Template MedianBeat(const std::array<Signal, kStandardLeads>& x,
                    const std::vector<std::size_t>& beats, int before, int length,
                    const BeatOffsets& offsets);

// Each beat's mean level on the PR segment, from 20 ms to 4 ms before `onset` (the QRS onset
// within a beat that begins `before` samples before its peak).
BeatOffsets LevelOffsets(const std::array<Signal, kStandardLeads>& x,
                         const std::vector<std::size_t>& beats, int before, int onset, int rate);

// The template as the average beats are kept: whole µV within the range of 16 bits.
std::array<std::vector<std::int16_t>, kStandardLeads> RoundedBeats(const Template& t);

}  // namespace qelecg::measure
