// A synthetic 12-lead recording: a regular sinus rhythm built from Gaussian waves, so the demo
// needs no data files.
#pragma once

#include <cstdint>
#include <vector>

namespace qeldemo {

struct SyntheticEcg {
    int sampleRate = 500;
    int unitsPerMv = 1000;
    std::vector<std::vector<std::int16_t>> leads;            // 12 leads, I..V6
    std::vector<std::vector<std::int16_t>> averages;         // one beat per lead
    int pOn = 0, pOff = 0, qrsOn = 0, qrsOff = 0, tOff = 0;  // marks in the average beats
};

// `seconds` of signal at 72 beats per minute.
SyntheticEcg MakeSyntheticEcg(double seconds);

}  // namespace qeldemo
