// The runner's console language: one command per line, arguments separated by blanks,
// an argument with blanks in double quotes; a line starting with # is a comment, and
// empty lines do nothing. The commands are those of commands() below, each with its
// arguments, its help line and its handler in one table (console.cpp); --help, the
// README's table and the console fuzzer's dictionary are checked against it.
#pragma once

#include <atomic>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/winapi.h"

namespace sim {
class Simulator;
}

namespace runner {

// Splits a line into words; false (and `error`) for an unterminated quote.
bool split_words(const std::string& line, std::vector<std::string>& words, std::string& error);

enum class CommandResult { Ok, Quit, Failed, Unknown, Interrupted };

// A console command as its user sees it.
struct CommandHelp {
    std::string_view name;
    std::string_view arguments;  // as in its usage line, "" for none
    std::string_view help;       // what it does, in one line
    std::string usage() const { return arguments.empty() ? std::string(name) : std::string(name) + " " + std::string(arguments); }
};
// Every command, in the order the help lists them.
std::span<const CommandHelp> commands();
// Their usages in one line: "command LABEL, focus VESSEL, ..., quit".
std::string command_usages();

// What the console and the live page both do, with the reason when it cannot be done
// ("" when it was done): a custom command by its label, and a vessel given the focus.
std::string run_custom_command(sim::Simulator& sim, const std::string& label);
std::string give_focus(sim::Simulator& sim, const std::string& vessel);

// The step a run may use, seconds, and the most steps one `run` (or the runner's
// --until) may take: a year at 1 s steps is 3.2e7. Anything longer is split into
// several runs; Ctrl-C stops any run between two steps.
constexpr double kMinStep = 1e-3;
constexpr double kMaxStep = 3600.0;
constexpr double kMaxStepsPerRun = 1e8;
// How far ahead --predict and `predict` look at most, hours: a year.
constexpr double kMaxPredictHours = 8760;
// How far ahead the live page's prediction looks unless --predict says, hours.
constexpr double kLivePredictHours = 24;

// Set from a signal handler (Ctrl-C): the run in progress stops after its current step
// and the session ends. Lock-free, so a handler may set it.
extern std::atomic<bool> g_stop_requested;
static_assert(std::atomic<bool>::is_always_lock_free);

// Why `seconds` cannot be run at steps of `dt` ("" when it can): not a finite number,
// negative, or more steps than kMaxStepsPerRun. `what` names the value in the message.
std::string check_run_length(double seconds, double dt, const std::string& what);

class Console {
public:
    Console(sim::Simulator& sim, double dt, std::ostream& out, std::ostream& err);
    // Runs one line. Failed: the command was known but could not be done (the reason is
    // printed); Unknown: no such command.
    CommandResult execute(const std::string& line);
    // Runs every line of `in`; `prompt` is printed before each line when non-empty.
    // Stops at quit, at the end, at the first failing or unknown command, or when
    // g_stop_requested is set; returns the result that ended it (Ok at the end of input).
    CommandResult run(std::istream& in, const std::string& prompt);
    // Runs the simulation for `seconds` (checked by check_run_length) at the console's
    // step: whole steps, then one shorter step for a remainder. Calls `before_steps` (may
    // be empty) first, then `after_step` (may be empty) after each step with the seconds
    // done and the seconds asked for. False when g_stop_requested ended it early.
    bool advance(double seconds);
    std::function<void(double done, double total)> after_step;
    // Called before a run's steps and when the focus changes: the moments a recorder
    // looks at the simulation besides after each step.
    std::function<void()> before_steps;
    // Prints the visibility windows so far (`visibility`); empty: the command fails.
    std::function<void(std::ostream&)> visibility;
    // Prints the windows of the next `seconds` (`predict`); empty: the command fails.
    std::function<void(std::ostream&, double seconds)> predict;

private:
    using Words = std::vector<std::string>;
    // The handlers of the command table; `w` holds the command's words, its name first,
    // in the number the table allows.
    CommandResult command(const Words& w);
    CommandResult focus(const Words& w);
    CommandResult run_for(const Words& w);
    CommandResult save(const Words& w);
    CommandResult log(const Words& w);
    CommandResult press(const Words& w);
    CommandResult list_windows(const Words& w);
    CommandResult show_visibility(const Words& w);
    CommandResult show_prediction(const Words& w);
    CommandResult snapshot(const Words& w);
    CommandResult quit(const Words& w);
    // The open window of this caption; null (and the error printed) when there is none.
    HWND open_window(const std::string& caption);
    struct Command;
    friend std::span<const CommandHelp> commands();
    static const Command kCommands[];

    sim::Simulator& sim_;
    double dt_;
    std::ostream& out_;
    std::ostream& err_;
};

}  // namespace runner
