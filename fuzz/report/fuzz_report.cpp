// The whole path of the reference host, in process: WFDB bytes (as for the wfdb target: a
// header, a NUL, the signal file) read as a recording, the printed window measured, the host
// records built and the six-page report composed by the library on the trace model (finished by
// neither printing nor previewing, so nothing is written). A record qelprint accepts is printed:
// the library returns QELPRT_OK.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RecordFolder.h"
#include "core/Errors.h"
#include "formats/Wfdb.h"
#include "formats/WfdbRecording.h"
#include "measure/MeasureWindow.h"
#include "qelprt/qelprt.h"
#include "report/HostReport.h"

namespace {

// No settings file: the library's defaults.
qelprt::fuzz::RecordFolder& Folder() {
    static qelprt::fuzz::RecordFolder folder;
    static const bool once = [] {
        setenv("QELPRT_CONFIG_DIR", (folder.path() / "no-settings").c_str(), 1);
        return true;
    }();
    (void)once;
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelprt::fuzz::Check;
    using namespace qelecg;
    const auto [header, signal] = qelprt::fuzz::SplitRecordInput(data, size);
    const std::string path = Folder().Hold(signal);
    try {
        const Recording rec =
            RecordingFromWfdb(wfdb::ParseHeader(header, path), {0, kReportSeconds});
        const ReportWindow window = ChooseWindow(rec, 0);
        const Measurements m = MeasureWindow(rec, window);
        ReportOptions options;
        options.printModel = 4;  // trace
        options.outputMode = 2;  // neither print nor preview: nothing is written
        HostReport report(rec, window, m, PatientTexts{}, options);
        std::string message;
        std::vector<std::string> written;
        const int code = report.Print({}, message, written);
        if (code != QELPRT_OK) std::fprintf(stderr, "library: %d %s\n", code, message.c_str());
        Check(code == QELPRT_OK, "a record qelprint accepts is printed");
    } catch (const InputError&) {
    }
    return 0;
}
