// Predicting a day (and a year) of windows for the whole default network (27 vessels) from the state
// after the default scenario's set-up (network generated, tracking on), at 1 s steps: the
// host's integrator and ephemeris ahead, and the visibility analysis of every step.
//
//   build/release/bench/bench_prediction
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "default_setup.h"
#include "analysis/prediction.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace {

// The prediction of state.range(0) days.
void BM_Predict(benchmark::State& state) {
    sim::Simulator s(ORV_DATA_DIR);
    set_up_default(s);
    analysis::NetworkWatch watch(s);
    const analysis::PredictionPremise premise = analysis::premise_of(s, watch.analysis(), 1.0);
    std::size_t windows = 0;
    for (auto _ : state) {
        const analysis::Prediction p = analysis::predict(premise, 86400.0 * double(state.range(0)));
        windows = p.windows.size();
        benchmark::DoNotOptimize(windows);
    }
    state.counters["windows"] = double(windows);
    state.counters["targets"] = double(premise.targets.size());
}
// A day (the default), and a year (--predict 8760).
BENCHMARK(BM_Predict)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predict)->Arg(365)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
