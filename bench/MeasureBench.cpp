// What measuring one printed window costs: the recording read and resampled once, outside the
// clock; Measure alone on each iteration. qelprt-bench-measure [benchmark flags]
#include <benchmark/benchmark.h>

#include <string>

#include "core/ReportWindow.h"
#include "formats/Readers.h"
#include "formats/Synthetic.h"
#include "measure/MeasureWindow.h"
#include "signal/Resample.h"

namespace {

using namespace qelecg;

// The window is chosen once before the loop, so the clock covers MeasureWindow alone.
// DoNotOptimize makes the result count as used, without which the compiler could drop the call.
void MeasureRecording(benchmark::State& state, const Recording& rec) {
    const ReportWindow window = ChooseWindow(rec, 0);
    for (auto _ : state) {
        Measurements m = MeasureWindow(rec, window, rec.sampleRate);
        benchmark::DoNotOptimize(m);
    }
}

// The recording moves into shared ownership because the benchmark runs long after this function
// has returned. The lambda keeps it alive until then.
void Register(const std::string& name, Recording rec) {
    auto shared = std::make_shared<Recording>(std::move(rec));
    benchmark::RegisterBenchmark(("Measure/" + name).c_str(),
                                 [shared](benchmark::State& s) { MeasureRecording(s, *shared); })
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
    Register("demo500", MakeSyntheticRecording(500));
    // These records are brought to 500 Hz, the rate of demo500, so that the times can be compared
    // between recordings.
    for (const char* name : {"HR06002", "A0001", "s0010_re"})
        Register(name, Resampled(formats::ReadRecording(std::string(QEL_ECG_DIR) + "/" + name),
                                 500));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
