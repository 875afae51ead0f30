// The runner's console on a real host with the three modules loaded: any lines a user
// could type, on the default scenario. Property: the host never sees a contract
// violation (a stale or foreign handle, a call from the wrong place) and nothing
// crashes. Files go only to a scratch folder, and runs are cut short so that one input
// stays fast.
//
// One host serves every input: each input loads the default scenario anew, which ends
// the previous run while the plug-in stays loaded, as when a user loads another
// scenario. (Unloading the modules between inputs would unmap code whose coverage
// counters the fuzzer still holds.) What the plug-in keeps from one run to the next is
// part of what is tested.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "apps/orvenet-sim/console.h"
#include "sim/core/log.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace {

constexpr int kMaxStepsPerInput = 50;

// A line with every file argument (save, snapshot) pointed into `scratch`.
std::string confined(const std::string& line, const std::filesystem::path& scratch) {
    std::vector<std::string> w;
    std::string error;
    if (!runner::split_words(line, w, error) || w.empty()) return line;
    if ((w[0] == "save" && w.size() == 2) || (w[0] == "snapshot" && w.size() == 3)) {
        std::string out;
        for (std::size_t i = 0; i + 1 < w.size(); ++i) out += "\"" + w[i] + "\" ";
        return out + "\"" + (scratch / "out.file").string() + "\"";
    }
    return line;
}

// Made once and never destroyed: at exit the library's own statics (the log) may already
// be gone, so the host must not run its end-of-run work then.
sim::Simulator& host() {
    static sim::Simulator* s = new sim::Simulator(ORV_DATA_DIR);
    return *s;
}

std::filesystem::path scratch;

}  // namespace

// Before the first input: the host, the plug-in, and one pass through the default
// session, so that what the libraries set up once (fonts, caches) is not taken for a
// leak of the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    scratch = std::filesystem::temp_directory_path() / ("orv-console-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    sim::Simulator& s = host();
    if (!s.load_plugin("Kavrin")) std::abort();
    s.load_scenario(std::filesystem::path(ORV_DATA_DIR) / "Scenarios" / "default.scn");
    std::ostringstream out;
    runner::Console console(s, 1.0, out, out);
    for (const char* line : {"command Orvenet", "press \"Orvenet Controller\" \"Generate Network\"",
                             "press \"Orvenet Controller\" \"Enable Track\"", "press \"Orvenet Controller\" MAP",
                             "run 5", "windows"})
        console.execute(line);
    s.windows().render(s.windows().find_window("MAP"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    sim::Simulator& s = host();
    sim::reset_contract_violations();
    sim::log().clear();
    {
        s.load_scenario(std::filesystem::path(ORV_DATA_DIR) / "Scenarios" / "default.scn");
        std::ostringstream out;
        runner::Console console(s, 1.0, out, out);
        int steps = 0;
        runner::g_stop_requested = false;
        console.after_step = [&](double, double) {
            if (++steps >= kMaxStepsPerInput) runner::g_stop_requested = true;
        };
        std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
        std::string line;
        while (std::getline(in, line)) {
            const runner::CommandResult r = console.execute(confined(line, scratch));
            if (r == runner::CommandResult::Quit || r == runner::CommandResult::Interrupted) break;
        }
        runner::g_stop_requested = false;
    }
    if (sim::contract_violations() != 0) {
        for (const std::string& l : sim::log().lines()) std::fprintf(stderr, "%s\n", l.c_str());
        std::abort();
    }
    return 0;
}
