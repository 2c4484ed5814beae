// Costs of one landscape A4 page as a report draws it: title, grid, twelve traces of 3,800
// points, footer; composed and finished in memory ("compose"), then also written to a file
// under $TMPDIR ("print"). Run by hand: ./documentmodel_bench; not a test.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "printmodel/CairoDocumentModel.h"

namespace qelprt {
namespace {

constexpr int kLeads = 12;
constexpr int kPoints = 3800;

void DrawPage(TPrintModel& m) {
    m.SetLandscape(true);
    m.BeginDoc();
    m.SetFontName("\xBA\xDA\xCC\xE5");  // 黑体
    m.SetFontSize(14);
    m.SetAlignment(2);
    m.TextOutMm("\xD0\xC4\xB5\xE7\xCD\xBC\xB1\xA8\xB8\xE6", 0, m.GetY());  // 心电图报告
    m.SetAlignment(0);
    m.DrawGrid(20, 25, 270, 157);
    TCanvas& canvas = m.GetCanvas();
    canvas.SetPenWidth(2);
    const int left = m.MmToPixelsX(0, 20);
    const double step = (m.MmToPixelsX(0, 270) - left) / static_cast<double>(kPoints);
    for (int lead = 0; lead < kLeads; ++lead) {
        const int base = m.MmToPixelsY(0, 30 + lead * 10.5);
        canvas.MoveTo(left, base);
        for (int i = 0; i < kPoints; ++i) {
            // A beat-like wave: a sharp spike once a second on a slow swing.
            const double t = i / 500.0;
            const double spike = std::exp(-std::pow((std::fmod(t, 0.8) - 0.4) * 60, 2));
            canvas.LineTo(left + static_cast<int>(i * step),
                          base - static_cast<int>(110 * spike + 12 * std::sin(t * 7)));
        }
    }
    m.PrintFooter("\xB4\xF2\xD3\xA1\xCA\xB1\xBC\xE4 2026-12-22 08:30");  // 打印时间
    m.EndDoc();
}

PrintSettings BenchSettings() {
    PrintSettings settings;
    settings.Output =
        (std::filesystem::temp_directory_path() / "qelprt-document-bench-{unique}.{ext}").string();
    settings.Resolution = 300;
    return settings;
}

void Compose(benchmark::State& state, DocumentFormat format) {
    for (auto _ : state) {
        CairoDocumentModel model(format, BenchSettings());
        DrawPage(model);
    }
}

void ComposeAndPrint(benchmark::State& state, DocumentFormat format) {
    std::size_t bytes = 0;
    for (auto _ : state) {
        CairoDocumentModel model(format, BenchSettings());
        DrawPage(model);
        model.Print();
        state.PauseTiming();
        for (const std::string& path : model.OutputPaths()) {
            bytes = std::filesystem::file_size(path);
            std::filesystem::remove(path);
        }
        state.ResumeTiming();
    }
    state.counters["file_kB"] = static_cast<double>(bytes) / 1024;
}

BENCHMARK_CAPTURE(Compose, pdf, DocumentFormat::Pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, png_300dpi, DocumentFormat::Png)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Compose, svg, DocumentFormat::Svg)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeAndPrint, pdf, DocumentFormat::Pdf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ComposeAndPrint, png_300dpi, DocumentFormat::Png)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelprt

BENCHMARK_MAIN();
