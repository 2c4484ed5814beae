// The wave marks of the average beats: the QRS ends on the spatial velocity and lead by lead, the
// T wave's end lead by lead and the P wave by its slopes before the QRS.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "measure/AverageBeat.h"
#include "measure/Signals.h"

namespace qelecg::measure {

struct Qrs {
    int on = 0, off = 0;
};

// How the marks are found for the band the leads hold. The QRS ends on the spatial velocity:
// where it stays below `low` of its peak, the ends moved `inward`, or below `high` where that
// moves the ends by more than a fifth of the complex. The leads' own QRS ends replace those where
// they lie more than `leadWidens` seconds outside them (0: never): a wave of one or two leads, the
// R' of a bundle branch block or a slurred S, adds little to the velocity; a narrow band spreads
// and rings each lead's ends too much for that. Then the onset and the end move outward, by at
// most `wavesOnset` and `wavesEnd` seconds (0: never), to where the twelve leads' own slopes
// begin and end, taken `wavesInward` seconds inside: a lead's small first or last wave adds
// little to the velocity either.
struct MarkRule {
    double low, high, inward;
    double leadWidens;
    double wavesOnset, wavesEnd, wavesInward;
};

// The rule for leads recorded at `recordedRate` (0: at the rate they are given at): for those at
// kNarrowBandRate or less the one for a band that ends at 50 Hz.
const MarkRule& MarkRuleFor(int recordedRate);

// The QRS onset and end of a template whose R peak is at sample `r`, over all its leads.
std::optional<Qrs> FindQrs(const Template& t, int r, int rate, const MarkRule& rule);

// The T wave's end over all leads: the second latest of the leads' ends, or the tangent method's
// on the spatial magnitude where too few leads have a T wave.
std::optional<int> FindTEnd(const Template& t, const Qrs& q, double rrSeconds, int rate);

// The T wave's end by the tangent method on the spatial magnitude smoothed over 40 ms.
std::optional<int> SpatialTEnd(const Template& t, const Qrs& q, double rrSeconds, int rate);

// The P wave before the QRS, found by its slopes so that a baseline that differs before and
// after it does not matter: the strongest slope activity in the window, from where its slope
// rises a quarter of the way to its steepest to where it falls below that again.
struct PWave {
    int on = 0, off = 0;
    double height = 0;  // µV over the independent leads together
};

// A P wave found: its marks within `beat`, the median of the beats it was searched on, which
// begins `shift` samples before the average beat.
struct PSearch {
    Template beat;
    int shift = 0;
    PWave wave;
};

// The P wave of the average beat `t` of `beats` (each from `before` samples before its peak,
// levelled by `offsets`), before its QRS `qrs`; `tEnd` is the T wave's end where it was found.
// The wave must stand above the beats' scatter around it, and its onset lie within the average
// beat.
std::optional<PSearch> SearchP(const std::array<Signal, kStandardLeads>& x,
                               const std::vector<std::size_t>& beats, const BeatOffsets& offsets,
                               int before, const Template& t, const Qrs& qrs,
                               const std::optional<int>& tEnd, double rrSeconds, int rate);

}  // namespace qelecg::measure
