// The recordings the benchmarks print and the host records that carry them to the library.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "qelprt/host/ECGClass.h"
#include "qelprt/host/Sys_GlobalStruct.h"

namespace qelbench {

struct Recording {
    std::string name;
    int sampleRate = 500;
    int unitsPerMv = 1000;
    std::vector<std::vector<std::int16_t>> leads;     // 12 leads, I..V6
    std::vector<std::vector<std::int16_t>> averages;  // one beat per lead
    int pOn = 0, pOff = 0, qrsOn = 0, qrsOff = 0, tOff = 0;
};

// The demo's synthetic rhythm (tools/demo/SyntheticEcg.cpp) computed afresh at `rate`, so that
// every rate samples the same waves.
Recording SyntheticRecording(int rate, double seconds = 10.0);

// A WFDB record of 12 leads in format 16 with a 24-byte offset (the .mat files of
// /work/shared/data/ecg). The average beats are the first beat-long stretch of each lead: the
// page costs the same however they were found. Throws std::runtime_error when it cannot read it.
Recording ReadWfdbRecording(const std::string& headerPath);

// The host records of one report of `recording`: the demo's patient, measurements and table.
class HostReport {
public:
    HostReport(const Recording& recording, const std::string& pages, int printModel,
               int outputMode);
    ~HostReport();
    HostReport(const HostReport&) = delete;
    HostReport& operator=(const HostReport&) = delete;

    TEcgRecord ecg{};
    TestInfo info{};

private:
    QelString Text(const char* utf8);

    std::vector<QelString> texts_;
    std::vector<TLeadBuffer> leads_;
    TLeadBuffer* beats_ = nullptr;
    TStrings* columns_ = nullptr;
    TObjectList* rows_ = nullptr;
    std::vector<TStrings*> rowLists_;
    TObjectList* tables_ = nullptr;
    std::unique_ptr<TMeasureTable> table_;
};

// Prints the report of host with printModel into folder (settings from the environment, which
// the caller has set up) and returns the files' bytes in page order; the files are removed.
std::vector<std::string> PrintReport(const HostReport& host, int printModel,
                                     const std::filesystem::path& folder);

}  // namespace qelbench
