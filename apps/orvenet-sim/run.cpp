#include "run.h"

#include "sim/ui/font.h"
#include "analysis/prediction.h"
#include "analysis/visibility.h"

#include <algorithm>
#include <iomanip>
#include <iostream>
#include <sstream>

namespace runner {

namespace fs = std::filesystem;

fs::path find_scenario(const fs::path& root, const std::string& arg) {
    std::error_code ec;
    if (fs::exists(arg, ec)) return fs::is_directory(arg, ec) ? fs::path() : fs::path(arg);
    const fs::path bundled = root / "Scenarios" / (arg + ".scn");
    if (fs::is_regular_file(bundled, ec)) return bundled;
    return {};
}

fs::path find_bundled_scenario(const fs::path& root, const std::string& name) {
    const bool plain = !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos;
    std::error_code ec;
    const fs::path bundled = root / "Scenarios" / (name + ".scn");
    return plain && fs::is_regular_file(bundled, ec) ? bundled : fs::path();
}

std::vector<std::string> bundled_names(const fs::path& root, const std::string& extension) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(root / "Scenarios", ec))
        if (e.path().extension() == extension) names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> setup_lines(std::istream& session) {
    std::vector<std::string> lines;
    std::size_t last_run = std::string::npos;
    std::string line, error;
    std::vector<std::string> words;
    while (std::getline(session, line)) {
        if (split_words(line, words, error) && !words.empty() && words[0] == "run") last_run = lines.size();
        lines.push_back(line);
    }
    if (last_run != std::string::npos) lines.resize(last_run);
    return lines;
}

Run::Run(RunOptions options) : options_(std::move(options)), scenario_(options_.scenario) {}

Run::~Run() {
    for (auto& e : ending_) e.wait();
}

int Run::start() {
    try {
        locks_.emplace_back(options_.out, options_.command_line);
    } catch (const FolderInUse& e) {
        std::cerr << "error: " << e.what() << "\n";
        return kExitOutInUse;
    } catch (const std::exception& e) {
        std::cerr << "error: --out: " << e.what() << "\n";
        return kExitOutputFailed;
    }
    // The window system's font (Fontconfig's set-up, a few milliseconds) is made on a
    // thread of its own while the plug-ins and the scenario load; its first use waits
    // for it.
    font_made_ = std::async(std::launch::async | std::launch::deferred, [] { sim::Font::gui(); });
    std::string error;
    if (const int code = make_simulator(scenario_, error); code != kExitOk) {
        std::cerr << "error: " << error << "\n";
        return code;
    }
    std::error_code ec;
    try {
        recorder_ = std::make_unique<Recorder>(*sim_, options_.out, options_.map_every, fs::absolute(scenario_, ec),
                                               options_.command_line);
        set_up_recorder();
    } catch (const OutputError& e) {
        std::cerr << "error: --out: " << e.what() << "\n";
        return kExitOutputFailed;
    }
    make_console();
    return kExitOk;
}

int Run::make_simulator(const fs::path& scenario, std::string& error) {
    sim_ = std::make_unique<sim::Simulator>(options_.root);
    const bool explicit_modules = !options_.modules.empty();
    std::vector<std::string> modules = options_.modules;
    if (modules.empty()) {
        char list[256] = "";
        if (sim_->settings().read_string("Plugins", list)) {
            std::string words_error;
            split_words(list, modules, words_error);
        }
    }
    for (const std::string& m : modules) {
        // A path is the user's own choice on the command line; the host config names
        // plug-ins, found in the module folders only.
        if (!sim_->load_plugin(m, explicit_modules)) {
            if (explicit_modules) {
                error = "plug-in \"" + m + "\" cannot be loaded";
                return kExitMissingFile;
            }
            std::cerr << "warning: plug-in \"" << m << "\" cannot be loaded\n";
        }
    }
    try {
        sim_->load_scenario(scenario);
    } catch (const sim::ScenarioError& e) {
        error = e.what();
        return e.unreadable() ? kExitMissingFile : kExitBadScenario;
    }
    return kExitOk;
}

void Run::set_up_recorder() {
    recorder_->limit_out(options_.max_out);
    recorder_->predict_at_start(options_.predict, options_.dt);
    recorder_->links_all(options_.links_all);
    recorder_->links_every(options_.links_every);
    recorder_->stop_with(&g_stop_requested);
}

