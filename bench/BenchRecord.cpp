/*
 * Prepares ECG recordings for the benches and prints reports from them. A recording, synthetic or
 * read from a WFDB header, is measured once over its chosen window; the resulting
 * MeasuredRecording then feeds MakeHostReport, whose HostReport can be given to PrintReport.
 * PrintReport returns the bytes of the output files, so nothing on disk outlives the call.
 */
#include "BenchRecord.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "formats/Synthetic.h"
#include "formats/WfdbRecording.h"
#include "job/TQelPrtDllClass.h"
#include "report/DemoPatient.h"

namespace qelbench {
namespace {

MeasuredRecording Measured(std::string name, qelecg::Recording rec) {
    // The recording is moved in first, so the window and the measurements must be taken from
    // r.recording; rec is moved-from after this line.
    MeasuredRecording r{std::move(name), std::move(rec), {}, {}};
    r.window = qelecg::ChooseWindow(r.recording, 0.0);
    r.measurements =
        qelecg::Measure(qelecg::WindowLeads(r.recording, r.window), r.recording.sampleRate);
    return r;
}

// A new folder in `parent`, removed with its files when it goes.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::filesystem::path& parent) {
        std::string pattern = (parent / "report-XXXXXX").string();
        // mkdtemp replaces the six X's in place, so pattern holds the real folder name only after
        // this call; it fails when the parent does not exist.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a folder in " + parent.string());
        path_ = pattern;
    }
    ~ScratchFolder() {
        // With an error code remove_all reports a failed removal without throwing a filesystem
        // error out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time, perhaps while the other still uses it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace

MeasuredRecording SyntheticRecording(int rate) {
    return Measured("demo" + std::to_string(rate), qelecg::MakeSyntheticRecording(rate));
}

MeasuredRecording WfdbRecording(const std::string& headerPath) {
    qelecg::Recording rec = qelecg::ReadWfdbRecording(headerPath);
    // Copied before rec is moved from in the next line.
    std::string name = rec.name;
    return Measured(std::move(name), std::move(rec));
}

std::unique_ptr<qelecg::HostReport> MakeHostReport(const MeasuredRecording& r,
                                                   const std::string& pages, int printModel,
                                                   int outputMode) {
    qelecg::PatientTexts patient = qelecg::DemoPatient();
    patient.fields["EXAM_TIME"] = "2026-12-22 09:30:00";
    patient.fields["PRINT_TIME"] = "2026-12-22 09:45";
    patient.fields["CONFIRM_TIME"] = "2026-12-22 10:00";
    qelecg::ReportOptions options;
    options.formats = pages;
    options.printModel = printModel;
    options.outputMode = outputMode;
    return std::make_unique<qelecg::HostReport>(r.recording, r.window, r.measurements, patient,
                                                options);
}

std::vector<std::string> PrintReport(const qelecg::HostReport& host, int printModel,
                                     const std::filesystem::path& folder) {
    const ScratchFolder out(folder);
    // The environment belongs to the whole process and the value stays set after the return, so
    // calls must not overlap.
    setenv("QELPRT_OUTPUT", (out.path() / "r-{unique}.{ext}").c_str(), 1);
    // A copy, so the const host keeps its own print and output modes and can be printed again with
    // another model.
    TestInfo info = host.info;
    info.PRINT_MODEL = printModel;
    info.OUTPUT_MODE = 0;
    qelprt::RunPrintTask(&host.ecg, info);
    // Directory iteration has no set order, hence the paths are gathered and sorted before
    // reading.
    std::vector<std::filesystem::path> paths;
    for (const auto& entry : std::filesystem::directory_iterator(out.path()))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());  // page files sort in page order
    std::vector<std::string> files;
    for (const std::filesystem::path& path : paths) {
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

}  // namespace qelbench
