// The recordings the benchmarks print, and the host records that carry them to the library:
// the host library's (ecg/), so that a benchmark prints what qelprint prints.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/Recording.h"
#include "measure/Measure.h"
#include "report/HostReport.h"

namespace qelbench {

// A recording with what qelprint computes for its report, made once, outside any clock.
struct MeasuredRecording {
    std::string name;  // the benchmarks' label: demo500, HR06002
    qelecg::Recording recording;
    qelecg::ReportWindow window;
    qelecg::Measurements measurements;
};

// The demo's synthetic recording (qelecg::MakeSyntheticRecording) at `rate`.
MeasuredRecording SyntheticRecording(int rate);

// A WFDB record read by qelprint. Throws std::runtime_error when it cannot be read.
MeasuredRecording WfdbRecording(const std::string& headerPath);

// The host records of a report of `pages`, as qelprint demo builds them: the demo patient, but
// with fixed times, so that every report draws the same.
std::unique_ptr<qelecg::HostReport> MakeHostReport(const MeasuredRecording& r,
                                                   const std::string& pages, int printModel,
                                                   int outputMode);

// Prints the report of host with printModel into folder (settings from the environment, which
// the caller has set up) and returns the files' bytes in page order; the files are removed.
std::vector<std::string> PrintReport(const qelecg::HostReport& host, int printModel,
                                     const std::filesystem::path& folder);

}  // namespace qelbench
