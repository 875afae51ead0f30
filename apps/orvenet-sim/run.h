// The run every mode of the runner shares: the simulator with its plug-ins and the
// scenario, the console language over it, the recorder of the outputs, and the end of
// the run with its summary and exit code.
//
// The modes, one file each: batch.cpp (a session file or --until), interactive.cpp (the
// console on a terminal), serve.cpp (the live page).
#pragma once

#include <filesystem>
#include <future>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console.h"
#include "out_lock.h"
#include "recorder.h"
#include "sim/simulator.h"

namespace runner {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitMissingFile = 3;
constexpr int kExitBadScenario = 4;
constexpr int kExitSessionFailed = 5;
constexpr int kExitOutputFailed = 6;
constexpr int kExitCannotServe = 7;  // the live page's address cannot be listened on
constexpr int kExitOutInUse = 8;     // another run holds the out folder
constexpr int kExitInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

// A folder that cannot take a new run's files; what() says why.
class FolderRefused : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct RunOptions {
    std::filesystem::path root;      // the simulator's main folder
    std::filesystem::path scenario;  // the scenario file
    double dt = 1;
    double map_every = 600;
    std::filesystem::path out;
    std::vector<std::string> modules;  // plug-ins from the command line; empty: the host config's
    std::string command_line;          // for the manifest
    std::uintmax_t max_out = 0;        // the out folder's size limit, bytes (0: none)
    double predict = 0;                // s ahead predicted when the run first steps (0: none)
    bool links_all = false;            // the link budget of every network vessel in view
    double links_every = 0;            // s between links.csv's rows (0: every step)
};

// The out folder's size limit without --max-out.
constexpr std::uintmax_t kDefaultMaxOut = std::uintmax_t(4) << 30;  // 4 GiB

class Run {
public:
    explicit Run(RunOptions options);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Takes the out folder's lock, loads the plug-ins and the scenario and opens the
    // outputs. 0, or the exit code of what failed (its message printed on standard error).
    int start();
    // Writes the outputs and prints the summary (after those of the runs a load ended);
    // the exit code for a run that ended so. A run stopped before its time cuts its
    // prediction short.
    int finish(RunEnd end);

    // Ends the current run (its outputs written and its summary printed on a thread of
    // their own, its prediction cut short) and starts another
    // from `scenario`, with its outputs in `out` (a folder of its own), in a new simulator
    // with the plug-ins loaded afresh, exactly as a run of its own would start. False, with the
    // reason, when the scenario cannot be loaded (the run is then empty). Throws, the
    // current run going on untouched: FolderInUse when another run holds `out`,
    // FolderRefused when `out` cannot take a run's files (it cannot be made, a file a run
    // writes first is a folder there, no room on the disk). Throws OutputError when the
    // outputs cannot be opened even so, after the current run ended.
    bool restart(const std::filesystem::path& scenario, const std::filesystem::path& out, std::string& error);

    sim::Simulator& sim() { return *sim_; }
    Recorder& recorder() { return *recorder_; }
    Console& console() { return *console_; }
    const RunOptions& options() const { return options_; }
    // The scenario of the current run.
    const std::filesystem::path& scenario() const { return scenario_; }

private:
    // Makes the simulator, loads the plug-ins and `scenario`: 0, or the exit code of what
    // failed with its message in `error` (a scenario that fails leaves an empty run).
    int make_simulator(const std::filesystem::path& scenario, std::string& error);
    void make_console();
    void set_up_recorder();

    RunOptions options_;
    std::vector<OutFolderLock> locks_;  // every out folder this process writes into, held to its end
    std::filesystem::path scenario_;
    std::unique_ptr<sim::Simulator> sim_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<Console> console_;
    std::future<void> font_made_;
    // Runs that a load ended, their outputs written on threads of their own meanwhile.
    std::vector<std::future<void>> ending_;
};

// A scenario argument: a file, or the name of a bundled scenario (Scenarios/NAME.scn).
// A folder or a name that is neither answers empty.
std::filesystem::path find_scenario(const std::filesystem::path& root, const std::string& arg);
// A bundled scenario by name only (Scenarios/NAME.scn, a plain name, never a path), or empty.
std::filesystem::path find_bundled_scenario(const std::filesystem::path& root, const std::string& name);
// Names of the bundled files with this extension in Scenarios/, sorted.
std::vector<std::string> bundled_names(const std::filesystem::path& root, const std::string& extension = ".scn");

// A session's set-up: its lines without the last `run` and what follows it (a live run
// starts where a batch run would start flying).
std::vector<std::string> setup_lines(std::istream& session);

// The modes. Each returns how the run ended.
RunEnd run_batch(Run& run, std::istream* session, double until, bool progress);
RunEnd run_interactive(Run& run);

// Where the live page is served.
struct ServeOptions {
    std::string address = "127.0.0.1";
    unsigned short port = 8080;
    std::filesystem::path web_root;  // the page's folder
    std::vector<std::string> allow_hosts;  // more names the Host header may give (--allow-host)
};
// "[ADDRESS:]PORT" (an IPv6 address in brackets); false when it is not one.
bool parse_listen(const std::string& text, ServeOptions& out);

// Serves the world view of a finished run from its run.czml (with a time slider) until
// Ctrl-C; an exit code. `czml` is read afresh for each page; `name` is what the user gave.
int run_replay(const ServeOptions& options, const std::filesystem::path& czml, const std::string& name);

// The live page's server, bound to its address before the run touches its out folder.
struct LiveEndpoint;
struct LiveEndpointDeleter {
    void operator()(LiveEndpoint* endpoint) const;
};
using LiveEndpointPtr = std::unique_ptr<LiveEndpoint, LiveEndpointDeleter>;
// Binds the address; null when it cannot be listened on (the reason printed on standard
// error). `root` gives the bundled scenarios a page may load, `dt` the step.
LiveEndpointPtr bind_live(const ServeOptions& options, const std::filesystem::path& root, double dt);
// Runs `setup` (console lines), then serves the live page and runs in real time until
// Ctrl-C. SessionFailed when the set-up fails (the reason printed on standard error).
RunEnd run_serve(Run& run, LiveEndpoint& endpoint, const std::vector<std::string>& setup);

}  // namespace runner
