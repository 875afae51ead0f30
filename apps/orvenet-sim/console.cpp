#include "console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace runner {

bool split_words(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        if (i >= line.size()) break;
        std::string word;
        if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            if (end == std::string::npos) {
                error = "unterminated quote";
                return false;
            }
            word = line.substr(i + 1, end - i - 1);
            i = end + 1;
        } else {
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') word += line[i++];
        }
        words.push_back(word);
    }
    return true;
}

Console::Console(sim::Simulator& sim, double dt, std::ostream& out, std::ostream& err)
    : sim_(sim), dt_(dt), out_(out), err_(err) {}

std::atomic<bool> g_stop_requested{false};

std::string check_run_length(double seconds, double dt, const std::string& what) {
    char text[160];
    if (!std::isfinite(seconds) || seconds < 0) {
        std::snprintf(text, sizeof text, "%s must be a number of seconds, 0 or more", what.c_str());
        return text;
    }
    const double steps = std::ceil(seconds / dt - 1e-9);
    if (steps > kMaxStepsPerRun) {
        std::snprintf(text, sizeof text, "%s: %g s at %g s steps is %.3g steps; a run may take at most %.0f (split it)",
                      what.c_str(), seconds, dt, steps, kMaxStepsPerRun);
        return text;
    }
    return "";
}

bool Console::advance(double seconds) {
    // Counted steps, not a shrinking remainder: the count is exact whatever the sizes.
    const auto whole = static_cast<long long>(std::floor(seconds / dt_ + 1e-9));
    const double rest = seconds - double(whole) * dt_;
    const long long steps = whole + (rest > 1e-9 ? 1 : 0);
    if (before_steps && steps > 0) before_steps();
    for (long long i = 0; i < steps; ++i) {
        if (g_stop_requested.load(std::memory_order_relaxed)) return false;
        const bool last = i == whole;
        sim_.step(last ? rest : dt_);
        if (after_step) after_step(i + 1 == steps ? seconds : double(i + 1) * dt_, seconds);
    }
    return true;
}

