/*
 * Implements the console language: split_words breaks a line into words, execute matches the first
 * word against the kCommands table, checks the argument count and calls that entry's member
 * handler, and run feeds a stream's lines to execute until a result other than Ok, the end of
 * input or g_stop_requested. advance drives the simulator step by step, calling before_steps once
 * and after_step after each step, and stops only between steps. The free helpers return "" on
 * success or the reason, so callers besides the console can share them.
 */
#include "console.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace runner {

// Blanks are space, tab and CR. A quoted word runs to the next quote with no escapes and may be
// empty, and a quote inside an unquoted word is kept as a character. `words` is cleared first, so
// on an error it holds the words read so far.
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
            // Resuming just past the closing quote splits `"a"b` into the two words a and b.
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
    // NaN fails every comparison, so `seconds < 0` alone would let it through; the isfinite test
    // rejects NaN and infinities first.
    if (!std::isfinite(seconds) || seconds < 0) {
        std::snprintf(text, sizeof text, "%s must be a number of seconds, 0 or more", what.c_str());
        return text;
    }
    // Subtracting 1e-9 keeps a quotient that lands a hair above a whole number from counting one
    // extra step.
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
        // Checked before each step, so a stop request returns false without stepping again or
        // calling after_step.
        if (g_stop_requested.load(std::memory_order_relaxed)) return false;
        // Only i == whole takes the remainder; when there is no remainder the loop ends at whole -
        // 1 and every step is dt_.
        const bool last = i == whole;
        sim_.step(last ? rest : dt_);
        // The last call passes `seconds` itself rather than a product of dt_, so done equals total
        // exactly at the end, which the batch progress bar tests to finish its line.
        if (after_step) after_step(i + 1 == steps ? seconds : double(i + 1) * dt_, seconds);
    }
    return true;
}

// The command table: each command's words, help and handler in one place.
struct Console::Command {
    CommandHelp help;
    // Counted without the command name; execute rejects any other count before the handler runs,
    // so handlers index w[1] and w[2] without checks.
    std::size_t min_args, max_args;  // words after the name
    CommandResult (Console::*handler)(const Words&);
};

// The table's order is the order of the help, and execute compares names exactly, taking the first
// match.
const Console::Command Console::kCommands[] = {
    {{"command", "LABEL", "runs a custom command by its label (command Orvenet opens the controller)"}, 1, 1,
     &Console::command},
    {{"focus", "VESSEL", "gives a vessel the focus"}, 1, 1, &Console::focus},
    {{"run", "SECONDS", "runs the simulation for that long"}, 1, 1, &Console::run_for},
    {{"save", "FILE", "saves the current state as a scenario file"}, 1, 1, &Console::save},
    {{"log", "", "prints the host log since the last log"}, 0, 0, &Console::log},
    {{"predict", "[HOURS]",
      "lists the windows to come (default: the next 24 hours), predicted from now as --predict does, with the time "
      "until each"},
     0, 1, &Console::show_prediction},
    {{"press", "WINDOW BUTTON", "presses a button (window by caption, button by caption or id) as a user's click would"},
     2, 2, &Console::press},
    {{"windows", "",
      "lists every open window (window \"CAPTION\" RESOURCE) and its controls (  ID KIND \"TEXT\",  checked after a "
      "checked radio button), or says there is none"},
     0, 0, &Console::list_windows},
    {{"snapshot", "WINDOW FILE.png", "writes a window, with its controls and what the modules drew, as a PNG"}, 2, 2,
     &Console::snapshot},
    {{"visibility", "",
      "lists the visibility windows so far (as in visibility.csv; * marks an edge where the data began or is still "
      "open)"},
     0, 0, &Console::show_visibility},
    {{"quit", "", "ends the session"}, 0, 0, &Console::quit},
};

std::span<const CommandHelp> commands() {
    // Built once, on first use, as a copy of the table's help entries; their string_views point at
    // string literals, so they remain valid.
    static const std::vector<CommandHelp> helps = [] {
        std::vector<CommandHelp> out;
        for (const auto& c : Console::kCommands) out.push_back(c.help);
        return out;
    }();
    return helps;
}

std::string command_usages() {
    std::string out;
    for (const CommandHelp& c : commands()) out += (out.empty() ? "" : ", ") + c.usage();
    return out;
}

std::string run_custom_command(sim::Simulator& sim, const std::string& label) {
    return sim.run_command(label) ? "" : "no custom command \"" + label + "\"";
}

std::string give_focus(sim::Simulator& sim, const std::string& vessel) {
    // A name that finds nothing or finds an object that is not a vessel is reported as no vessel;
    // set_focus may still refuse a vessel.
    const OBJHANDLE h = sim.find_object(vessel);
    if (!sim.vessel(h)) return "no vessel \"" + vessel + "\"";
    if (!sim.set_focus(h)) return "\"" + vessel + "\" cannot take the focus";
    return "";
}

