// What the visibility analysis adds to a day's run: a simulated day of the default
// scenario at 1 s steps (network generated, tracking on, map closed) with the runner's
// recorder writing every output, the analysis off (0) and on (1). The report's pictures
// and page are drawn in both.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>
#include <unistd.h>

#include "apps/orvenet-sim/recorder.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace {

void BM_DayWithRecorder(benchmark::State& state) {
    const bool analyse = state.range(0) != 0;
    const auto out = std::filesystem::temp_directory_path() / ("orv-bench-report-" + std::to_string(::getpid()));
    for (auto _ : state) {
        sim::Simulator s(ORV_DATA_DIR);
        s.load_plugin("Kavrin");
        s.load_scenario(std::filesystem::path(ORV_DATA_DIR) / "Scenarios" / "default.scn");
        s.run_command("Orvenet");
        HWND controller = s.windows().find_window("Orvenet Controller");
        s.windows().press(controller, "Generate Network");
        s.windows().press(controller, "Enable Track");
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
BENCHMARK(BM_DayWithRecorder)->ArgName("analysis")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
