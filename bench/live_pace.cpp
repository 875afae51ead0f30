// Steps per wall second of orvenet-sim --serve at the highest time warp with the map open
// (the default scenario's set-up: network generated, tracking on, map open), with no page
// connected and with one that reads every state and fetches every new window picture, as
// the page does (page_bytes_per_s: what its WebSocket carries). A connected page should
// cost under 10 % and read under 200 KiB a second.
//
//   build/release/bench/bench_live_pace --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "tests/live/live_client.h"

namespace {

using namespace livetest;
using Clock = std::chrono::steady_clock;
constexpr double kWindow = 3.0;  // seconds measured per repetition

struct Session {
    Session() : out(std::filesystem::temp_directory_path() / ("orv-live-pace-" + std::to_string(getpid()))), server(out, {"default", "--serve", "127.0.0.1:0", "--out", out.string(), "--quiet"}) {
        Client c(server);
        c.act({{"action", "warp"}, {"factor", 100000}});
        c.frame_where([](const json& f) { return f["windows"].size() == 2 && f["warp"] == 100000.0; });
        c.close();
    }
    ~Session() {
        server.stop();
        std::filesystem::remove_all(out);
    }
    long long steps() {
        Client c(server);
        const long long s = c.frame()["steps"];
        c.close();
        return s;
    }
    std::filesystem::path out;
    Server server;
};

Session& session() {
    static Session s;
    return s;
}

// arg 0: no page; arg 1: one page reading every state and fetching the pictures.
void BM_LivePace(benchmark::State& state) {
    Session& s = session();
    for (auto _ : state) {
        const long long before = s.steps();
        const auto t0 = Clock::now();
        std::size_t bytes = 0;
        if (state.range(0) == 1) {
            Client page(s.server);
            std::map<std::string, long long> shown;
            // A new page is first sent what the run kept (samples, the latest contacts):
            // its bytes a second are counted from the second second on.
            std::optional<std::size_t> counted_from;
            while (Clock::now() - t0 < std::chrono::duration<double>(kWindow)) {
                if (!counted_from && Clock::now() - t0 >= std::chrono::seconds(1)) counted_from = page.bytes_read();
                const json f = page.next_frame();
                for (const json& w : f["windows"]) {
                    const std::string id = w["id"];
                    if (shown[id] == w["version"].get<long long>()) continue;
                    shown[id] = w["version"];
                    get(s.server, "/window/" + id + ".png");
                }
            }
            bytes = page.bytes_read() - counted_from.value_or(0);
            page.close();
        } else {
            std::this_thread::sleep_for(std::chrono::duration<double>(kWindow));
        }
        const long long after = s.steps();
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        state.SetIterationTime(wall);
        state.counters["steps_per_s"] = benchmark::Counter(double(after - before), benchmark::Counter::kIsRate);
        if (state.range(0) == 1)
            state.counters["page_bytes_per_s"] =
                benchmark::Counter(double(bytes) / (kWindow - 1), benchmark::Counter::kDefaults, benchmark::Counter::kIs1024);
    }
}
BENCHMARK(BM_LivePace)->ArgName("page")->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
