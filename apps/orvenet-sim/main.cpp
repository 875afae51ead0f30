// orvenet-sim: runs a scenario in the stand-in host with the network plug-in loaded.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <optional>

#include "console.h"
#include "recorder.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;

namespace {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitBadArguments = 2;
constexpr int kExitMissingFile = 3;
constexpr int kExitBadScenario = 4;
constexpr int kExitSessionFailed = 5;
constexpr int kExitOutputFailed = 6;
constexpr int kExitInterrupted = 130;  // as a shell reports a program ended by Ctrl-C

constexpr const char* kDefaultScenario = "default";

// A scenario argument: a file, or the name of a bundled scenario (Scenarios/NAME.scn).
// A folder or a name that is neither answers empty.
fs::path find_scenario(const fs::path& root, const std::string& arg) {
    std::error_code ec;
    if (fs::exists(arg, ec)) return fs::is_directory(arg, ec) ? fs::path() : fs::path(arg);
    const fs::path bundled = root / "Scenarios" / (arg + ".scn");
    if (fs::is_regular_file(bundled, ec)) return bundled;
    return {};
}

// Names of the bundled files with this extension in Scenarios/.
std::vector<std::string> bundled_scenarios(const fs::path& root, const std::string& extension = ".scn") {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "Scenarios", ec))
        if (e.path().extension() == extension) names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A number of seconds from the command line, or nullopt (and a message) when it is
// not a finite number in [low, high] (or 0 where `zero_ok`).
std::optional<double> seconds_option(const std::string& name, const std::string& text, double low, double high,
                                     bool zero_ok, const std::string& meaning) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    const bool number = !text.empty() && end != text.c_str() && *end == '\0' && std::isfinite(v);
    if (number && ((zero_ok && v == 0) || (v >= low && v <= high))) return v;
    std::cerr << "error: " << name << " must be " << meaning << " (not \"" << text << "\")\n";
    return std::nullopt;
}

std::string join_arguments(int argc, char** argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i) line += ' ';
        const std::string a = argv[i];
        line += a.find_first_of(" \t\"") == std::string::npos && !a.empty() ? a : "\"" + a + "\"";
    }
    return line;
}

extern "C" void on_stop_signal(int) { runner::g_stop_requested = true; }

