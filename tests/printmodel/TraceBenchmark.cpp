// Times a trace the size of a long report: argv[1] LineTo calls (600000 unless given) on six
// pages, and the trace committed to a file under $TMPDIR.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "printmodel/TraceModel.h"

int main(int argc, char** argv) {
    const long lines = argc > 1 ? std::atol(argv[1]) : 600000;
    qelprt::PrintSettings settings;
    settings.Output =
        (std::filesystem::temp_directory_path() / "qelprt-trace-benchmark-{unique}.{ext}").string();
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    auto drawn = start;
    std::string path;
    {
        qelprt::TraceModel model(settings);
        model.BeginDoc();
        qelprt::TCanvas& canvas = model.GetCanvas();
        for (long i = 0; i < lines; ++i) {
            // With 600000 lines the step is 100001, so a page starts at 100001, 200002 and so on
            // up to 500005: five breaks, six pages.
            if (i > 0 && i % (lines / 6 + 1) == 0) model.NewPage();
            // x runs over 0 to 2479 and y over 40 to 64.4 mm, so the numbers to be written keep
            // changing.
            canvas.LineTo(static_cast<std::int32_t>(i % 2480),
                          model.MmToPixelsY(0, 40.0 + (i % 977) * 0.025));
        }
        model.EndDoc();
        // Taken after EndDoc, so recording ends here; Print and the destruction of the model count
        // as writing.
        drawn = Clock::now();
        model.Print();
        path = model.OutputPath();
    }
    const double drawing = std::chrono::duration<double>(drawn - start).count();
    const double writing = std::chrono::duration<double>(Clock::now() - drawn).count();
    const auto bytes = std::filesystem::file_size(path);
    std::filesystem::remove(path);
    // Each pass makes two recorded calls, LineTo and MmToPixelsY, hence the division by twice the
    // lines.
    std::printf(
        "%ld LineTo + MmToPixelsY: %.3f s recording (%.0f ns a call), %.3f s writing %.1f MB\n",
        lines, drawing, drawing * 1e9 / (2.0 * lines), writing, bytes / 1e6);
    return 0;
}