CommandResult Console::execute(const std::string& line) {
    std::vector<std::string> w;
    std::string error;
    if (!split_words(line, w, error)) {
        err_ << "error: " << error << " in: " << line << "\n";
        return CommandResult::Failed;
    }
    if (w.empty() || w[0][0] == '#') return CommandResult::Ok;
    const std::string& cmd = w[0];
    auto need = [&](std::size_t n, const char* usage) {
        if (w.size() == n + 1) return true;
        err_ << "error: usage: " << usage << "\n";
        return false;
    };
    if (cmd == "quit") return CommandResult::Quit;
    if (cmd == "command") {
        if (!need(1, "command LABEL")) return CommandResult::Failed;
        if (!sim_.run_command(w[1])) {
            err_ << "error: no custom command \"" << w[1] << "\"; commands:";
            for (const auto& c : sim_.commands()) err_ << " \"" << c.label << "\"";
            err_ << "\n";
            return CommandResult::Failed;
        }
        return CommandResult::Ok;
    }
    if (cmd == "focus") {
        if (!need(1, "focus VESSEL")) return CommandResult::Failed;
        const OBJHANDLE h = sim_.find_object(w[1]);
        if (!sim_.vessel(h)) {
            err_ << "error: no vessel \"" << w[1] << "\"\n";
            return CommandResult::Failed;
        }
        if (!sim_.set_focus(h)) {
            err_ << "error: \"" << w[1] << "\" cannot take the focus\n";
            return CommandResult::Failed;
        }
        if (before_steps) before_steps();
        return CommandResult::Ok;
    }
    if (cmd == "run") {
        if (!need(1, "run SECONDS")) return CommandResult::Failed;
        char* end = nullptr;
        const double seconds = std::strtod(w[1].c_str(), &end);
        if (end == w[1].c_str() || *end) {
            err_ << "error: run: \"" << w[1] << "\" is not a number of seconds\n";
            return CommandResult::Failed;
        }
        if (const std::string why = check_run_length(seconds, dt_, "run"); !why.empty()) {
            err_ << "error: " << why << "\n";
            return CommandResult::Failed;
        }
        return advance(seconds) ? CommandResult::Ok : CommandResult::Interrupted;
    }
    if (cmd == "save") {
        if (!need(1, "save FILE")) return CommandResult::Failed;
        try {
            sim_.save_scenario(w[1]);
        } catch (const std::exception& e) {
            err_ << "error: cannot save " << e.what() << "\n";
            return CommandResult::Failed;
        }
        out_ << "saved " << w[1] << "\n";
        return CommandResult::Ok;
    }
    if (cmd == "log") {
        for (const std::string& l : sim::log().take_new()) out_ << l << "\n";
        return CommandResult::Ok;
    }
    if (cmd == "press") {
        if (!need(2, "press WINDOW BUTTON")) return CommandResult::Failed;
        const HWND window = sim_.windows().find_window(w[1]);
        if (!window) {
            err_ << "error: no open window \"" << w[1] << "\"\n";
            return CommandResult::Failed;
        }
        if (sim_.windows().blocked(window)) {
            err_ << "error: window \"" << w[1] << "\" waits for its message box to be dismissed\n";
            return CommandResult::Failed;
        }
        if (!sim_.windows().press(window, w[2])) {
            err_ << "error: window \"" << w[1] << "\" has no button \"" << w[2] << "\"\n";
            return CommandResult::Failed;
        }
        return CommandResult::Ok;
    }
    if (cmd == "visibility") {
        if (!need(0, "visibility")) return CommandResult::Failed;
        if (!visibility) {
            err_ << "error: this run has no visibility analysis\n";
            return CommandResult::Failed;
        }
        visibility(out_);
        return CommandResult::Ok;
    }
    if (cmd == "predict") {
        if (w.size() > 2) {
            err_ << "error: usage: predict [HOURS]\n";
            return CommandResult::Failed;
        }
        double hours = 24;
        if (w.size() == 2) {
            char* end = nullptr;
            hours = std::strtod(w[1].c_str(), &end);
            if (end == w[1].c_str() || *end || !(hours > 0 && hours <= kMaxPredictHours)) {
                err_ << "error: predict: \"" << w[1] << "\" is not a number of hours, more than 0 and at most a year (8760)\n";
                return CommandResult::Failed;
            }
        }
        if (!predict) {
            err_ << "error: this run has no visibility analysis\n";
            return CommandResult::Failed;
        }
        predict(out_, hours * 3600);
        return CommandResult::Ok;
    }
    if (cmd == "windows") {
        if (!need(0, "windows")) return CommandResult::Failed;
        const std::string list = sim_.windows().describe();
        out_ << (list.empty() ? "no open windows\n" : list);
        return CommandResult::Ok;
    }
    if (cmd == "snapshot") {
        if (!need(2, "snapshot WINDOW FILE.png")) return CommandResult::Failed;
        const HWND window = sim_.windows().find_window(w[1]);
        if (!window) {
            err_ << "error: no open window \"" << w[1] << "\"\n";
            return CommandResult::Failed;
        }
        std::string why;
        if (!sim_.windows().snapshot(window, w[2], &why)) {
            err_ << "error: cannot write \"" << w[2] << "\": " << why << "\n";
            return CommandResult::Failed;
        }
        out_ << "snapshot " << w[2] << "\n";
        return CommandResult::Ok;
    }
    err_ << "error: unknown command \"" << cmd
         << "\" (commands: command, focus, run, save, log, press, windows, snapshot, quit)\n";
    return CommandResult::Unknown;
}

CommandResult Console::run(std::istream& in, const std::string& prompt) {
    std::string line;
    while (true) {
        if (!prompt.empty()) out_ << prompt << std::flush;
        if (g_stop_requested) return CommandResult::Interrupted;
        // A read cut short by Ctrl-C ends the input too.
        if (!std::getline(in, line)) return g_stop_requested ? CommandResult::Interrupted : CommandResult::Ok;
        const CommandResult r = execute(line);
        if (r != CommandResult::Ok) return r;
    }
}

}  // namespace runner