CommandResult Console::execute(const std::string& line) {
    Words w;
    std::string error;
    if (!split_words(line, w, error)) {
        err_ << "error: " << error << " in: " << line << "\n";
        return CommandResult::Failed;
    }
    // A first word starting with '#' makes the whole line a comment. An empty quoted first word
    // reads the string's terminating '\0' here, so it falls through to unknown command.
    if (w.empty() || w[0][0] == '#') return CommandResult::Ok;
    for (const Command& c : kCommands) {
        if (w[0] != c.help.name) continue;
        const std::size_t args = w.size() - 1;
        if (args < c.min_args || args > c.max_args) {
            err_ << "error: usage: " << c.help.usage() << "\n";
            return CommandResult::Failed;
        }
        return (this->*c.handler)(w);
    }
    err_ << "error: unknown command \"" << w[0] << "\" (commands: ";
    // The table's names are distinct, so only the first name gets no separator.
    for (const CommandHelp& c : commands()) err_ << (c.name == commands().front().name ? "" : ", ") << c.name;
    err_ << ")\n";
    return CommandResult::Unknown;
}

CommandResult Console::quit(const Words&) { return CommandResult::Quit; }

CommandResult Console::command(const Words& w) {
    if (const std::string why = run_custom_command(sim_, w[1]); !why.empty()) {
        err_ << "error: " << why << "; commands:";
        // On failure it lists the labels of all the simulator's custom commands.
        for (const auto& c : sim_.commands()) err_ << " \"" << c.label << "\"";
        err_ << "\n";
        return CommandResult::Failed;
    }
    return CommandResult::Ok;
}

CommandResult Console::focus(const Words& w) {
    if (const std::string why = give_focus(sim_, w[1]); !why.empty()) {
        err_ << "error: " << why << "\n";
        return CommandResult::Failed;
    }
    // A focus change is one of the moments a recorder looks at the simulation, besides the steps.
    if (before_steps) before_steps();
    return CommandResult::Ok;
}

CommandResult Console::run_for(const Words& w) {
    char* end = nullptr;
    const double seconds = std::strtod(w[1].c_str(), &end);
    // The whole word must parse, so "10s" fails. strtod also accepts "inf" and "nan", which
    // check_run_length then rejects.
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

CommandResult Console::save(const Words& w) {
    try {
        sim_.save_scenario(w[1]);
    } catch (const std::exception& e) {
        // An exception from save_scenario becomes a Failed result instead of ending the session.
        err_ << "error: cannot save " << e.what() << "\n";
        return CommandResult::Failed;
    }
    out_ << "saved " << w[1] << "\n";
    return CommandResult::Ok;
}

CommandResult Console::log(const Words&) {
    // take_new yields only the lines logged since the previous take, so each log command shows new
    // lines only.
    for (const std::string& l : sim::log().take_new()) out_ << l << "\n";
    return CommandResult::Ok;
}

HWND Console::open_window(const std::string& caption) {
    const HWND window = sim_.windows().find_window(caption);
    if (!window) err_ << "error: no open window \"" << caption << "\"\n";
    return window;
}

CommandResult Console::press(const Words& w) {
    const HWND window = open_window(w[1]);
    if (!window) return CommandResult::Failed;
    // A window waiting on its message box takes no press, and this check reports that case before
    // press is tried.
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

CommandResult Console::show_visibility(const Words&) {
    if (!visibility) {
        err_ << "error: this run has no visibility analysis\n";
        return CommandResult::Failed;
    }
    visibility(out_);
    return CommandResult::Ok;
}

CommandResult Console::show_prediction(const Words& w) {
    double hours = 24;
    if (w.size() == 2) {
        char* end = nullptr;
        hours = std::strtod(w[1].c_str(), &end);
        // The negated range test also rejects NaN. The argument is checked before the presence of
        // `predict`, so a bad value is reported even in a run without the analysis.
        if (end == w[1].c_str() || *end || !(hours > 0 && hours <= kMaxPredictHours)) {
            err_ << "error: predict: \"" << w[1] << "\" is not a number of hours, more than 0 and at most a year (8760)\n";
            return CommandResult::Failed;
        }
    }
    if (!predict) {
        err_ << "error: this run has no visibility analysis\n";
        return CommandResult::Failed;
    }
    // Converted from hours to the seconds `predict` takes, e.g. the default 24 h gives 86400 s.
    predict(out_, hours * 3600);
    return CommandResult::Ok;
}

CommandResult Console::list_windows(const Words&) {
    const std::string list = sim_.windows().describe();
    out_ << (list.empty() ? "no open windows\n" : list);
    return CommandResult::Ok;
}

CommandResult Console::snapshot(const Words& w) {
    const HWND window = open_window(w[1]);
    if (!window) return CommandResult::Failed;
    std::string why;
    if (!sim_.windows().snapshot(window, w[2], &why)) {
        err_ << "error: cannot write \"" << w[2] << "\": " << why << "\n";
        return CommandResult::Failed;
    }
    out_ << "snapshot " << w[2] << "\n";
    return CommandResult::Ok;
}

CommandResult Console::run(std::istream& in, const std::string& prompt) {
    std::string line;
    while (true) {
        // The prompt is written before the stop check; batch mode passes "" and gets none.
        if (!prompt.empty()) out_ << prompt << std::flush;
        if (g_stop_requested) return CommandResult::Interrupted;
        // A read cut short by Ctrl-C ends the input too.
        if (!std::getline(in, line)) return g_stop_requested ? CommandResult::Interrupted : CommandResult::Ok;
        const CommandResult r = execute(line);
        // Quit, Failed, Unknown and Interrupted all end the loop and are returned to the caller.
        if (r != CommandResult::Ok) return r;
    }
}

}  // namespace runner
