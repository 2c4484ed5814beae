// Costs of the fonts, of a canvas and of drawing on it. The first lines printed are one-time
// costs of the process (fontconfig and Pango start-up), then the repeated measurements.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "CairoTestPage.h"
#include "canvas/CairoCanvas.h"
#include "canvas/FontLibrary.h"

namespace qelprt::test {
namespace {

// Benchmarks the font library, font maps and canvases from construction through text measurement
// to drawing. Each function makes the objects it doesn't mean to measure before its loop, so
// set-up stays out of the timing. DoNotOptimize keeps results that nothing else uses from being
// optimised away. main times the first use of the shared library and of a canvas by hand, and must
// do so before the registered benchmarks run, because those use the same process-wide state and
// would leave it warm.
void FontLibraryMade(benchmark::State& state) {
    for (auto _ : state) {
        FontLibrary library;
        benchmark::DoNotOptimize(library.Config());
    }
}
BENCHMARK(FontLibraryMade)->Unit(benchmark::kMillisecond);

void FontMapAndContext(benchmark::State& state) {
    const auto library = FontLibrary::Shared();
    for (auto _ : state) {
        cairo::FontMapHandle map = library->NewFontMap();
        // Both handles are destroyed within each iteration, the context before the map it came
        // from, so the time includes releasing them.
        cairo::PangoContextHandle context(pango_font_map_create_context(map.get()));
        benchmark::DoNotOptimize(context.get());
    }
}
BENCHMARK(FontMapAndContext)->Unit(benchmark::kMicrosecond);

void CanvasMade(benchmark::State& state) {
    ImagePage page(100, 100);
    const auto library = FontLibrary::Shared();
    for (auto _ : state) {
        // The library is passed in from outside the loop, which leaves only the canvas itself to
        // be timed.
        CairoCanvas canvas(page.cr(), kDpi, library);
        benchmark::DoNotOptimize(&canvas);
    }
}
BENCHMARK(CanvasMade)->Unit(benchmark::kMicrosecond);

// A new canvas up to its first measured text in each of the two report fonts: the font map
// loads the faces then.
void CanvasFirstTexts(benchmark::State& state) {
    ImagePage page(100, 100);
    const auto library = FontLibrary::Shared();
    for (auto _ : state) {
        CairoCanvas canvas(page.cr(), kDpi, library);
        canvas.SetFontName(kHei);
        benchmark::DoNotOptimize(canvas.TextWidth(kReport));
        canvas.SetFontName(kSong);
        benchmark::DoNotOptimize(canvas.TextWidth(kReport));
    }
}
BENCHMARK(CanvasFirstTexts)->Unit(benchmark::kMillisecond);

void TextWidthRepeated(benchmark::State& state) {
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    // Same text and same font each time, the counterpart of the alternating case below.
    for (auto _ : state) benchmark::DoNotOptimize(canvas.TextWidth(kReport));
}
BENCHMARK(TextWidthRepeated);

void TextWidthAlternating(benchmark::State& state) {
    ImagePage page(100, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    bool flip = false;
    for (auto _ : state) {
        // The flag flips before it is tested, so the first call measures kReport and no call
        // repeats the text of the one before it.
        benchmark::DoNotOptimize(canvas.TextWidth((flip = !flip) ? kReport : kSinus));
    }
}
BENCHMARK(TextWidthAlternating)->Unit(benchmark::kMicrosecond);

void TextOutPng(benchmark::State& state) {
    ImagePage page(600, 100);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetFontSize(9);
    for (auto _ : state) canvas.TextOut(10, 10, kReport);
}
BENCHMARK(TextOutPng)->Unit(benchmark::kMicrosecond);

// One ECG lead of 10 s at 380 samples per second across an A4 page at 300 dpi.
void TracePng(benchmark::State& state) {
    // Pen width in pixels, 1 or 3 as registered below.
    const auto width = static_cast<std::int32_t>(state.range(0));
    // 3800 samples at 380 a second make ten beats. Each has its peak at sample 190 of the beat, on
    // a slow wave of 10 pixels either way, so the heights stay between 140 and 260, inside the
    // 300-pixel page.
    std::vector<std::int32_t> ys(3800);
    for (std::size_t i = 0; i < ys.size(); ++i)
        ys[i] = 150 + static_cast<std::int32_t>(std::lround(
                          100 * std::exp(-std::pow((static_cast<double>(i % 380) - 190) / 6, 2)) +
                          10 * std::sin(i / 30.0)));
    ImagePage page(3508, 300);
    CairoCanvas canvas(page.cr(), kDpi);
    canvas.SetPenWidth(width);
    for (auto _ : state) {
        canvas.MoveTo(0, ys[0]);
        for (std::size_t i = 1; i < ys.size(); ++i)
            canvas.LineTo(static_cast<std::int32_t>(i * 3508 / ys.size()), ys[i]);
        // Lines are only gathered by LineTo; without this the loop would time the path and not the
        // stroke, and the path would carry over into the next iteration.
        canvas.Flush();
    }
}
BENCHMARK(TracePng)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Takes a plain function pointer, so the lambdas passed to it can't capture anything.
double MillisecondsOf(void (*work)()) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

}  // namespace
}  // namespace qelprt::test

int main(int argc, char** argv) {
    using namespace qelprt::test;
    // Comes first so that the library takes its own flags out of argv.
    benchmark::Initialize(&argc, argv);
    std::printf("first FontLibrary::Shared():       %.1f ms\n",
                MillisecondsOf([] { qelprt::FontLibrary::Shared(); }));
    std::printf("first canvas and its first texts:  %.1f ms\n", MillisecondsOf([] {
                    // The times for making the page, the canvas and both fonts' first texts are
                    // counted together here.
                    ImagePage page(10, 10);
                    qelprt::CairoCanvas canvas(page.cr(), kDpi);
                    canvas.SetFontName(kHei);
                    canvas.TextWidth(kReport);
                    canvas.SetFontName(kSong);
                    canvas.TextWidth(kReport);
                }));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
