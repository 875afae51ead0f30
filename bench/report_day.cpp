// A simulated day of the default scenario at 1 s steps (network generated, tracking on,
// map closed) with the runner's recorder writing every output: the visibility analysis
// off (analysis:0) and on (1), and the free flight worked out in each step (ahead:0) or
// ahead on its own thread (1, as runs do). The report's pictures and page are drawn in
// every case.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "default_setup.h"
#include "apps/orvenet-sim/recorder.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace {

void BM_DayWithRecorder(benchmark::State& state) {
    const bool analyse = state.range(0) != 0, ahead = state.range(1) != 0;
    const auto out = std::filesystem::temp_directory_path() / ("orv-bench-report-" + std::to_string(::getpid()));
    for (auto _ : state) {
        sim::Simulator s(ORV_DATA_DIR);
        s.fly_ahead(ahead);
        set_up_default(s);
        runner::Recorder recorder(s, out, 0);
        recorder.analyse_visibility(analyse);
        for (int i = 0; i < 86400; ++i) {
            s.step(1.0);
            recorder.sample();
        }
        std::ostringstream summary;
        recorder.finish(summary);
    }
    std::filesystem::remove_all(out);
}
BENCHMARK(BM_DayWithRecorder)
    ->ArgNames({"analysis", "ahead"})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
