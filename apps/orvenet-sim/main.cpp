// orvenet-sim: runs a scenario in the stand-in host with the network plug-in loaded.
// main() parses the command line and hands the run to its mode (run.h).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "run.h"

namespace fs = std::filesystem;
using namespace runner;

namespace {

constexpr const char* kDefaultScenario = "default";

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

// A size from the command line: whole bytes, or a number with K, M or G (binary
// multiples); nothing below a MiB (the other outputs need room) or past 2^60 bytes.
std::optional<std::uintmax_t> size_option(const std::string& text) {
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || end == text.c_str() || !std::isfinite(v) || v <= 0) return std::nullopt;
    double scale = 1;
    const std::string unit = end;
    if (unit == "K" || unit == "k") scale = 1024.0;
    else if (unit == "M" || unit == "m") scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "g") scale = 1024.0 * 1024 * 1024;
    else if (!unit.empty()) return std::nullopt;
    const double bytes = std::floor(v * scale);
    if (bytes < 1024.0 * 1024 || bytes > std::ldexp(1.0, 60)) return std::nullopt;
    return static_cast<std::uintmax_t>(bytes);
}

// The console's commands for --help, one a line.
std::string console_help() {
    std::string text = "Console commands (--session):\n";
    std::size_t width = 0;
    for (const runner::CommandHelp& c : runner::commands()) width = std::max(width, c.usage().size());
    for (const runner::CommandHelp& c : runner::commands())
        text += "  " + c.usage() + std::string(width + 2 - c.usage().size(), ' ') + std::string(c.help) + "\n";
    return text;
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

// Opens a finished run's run.czml: `arg` is its out folder (or the file itself). The file
// must be a regular file in that folder, not a link (never followed) nor a FIFO or device
// (never waited on). Its descriptor, or -1 with the reason in `why`.
int open_replay(const std::string& arg, std::string& why) {
    std::error_code ec;
    const bool folder = fs::is_directory(arg, ec);
    const fs::path file = folder ? fs::path(arg) / "run.czml" : fs::path(arg);
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        why = errno == ELOOP ? file.string() + " is a link; a replay reads only a run's own file"
              : errno == ENOENT ? "no run.czml in \"" + arg + "\" (a run's out folder)"
                                : "cannot read " + file.string() + ": " + std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        why = file.string() + " is not a regular file";
        return -1;
    }
    return fd;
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

// The command line as given.
struct Arguments {
    std::string scenario = kDefaultScenario;
    std::string root = ORV_DATA_DIR;
    std::string dt_text = "1", until_text = "0", map_every_text = "600";
    std::string session;
    std::string out_dir = "out";
    std::string max_out_text = "4G";
    std::string predict_text = "0";
    std::string links = "serving";
    std::string links_every_text = "0";
    std::string serve;
    std::string replay;
    std::vector<std::string> modules;
    std::vector<std::string> allow_hosts;
    bool verbose = false;
    bool quiet = false;
    bool no_session = false;
};

void add_options(CLI::App& app, Arguments& a) {
    app.add_option("scenario", a.scenario, "scenario file or bundled scenario name (default: default)");
    app.add_option("--root", a.root, "the simulator's main folder")->capture_default_str();
    app.add_option("--dt", a.dt_text, "step length, seconds (0.001 to 3600)")->capture_default_str();
    app.add_option("--until", a.until_text, "without a session: run until this simulation time, seconds");
    app.add_option("--session", a.session, "console commands to run: a file, a bundled session's name, or '-' for standard input");
    app.add_option("--out", a.out_dir, "folder for the run's outputs: readouts.csv, contacts.csv, map snapshots, the saved scenario, the host log, manifest.txt")
        ->capture_default_str();
    app.add_option("--max-out", a.max_out_text,
                   "the out folder's size limit, for the whole folder: bytes, or a number with K, M or G (binary); "
                   "the map snapshots stop first, then links.csv's rows, then readouts.csv's rows, then the exchange files' samples (the "
                   "manifest and the summary say where); the findings (contacts, windows) are never cut")
        ->capture_default_str();
    app.add_option("--predict", a.predict_text,
                   "predict the windows of the coming HOURS when the run first steps (after its set-up), "
                   "with the host's own free flight: predicted.csv (visibility.csv's columns)");
    app.add_option("--links", a.links,
                   "the link budget's links: serving (the serving station's and relay's) or all (every network "
                   "vessel in view besides); links.csv, from config/Orvenet/Links.cfg")
        ->check(CLI::IsMember({"serving", "all"}))
        ->capture_default_str();
    app.add_option("--links-every", a.links_every_text,
                   "seconds of simulation time between links.csv's rows (0: every step; the contacts' data volumes "
                   "count every step)")
        ->capture_default_str();
    app.add_option("--module", a.modules, "plug-in to load instead of those named in the host config");
    app.add_flag("--no-session", a.no_session, "do not run the bundled scenario's session (the scenario as it stands)");
    app.add_flag("--verbose", a.verbose, "print the host log as it is written");
    app.add_flag("--quiet", a.quiet, "no progress bar and live readouts on standard error");
    app.add_option("--map-every", a.map_every_text,
                   "seconds of simulation time between map snapshots (0: only at the end; otherwise at least the step; "
                   "the default is the step when that is longer, and 0 with --serve)")
        ->capture_default_str();
    app.add_option("--serve", a.serve,
                   "run in real time and serve the live page at [ADDRESS:]PORT (loopback unless an address is given); "
                   "the session's set-up runs first; Ctrl-C ends the run")
        ->expected(0, 1)
        ->default_str("127.0.0.1:8080");
    app.add_option("--replay", a.replay,
                   "serve the world view of a finished run from OUT/run.czml (at --serve's address, default "
                   "127.0.0.1:8080), with a time slider, until Ctrl-C; nothing is simulated or written")
        ->type_name("OUT");
    app.add_option("--allow-host", a.allow_hosts,
                   "with --serve: a further host name the page may be opened by (the machine's own names and "
                   "addresses are always accepted; any other name in a request's Host header is refused)");
    app.footer(
        "Exit codes: 0 success, 2 bad arguments, 3 missing or unreadable file, 4 malformed scenario, "
        "5 a session command failed or was unknown, 6 an output could not be written, "
        "7 the live page's address cannot be listened on, 8 the out folder is in use by another run, "
        "130 stopped by Ctrl-C (the outputs so far are written).\n" +
        console_help());
}

// The live page's address and the hosts it may be opened by; kExitOk, or the exit code.
int serve_options_of(const Arguments& a, bool serving, ServeOptions& serve_options) {
    serve_options.web_root = ORV_WEB_DIR;
    for (const std::string& h : a.allow_hosts) {
        if (h.empty() || h.size() > 253 || h.find_first_of(" \t/@:[]") != std::string::npos) {
            std::cerr << "error: --allow-host must be a host name without a port (not \"" << h << "\")\n";
            return kExitBadArguments;
        }
    }
    if (!a.allow_hosts.empty() && !serving) {
        std::cerr << "error: --allow-host goes with --serve\n";
        return kExitBadArguments;
    }
    serve_options.allow_hosts = a.allow_hosts;
    if (serving && !parse_listen(a.serve, serve_options)) {
        std::cerr << "error: --serve must be [ADDRESS:]PORT, a port from 0 to 65535 (not \"" << a.serve << "\")\n";
        return kExitBadArguments;
    }
    return kExitOk;
}

// --replay: a finished run's world view, and nothing else.
int replay_run(const CLI::App& app, const Arguments& a, const ServeOptions& serve_options) {
    // A replay serves a finished run and nothing else: the options of a run are refused.
    for (const char* unused : {"scenario", "--root", "--dt", "--until", "--session", "--no-session", "--out",
                               "--max-out", "--predict", "--links", "--links-every", "--module", "--map-every", "--verbose", "--quiet"})
        if (app.count(unused) > 0) {
            std::cerr << "error: --replay takes only --serve and --allow-host, not "
                      << (std::string(unused) == "scenario" ? "a scenario" : unused) << "\n";
            return kExitBadArguments;
        }
    if (a.replay.empty()) {
        std::cerr << "error: --replay must name a run's out folder\n";
        return kExitBadArguments;
    }
    std::string why;
    const int czml = open_replay(a.replay, why);
    if (czml < 0) {
        std::cerr << "error: --replay: " << why << "\n";
        return kExitMissingFile;
    }
    install_stop_handler();
    // Served from the file opened here, whatever becomes of its name meanwhile.
    const int code = run_replay(serve_options, "/proc/self/fd/" + std::to_string(czml), a.replay);
    ::close(czml);
    return code;
}

// The run's numbers from their options; kExitOk, or the exit code (the reason printed).
struct Numbers {
    double dt = 1, until = 0, map_every = 0, predict_hours = 0, links_every = 0;
    std::uintmax_t max_out = 0;
};
int numbers_of(const CLI::App& app, Arguments& a, Numbers& n) {
    const auto dt = seconds_option("--dt", a.dt_text, kMinStep, kMaxStep, false,
                                   "a positive number of seconds from 0.001 to 3600");
    if (!dt) return kExitBadArguments;
    const auto until = seconds_option("--until", a.until_text, 0, INFINITY, true, "a number of seconds, 0 or more");
    if (!until) return kExitBadArguments;
    if (const std::string why = check_run_length(*until, *dt, "--until"); !why.empty()) {
        std::cerr << "error: " << why << "\n";
        return kExitBadArguments;
    }
    // Without --map-every, a step longer than the default interval sets it: a snapshot a step.
    if (app.count("--map-every") == 0) {
        const double every = std::strtod(a.map_every_text.c_str(), nullptr);
        if (every > 0 && every < *dt) a.map_every_text = a.dt_text;
    }
    const auto map_every = seconds_option("--map-every", a.map_every_text, *dt, INFINITY, true,
                                          "0 or a number of seconds no shorter than the step");
    if (!map_every) return kExitBadArguments;
    const auto predict_hours = seconds_option("--predict", a.predict_text, 1.0 / 3600, kMaxPredictHours, true,
                                              "a number of hours, more than 0 and at most a year (8760)");
    if (!predict_hours) return kExitBadArguments;
    const auto max_out = size_option(a.max_out_text);
    if (!max_out) {
        std::cerr << "error: --max-out must be a size such as 500M or 4G, at least 1M (not \"" << a.max_out_text << "\")\n";
        return kExitBadArguments;
    }

    const auto links_every = seconds_option("--links-every", a.links_every_text, 0, INFINITY, true,
                                            "0 or a number of seconds");
    if (!links_every) return kExitBadArguments;

    n = {*dt, *until, *map_every, *predict_hours, *links_every, *max_out};
    return kExitOk;
}

// The scenario's file and the session's (opened into `session_file`); kExitOk, or the
// exit code (the reason printed).
int files_of(Arguments& a, double until, fs::path& scenario_file, std::ifstream& session_file) {
    std::error_code ec;
    if (!fs::is_directory(a.root, ec)) {
        std::cerr << "error: --root: \"" << a.root << "\" is not a folder\n";
        return kExitMissingFile;
    }
    scenario_file = find_scenario(a.root, a.scenario);
    if (scenario_file.empty()) {
        if (fs::is_directory(a.scenario, ec)) std::cerr << "error: scenario \"" << a.scenario << "\" is a folder; bundled:";
        else std::cerr << "error: scenario \"" << a.scenario << "\" is neither a file nor a bundled scenario; bundled:";
        for (const auto& n : bundled_names(a.root)) std::cerr << " " << n;
        std::cerr << "\n";
        return kExitMissingFile;
    }
    // A bundled scenario brings its session (Scenarios/NAME.session) unless the user
    // gives one or asks for a plain run with --until.
    if (a.session.empty() && until <= 0 && !a.no_session) {
        fs::path bundled = scenario_file;
        bundled.replace_extension(".session");
        if (fs::exists(bundled, ec)) a.session = bundled.string();
    }
    // --session takes a file or the name of a bundled session (Scenarios/NAME.session).
    if (!a.session.empty() && a.session != "-" && !fs::exists(a.session, ec)) {
        const fs::path bundled = fs::path(a.root) / "Scenarios" / (a.session + ".session");
        if (fs::exists(bundled, ec)) {
            a.session = bundled.string();
        } else {
            std::cerr << "error: --session: \"" << a.session << "\" is neither a file nor a bundled session; bundled:";
            for (const auto& n : bundled_names(a.root, ".session")) std::cerr << " " << n;
            std::cerr << "\n";
            return kExitMissingFile;
        }
    }
    if (!a.session.empty() && a.session != "-") {
        if (fs::is_directory(a.session, ec)) {
            std::cerr << "error: --session: \"" << a.session << "\" is a folder, not a file of commands\n";
            return kExitMissingFile;
        }
        session_file.open(a.session);
        if (!session_file) {
            std::cerr << "error: --session: cannot read \"" << a.session << "\": " << std::strerror(errno) << "\n";
            return kExitMissingFile;
        }
    }

    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"orvenet-sim: fly a scenario in the stand-in host with the Orvenet network"};
    Arguments a;
    add_options(app, a);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int code = app.exit(e);
        return code == 0 ? kExitOk : kExitBadArguments;
    }
    const bool replaying = app.count("--replay") > 0;
    const bool serving = app.count("--serve") > 0 || replaying;
    // A live run shows the map on the page: map snapshots only when asked for (at high
    // warp every 600 s of simulation time would be hundreds of files a second).
    if (serving && app.count("--map-every") == 0) a.map_every_text = "0";
    if (serving && a.serve.empty()) a.serve = "127.0.0.1:8080";
    ServeOptions serve_options;
    if (const int code = serve_options_of(a, serving, serve_options); code != kExitOk) return code;
    if (replaying) return replay_run(app, a, serve_options);
    if (serving && a.session == "-") {
        std::cerr << "error: --serve takes its set-up from a session file, not from standard input\n";
        return kExitBadArguments;
    }
    Numbers n;
    if (const int code = numbers_of(app, a, n); code != kExitOk) return code;
    fs::path scenario_file;
    std::ifstream session_file;
    if (const int code = files_of(a, n.until, scenario_file, session_file); code != kExitOk) return code;

    sim::log().set_echo(a.verbose);
    RunOptions options;
    options.root = a.root;
    options.scenario = scenario_file;
    options.dt = n.dt;
    options.map_every = n.map_every;
    options.out = a.out_dir;
    options.modules = a.modules;
    options.command_line = join_arguments(argc, argv);
    options.max_out = n.max_out;
    options.predict = n.predict_hours * 3600;
    options.links_all = a.links == "all";
    options.links_every = n.links_every;
    // The live page's address first: a run that cannot be served leaves the out folder as
    // it was (another run may be writing there).
    LiveEndpointPtr endpoint;
    if (serving) {
        endpoint = bind_live(serve_options, a.root, n.dt);
        if (!endpoint) return kExitCannotServe;
    }
    Run run(options);
    if (const int code = run.start(); code != kExitOk) return code;
    install_stop_handler();

    RunEnd end = RunEnd::Complete;
    if (serving) {
        const std::vector<std::string> setup = session_file.is_open() ? setup_lines(session_file) : std::vector<std::string>{};
        end = run_serve(run, *endpoint, setup);
        endpoint.reset();
    } else if (a.session == "-" && isatty(STDIN_FILENO)) {
        end = run_interactive(run);
    } else {
        end = run_batch(run, a.session.empty() ? nullptr : a.session == "-" ? &std::cin : &session_file, n.until,
                        !a.quiet && isatty(STDERR_FILENO));
    }
    if (end == RunEnd::Interrupted)
        std::cerr << "stopped at simulation time " << seconds_text(run.sim().sim_time()) << " s; writing the outputs so far\n";
    return run.finish(end);
}
