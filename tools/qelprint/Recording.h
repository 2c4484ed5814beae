// A 12-lead recording as the report needs it: every lead in µV, one sample rate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "RecordPatient.h"

namespace qelprint {

inline constexpr int kLeadCount = 18;      // lead indices of the report
inline constexpr int kStandardLeads = 12;  // I .. V6
inline constexpr int kUnitsPerMv = 1000;

inline constexpr std::array<std::string_view, kLeadCount> kLeadNames = {
    "I",  "II", "III", "aVR", "aVL", "aVF", "V1", "V2", "V3",
    "V4", "V5", "V6",  "V3R", "V4R", "V5R", "V7", "V8", "V9",
};

enum Lead : int { I = 0, II, III, aVR, aVL, aVF, V1, V2, V3, V4, V5, V6 };

// The lead index of a name, compared without regard to case.
std::optional<int> LeadIndex(std::string_view name);

struct Recording {
    std::string name;
    std::string source;  // the header's path, or "built-in"
    int sampleRate = 0;
    std::size_t sampleCount = 0;
    // Per lead index, the samples in µV (1/kUnitsPerMv mV); empty for a lead not recorded.
    std::array<std::vector<std::int16_t>, kLeadCount> leads;
    // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" when the record tells when the ECG was taken
    std::string examTime;
    RecordPatient patient;
    std::vector<std::string> warnings;

    double Seconds() const { return sampleRate > 0 ? double(sampleCount) / sampleRate : 0.0; }
};

}  // namespace qelprint
