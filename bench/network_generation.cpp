// Generate Network followed by Clear Network, as the controller dialog's buttons run
// them: the bundled network (27 vessels of the real vessel classes) and full lists of
// 100 entries each (300 plain vessels).
//
//   bench_network_generation
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "host/host.h"
#include "sim/simulator.h"
#include "sources/plugin/test_hooks.h"

namespace {

// A list file of `count` entries named PREFIX1 .. PREFIXcount.
std::string List(const char* nameKey, const std::string& prefix, int count) {
    // Every list is written with FOCUS = TRUE. Each entry gets a name, longitude and latitude line
    // under its own number.
    std::string text = "N = " + std::to_string(count) + "\nFOCUS = TRUE\n";
    for (int i = 1; i <= count; ++i) {
        const std::string n = std::to_string(i);
        // Longitude i * 3.6 - 180 spreads 100 entries from -176.4 to 180. Latitude (i % 17) * 10 -
        // 80 cycles, so entry 16 gets 80 and entry 17 gets -80.
        text += std::string(nameKey) + " " + n + " = " + prefix + n + "\nLong " + n + " = " + std::to_string(i * 3.6 - 180) +
                "\nLat " + n + " = " + std::to_string((i % 17) * 10 - 80) + "\n";
    }
    return text;
}

std::filesystem::path FullListsRoot() {
    // The process id in the folder name keeps benchmark processes running at the same time from
    // writing into one tree.
    const auto root = std::filesystem::temp_directory_path() / ("orv_bench_network_" + std::to_string(getpid()));
    std::filesystem::create_directories(root / "config/Orvenet");
    // Three lists of 100 entries give the 300 vessels that BM_FullLists expects.
    std::ofstream(root / "config/Orvenet/Zeravivadad.cfg") << List("Base", "Ground ", 100);
    std::ofstream(root / "config/Orvenet/TDRS.cfg") << List("Sat", "Relay ", 100);
    std::ofstream(root / "config/Orvenet/DSN.cfg") << List("Base", "Deep ", 100);
    return root;
}

void GenerateAndClear(benchmark::State& state, const std::filesystem::path& root, std::size_t vessels) {
    sim::Simulator sim(root);
    sim::Module* plugin = sim.load_plugin(ORV_TEST_MODULE_DIR "/Kavrin.so");
    if (!plugin) {
        state.SkipWithError("Kavrin.so cannot be loaded");
        return;
    }
    // The hook table the plug-in exports gives direct calls to network generation and clearing.
    KavrinHooks* k = reinterpret_cast<KavrinTestHooksFunc>(plugin->symbol("KavrinTestHooks"))();
    for (auto _ : state) {
        k->GenerateNetwork();
        // A count other than the expected one ends the run with an error instead of timing a
        // partial network. Clearing after each generation makes every iteration start from the
        // same state.
        if (sim.vessel_handles().size() != vessels) {
            state.SkipWithError("the network was not generated in full");
            return;
        }
        k->ClearNetwork();
    }
    // Reports the network size beside the timing.
    state.counters["vessels"] = double(vessels);
}

void BM_BundledNetwork(benchmark::State& state) { GenerateAndClear(state, ORV_DATA_DIR, 27); }
BENCHMARK(BM_BundledNetwork)->Unit(benchmark::kMillisecond);

void BM_FullLists(benchmark::State& state) {
    const auto root = FullListsRoot();
    // The scratch tree is removed even when GenerateAndClear returned early with an error.
    GenerateAndClear(state, root, 300);
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_FullLists)->Unit(benchmark::kMillisecond);

}  // namespace
