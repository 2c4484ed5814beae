/*
 * Prepares recordings for the benchmarks and runs print tasks to collect the printed bytes. A
 * recording, synthetic or read from WFDB, passes through Measured, which adds the window and the
 * measurements. MakeHostReport joins these with the demo patient's data, and PrintReport hands the
 * result to the library and reads back what it wrote.
 */
#include "BenchRecord.h"

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "Commands.h"
#include "Leads.h"
#include "Output.h"
#include "Synthetic.h"
#include "job/TQelPrtDllClass.h"

namespace qelbench {
namespace {

MeasuredRecording Measured(std::string name, qelprint::Recording rec) {
    MeasuredRecording r{std::move(name), std::move(rec), {}, {}};
    // Works on r.recording because rec has already been moved from; the measurements below need
    // this window first.
    r.window = qelprint::ChooseWindow(r.recording, 0.0);
    r.measurements =
        qelprint::Measure(qelprint::WindowLeads(r.recording, r.window), r.recording.sampleRate);
    return r;
}

}  // namespace

MeasuredRecording SyntheticRecording(int rate) {
    return Measured("demo" + std::to_string(rate), qelprint::MakeSyntheticRecording(rate));
}

MeasuredRecording WfdbRecording(const std::string& headerPath) {
    qelprint::Recording rec = qelprint::ReadWfdbRecording(headerPath);
    // Copied before the call: argument evaluation order is not fixed, so reading rec.name beside
    // std::move(rec) could see an emptied string.
    std::string name = rec.name;
    return Measured(std::move(name), std::move(rec));
}

std::unique_ptr<qelprint::HostReport> MakeHostReport(const MeasuredRecording& r,
                                                     const std::string& pages, int printModel,
                                                     int outputMode) {
    qelprint::PatientTexts patient = qelprint::DemoPatient();
    patient.fields["EXAM_TIME"] = "2026-12-22 09:30:00";
    patient.fields["PRINT_TIME"] = "2026-12-22 09:45";
    patient.fields["CONFIRM_TIME"] = "2026-12-22 10:00";
    qelprint::ReportOptions options;
    options.formats = pages;
    options.printModel = printModel;
    options.outputMode = outputMode;
    return std::make_unique<qelprint::HostReport>(r.recording, r.window, r.measurements, patient,
                                                  options);
}

std::vector<std::string> PrintReport(const qelprint::HostReport& host, int printModel,
                                     const std::filesystem::path& folder) {
    const qelprint::PrivateFolder out(folder, "report-");
    // Must precede RunPrintTask. It changes the whole process's environment and stays set after
    // the return.
    setenv("QELPRT_OUTPUT", (out.path() / "r-{unique}.{ext}").c_str(), 1);
    // A copy, so that host keeps its own print model and output mode.
    TestInfo info = host.info;
    info.PRINT_MODEL = printModel;
    info.OUTPUT_MODE = 0;
    qelprt::RunPrintTask(&host.ecg, info);
    std::vector<std::string> files;
    for (const std::filesystem::path& path : qelprint::FilesIn(out.path())) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace qelbench
