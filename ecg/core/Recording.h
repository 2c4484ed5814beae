// A 12-lead recording as the report needs it: every lead in µV, one sample rate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/RecordPatient.h"

namespace qelecg {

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

// "I, II and V1" for the lead indices given.
std::string LeadList(std::span<const int> leads);

// The part of a record to load, in seconds from its start. A reader that can reads only its
// samples, with a frame to spare either side for rounding, so memory follows the span and not the
// record.
struct TimeSpan {
    double start = 0;
    double seconds = std::numeric_limits<double>::infinity();
};

struct Recording {
    std::string name;
    std::string source;  // the header's path, or "built-in"
    int sampleRate = 0;
    std::size_t sampleCount = 0;  // in the record
    // A reader may load a part of the record only: the record's sample the leads begin with.
    std::size_t firstLoaded = 0;
    // Per lead index, the samples loaded, in µV (1/kUnitsPerMv mV); empty for a lead not
    // recorded.
    std::array<std::vector<std::int16_t>, kLeadCount> leads;
    // "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" when the record tells when the ECG was taken
    std::string examTime;
    RecordPatient headerPatient;  // what a WFDB header's comments say of the patient
    std::vector<std::string> warnings;
    std::string format;  // "WFDB", "DICOM", "SCP-ECG", "EDF"
    // The patient and examination texts the file holds, by field name (PATIENT_NAME, SEX, ...),
    // in GBK, and the measurements it holds, by measurement key (HeartRate, ...); the patient
    // file and --set win over both.
    std::map<std::string, std::string> patient;
    std::map<std::string, std::string> measures;
    // Of a DICOM file, its study and patient attributes by keyword, as the file holds them, with
    // "SpecificCharacterSet": a report filed back as DICOM goes to the same study.
    std::map<std::string, std::string> dicomStudy;

    double Seconds() const { return sampleRate > 0 ? double(sampleCount) / sampleRate : 0.0; }
    // The samples loaded of each lead that was recorded.
    std::size_t LoadedSamples() const {
        for (const auto& lead : leads)
            if (!lead.empty()) return lead.size();
        return 0;
    }
};

}  // namespace qelecg