void Run::make_console() {
    console_ = std::make_unique<Console>(*sim_, options_.dt, std::cout, std::cerr);
    console_->after_step = [this](double, double) { recorder_->sample(); };
    console_->before_steps = [this] { recorder_->mark(); };
    console_->visibility = [this](std::ostream& out) {
        const std::vector<VisibilityWindow> windows = recorder_->visibility();
        if (windows.empty()) {
            out << "no visibility windows yet\n";
            return;
        }
        print_windows(out, windows, recorder_->start_mjd());
        out << "(* the window was open when the data began or is still open)\n";
    };
    console_->predict = [this](std::ostream& out, double seconds) {
        // Ctrl-C cuts it short, as it does a run.
        print_passes(out, predict(premise_of(*sim_, recorder_->analysis(), options_.dt), seconds, &g_stop_requested),
                     recorder_->start_mjd());
    };
}

namespace {

// The line that opens a run's summary.
std::string end_line(const sim::Simulator& sim) {
    std::ostringstream line;
    line << "simulation time " << seconds_text(sim.sim_time()) << " s, MJD " << std::fixed << std::setprecision(5)
         << sim.mjd() << std::defaultfloat << ", contract violations " << sim::contract_violations() << "\n";
    return line.str();
}

}  // namespace

int Run::finish(RunEnd end) {
    for (auto& e : ending_) e.wait();  // the earlier runs' summaries first
    ending_.clear();
    if (!recorder_) {  // a new run whose outputs could not be started after the last ended
        std::cerr << "error: the run has no outputs to write\n";
        return kExitOutputFailed;
    }
    if (end == RunEnd::Interrupted) recorder_->cut_prediction();
    std::cout << end_line(*sim_);
    const bool written = recorder_->finish(std::cout, end);
    end = recorder_->ended();
    if (!written) {
        std::cerr << "error: some outputs could not be written:\n";
        for (const std::string& f : recorder_->failures()) std::cerr << "  " << f << "\n";
        return kExitOutputFailed;
    }
    return end == RunEnd::SessionFailed ? kExitSessionFailed : end == RunEnd::Interrupted ? kExitInterrupted : kExitOk;
}

bool Run::restart(const fs::path& scenario, const fs::path& out, std::string& error) {
    // Before anything ends: a folder held by another run, or one that cannot take the new
    // run's files, leaves this one going as if nothing had been asked.
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(out, ec));
    try {
        locks_.emplace_back(out, options_.command_line);
    } catch (const FolderInUse&) {
        throw;
    } catch (const std::exception& e) {
        throw FolderRefused(e.what());
    }
    if (const std::string why = cannot_take_a_run(out); !why.empty()) {
        locks_.pop_back();
        if (!existed) {  // what the lock made goes again
            fs::remove(out / OutFolderLock::kFileName, ec);
            fs::remove(out, ec);
        }
        throw FolderRefused(why);
    }
    // What the old run's outputs need of its simulator is taken now; they are written on a
    // thread of their own while the new run goes on (its summary printed whole when done).
    recorder_->cut_prediction();
    recorder_->end_here();
    ending_.push_back(std::async(std::launch::async, [old = std::move(recorder_), line = end_line(*sim_)] {
        std::ostringstream summary;
        summary << line;
        if (!old->finish(summary)) {
            summary << "error: some outputs could not be written:\n";
            for (const std::string& f : old->failures()) summary << "  " << f << "\n";
        }
        std::cout << summary.str() << std::flush;
    }));
    console_.reset();
    // A new simulator, its plug-ins loaded afresh: the new run starts exactly as a run of
    // its own would, with nothing of the old one (the plug-ins' state, its windows).
    sim_.reset();
    const std::size_t log_start = sim::log().lines().size();
    const bool loaded = make_simulator(scenario, error) == kExitOk;
    if (loaded) scenario_ = scenario;  // else the run is empty; its outputs say so
    recorder_ = std::make_unique<Recorder>(*sim_, out, options_.map_every, fs::absolute(scenario_, ec), options_.command_line);
    recorder_->log_from(log_start);
    set_up_recorder();
    make_console();
    return loaded;
}

}  // namespace runner