// Ctrl-C (and SIGTERM) stop the run between two steps; the run then writes its outputs
// and exits 130. The handler is reset after the first signal, so a second Ctrl-C ends
// the program at once. No SA_RESTART: a console waiting for input gives up its read.
void install_stop_handler() {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"orvenet-sim: fly a scenario in the stand-in host with the Orvenet network"};
    std::string scenario = kDefaultScenario;
    std::string root = ORV_DATA_DIR;
    std::string dt_text = "1", until_text = "0", map_every_text = "600";
    std::string session;
    std::string out_dir = "out";
    std::vector<std::string> modules;
    bool verbose = false;
    bool quiet = false;
    app.add_option("scenario", scenario, "scenario file or bundled scenario name (default: default)");
    app.add_option("--root", root, "the simulator's main folder")->capture_default_str();
    app.add_option("--dt", dt_text, "step length, seconds (0.001 to 3600)")->capture_default_str();
    app.add_option("--until", until_text, "without a session: run until this simulation time, seconds");
    app.add_option("--session", session, "console commands to run: a file, a bundled session's name, or '-' for standard input");
    app.add_option("--out", out_dir, "folder for the run's outputs: readouts.csv, contacts.csv, map snapshots, the saved scenario, the host log, manifest.txt")
        ->capture_default_str();
    app.add_option("--module", modules, "plug-in to load instead of those named in the host config");
    app.add_flag("--verbose", verbose, "print the host log as it is written");
    app.add_flag("--quiet", quiet, "no progress bar and live readouts on standard error");
    app.add_option("--map-every", map_every_text,
                   "seconds of simulation time between map snapshots (0: only at the end; otherwise at least the step)")
        ->capture_default_str();
    app.footer(
        "Exit codes: 0 success, 2 bad arguments, 3 missing or unreadable file, 4 malformed scenario, "
        "5 a session command failed or was unknown, 6 an output could not be written, "
        "130 stopped by Ctrl-C (the outputs so far are written).\n"
        "Console commands: command LABEL, focus VESSEL, run SECONDS, save FILE, log, press WINDOW BUTTON,\n"
        "windows, snapshot WINDOW FILE.png, quit.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitBadArguments;
    }
    const auto dt = seconds_option("--dt", dt_text, runner::kMinStep, runner::kMaxStep, false,
                                   "a positive number of seconds from 0.001 to 3600");
    if (!dt) return kExitBadArguments;
    const auto until = seconds_option("--until", until_text, 0, INFINITY, true, "a number of seconds, 0 or more");
    if (!until) return kExitBadArguments;
    if (const std::string why = runner::check_run_length(*until, *dt, "--until"); !why.empty()) {
        std::cerr << "error: " << why << "\n";
        return kExitBadArguments;
    }
    const auto map_every = seconds_option("--map-every", map_every_text, *dt, INFINITY, true,
                                          "0 or a number of seconds no shorter than the step");
    if (!map_every) return kExitBadArguments;

    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::cerr << "error: --root: \"" << root << "\" is not a folder\n";
        return kExitMissingFile;
    }
    const fs::path scenario_file = find_scenario(root, scenario);
    if (scenario_file.empty()) {
        if (fs::is_directory(scenario, ec)) std::cerr << "error: scenario \"" << scenario << "\" is a folder; bundled:";
        else std::cerr << "error: scenario \"" << scenario << "\" is neither a file nor a bundled scenario; bundled:";
        for (const auto& n : bundled_scenarios(root)) std::cerr << " " << n;
        std::cerr << "\n";
        return kExitMissingFile;
    }
    // A bundled scenario brings its session (Scenarios/NAME.session) unless the user
    // gives one or asks for a plain run with --until.
    if (session.empty() && *until <= 0) {
        fs::path bundled = scenario_file;
        bundled.replace_extension(".session");
        if (fs::exists(bundled, ec)) session = bundled.string();
    }
    // --session takes a file or the name of a bundled session (Scenarios/NAME.session).
    if (!session.empty() && session != "-" && !fs::exists(session, ec)) {
        const fs::path bundled = fs::path(root) / "Scenarios" / (session + ".session");
        if (fs::exists(bundled, ec)) {
            session = bundled.string();
        } else {
            std::cerr << "error: --session: \"" << session << "\" is neither a file nor a bundled session; bundled:";
            for (const auto& n : bundled_scenarios(root, ".session")) std::cerr << " " << n;
            std::cerr << "\n";
            return kExitMissingFile;
        }
    }
    std::ifstream session_file;
    if (!session.empty() && session != "-") {
        if (fs::is_directory(session, ec)) {
            std::cerr << "error: --session: \"" << session << "\" is a folder, not a file of commands\n";
            return kExitMissingFile;
        }
        session_file.open(session);
        if (!session_file) {
            std::cerr << "error: --session: cannot read \"" << session << "\": " << std::strerror(errno) << "\n";
            return kExitMissingFile;
        }
    }

    sim::log().set_echo(verbose);
    sim::Simulator sim(root);
    const bool explicit_modules = !modules.empty();
    if (modules.empty()) {
        char list[256] = "";
        if (sim.settings().read_string("Plugins", list)) {
            std::vector<std::string> words;
            std::string error;
            runner::split_words(list, words, error);
            modules = words;
        }
    }
    for (const std::string& m : modules) {
        // A path is the user's own choice on the command line; the host config names
        // plug-ins, found in the module folders only.
        if (!sim.load_plugin(m, explicit_modules)) {
            std::cerr << (explicit_modules ? "error" : "warning") << ": plug-in \"" << m << "\" cannot be loaded\n";
            if (explicit_modules) return kExitMissingFile;
        }
    }
    try {
        sim.load_scenario(scenario_file);
    } catch (const sim::ScenarioError& e) {
        std::cerr << "error: " << e.what() << "\n";
        return e.unreadable() ? kExitMissingFile : kExitBadScenario;
    }

    std::optional<runner::Recorder> recorder;
    try {
        recorder.emplace(sim, out_dir, *map_every, fs::absolute(scenario_file, ec), join_arguments(argc, argv));
    } catch (const runner::OutputError& e) {
        std::cerr << "error: --out: " << e.what() << "\n";
        return kExitOutputFailed;
    }
    install_stop_handler();
    runner::Console console(sim, *dt, std::cout, std::cerr);
    const bool live = !quiet && isatty(STDERR_FILENO);
    int since_drawn = 0;
    console.after_step = [&](double done, double total) {
        recorder->sample();
        if (!live || (++since_drawn < 20 && done < total)) return;
        since_drawn = 0;
        const runner::ReadoutRow& r = *recorder->last();
        constexpr int kBar = 24;
        const int filled = total > 0 ? int(kBar * done / total) : kBar;
        std::fprintf(stderr, "\r[%-*s] %3.0f%%  t=%.0f s  %s %s %s | %s %s %s\033[K", kBar,
                     std::string(std::size_t(filled), '#').c_str(), total > 0 ? 100 * done / total : 100.0, r.time,
                     r.station.c_str(), r.station_strength.c_str(), r.station_lag.c_str(), r.relay.c_str(),
                     r.relay_strength.c_str(), r.relay_lag.c_str());
        if (done >= total) std::fputc('\n', stderr);
    };
    runner::RunEnd end = runner::RunEnd::Complete;
    if (!session.empty()) {
        std::istream& in = session == "-" ? std::cin : session_file;
        const bool interactive = session == "-" && isatty(STDIN_FILENO);
        const runner::CommandResult r = console.run(in, interactive ? "orvenet> " : "");
        if (r == runner::CommandResult::Failed || r == runner::CommandResult::Unknown) end = runner::RunEnd::SessionFailed;
        if (r == runner::CommandResult::Interrupted) end = runner::RunEnd::Interrupted;
    } else if (*until > 0) {
        if (!console.advance(*until)) end = runner::RunEnd::Interrupted;
    }
    if (end == runner::RunEnd::Interrupted) {
        if (live) std::fputc('\n', stderr);
        std::cerr << "stopped at simulation time " << sim.sim_time() << " s; writing the outputs so far\n";
    }
    std::cout << "simulation time " << sim.sim_time() << " s, MJD " << std::fixed << std::setprecision(5) << sim.mjd()
              << std::defaultfloat << ", contract violations " << sim::contract_violations() << "\n";
    const bool written = recorder->finish(std::cout, end);
    if (!written) {
        std::cerr << "error: some outputs could not be written:\n";
        for (const std::string& f : recorder->failures()) std::cerr << "  " << f << "\n";
        return kExitOutputFailed;
    }
    return end == runner::RunEnd::SessionFailed ? kExitSessionFailed
           : end == runner::RunEnd::Interrupted ? kExitInterrupted
                                                : kExitOk;
}
