// What a run leaves behind: the readouts of every step as the controller dialog shows
// them, the contacts derived from them, map snapshots, the saved scenario, the host log,
// a manifest of the run, and a summary.
//
// The out folder holds one run at a time. When a run starts it removes the files an
// earlier run left under the names it writes (readouts.csv, contacts.csv, links.csv,
// visibility.csv, timeline.png, signal.png, report.html, focus.oem, focus-NAME.oem, run.czml,
// map-NNNNNN.png, map-final.png, controller.png, final.scn, final-2.scn, host.log,
// manifest.txt; only
// regular files, never the scenario the run was started from), and it writes
// manifest.txt at once ("status running") and again at the end with how the run ended
// and every file it wrote or could not write. While it runs, what it finds is kept in
// memory and, past a bound, in hidden files (.orvenet-sim.spool.*), removed at the end;
// an earlier run's files are renamed aside (.orvenet-sim.old.*) and removed while the
// run goes on.
//
// The recorder only conducts: the out folder's life is OutFolder's (out_folder.h), and
// each output has a file of its own with one job: readouts.csv (readouts_csv.h), the
// findings (findings.h: contacts, visibility windows, gaps), the map snapshots
// (map_snapshots.h), the link budget and links.csv (links_output.h), the exchange files
// (exchange_output.h), the prediction
// (prediction_output.h), the report and its pictures (report_output.h) and the summary's
// tables (summary_table.h). A new output is a new file, made in the constructor and fed
// in sample(), record() or finish().
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <iosfwd>
#include <sstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/contacts.h"
#include "analysis/link_budget.h"
#include "findings.h"
#include "out_folder.h"
#include "prediction_output.h"
#include "readouts.h"
#include "report_output.h"
#include "analysis/prediction.h"
#include "host/types.h"
#include "sim/ui/raster.h"

namespace sim {
class Simulator;
}

namespace analysis {
class NetworkWatch;
class LinkWatch;
struct LinkBudget;
struct NetworkSample;
class SignalHistory;
class Spool;
class ExchangeFiles;
class VisibilityAnalysis;
struct VisibilityWindow;
template <class Item>
class BatchLane;
}  // namespace analysis

namespace runner {

class ReadoutsCsv;
class LinksOutput;
class MapSnapshots;
class ExchangeOutput;

// The run's analysis, from its library.
using namespace ::analysis;



// How a run ended, for the manifest.
enum class RunEnd { Complete, SessionFailed, Interrupted };

class Recorder {
public:
    // Writes into `out` (created if missing); a map snapshot every `map_every` seconds of
    // simulation time while the map window is open (0: only at the end). `input` is the
    // scenario the run was started from: it is never removed or written over. `command`
    // is the command line, for the manifest. Throws OutputError when the folder or
    // readouts.csv cannot be created.
    Recorder(sim::Simulator& sim, std::filesystem::path out, double map_every, std::filesystem::path input = {},
             std::string command = {});
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // After each step. What is read from the simulator is read here; readouts.csv's row,
    // the visibility analysis and the signal history are worked out on a thread of the
    // recorder's own, in step order (every reader below waits for it).
    void sample();
    // Before the steps and at a change of focus: the analysis takes the states as they
    // are now, so that windows open at the start or at the switch itself, not a step
    // later. readouts.csv gets no row (the dialog shows nothing new). Nothing when the
    // last look was at this time with this focus.
    void mark();
    // The end of the run as far as the simulator goes: the last samples, the windows'
    // pictures, the saved scenario and the host log are taken from it (on its thread). After
    // this the simulator may go; finish() needs nothing more of it. Once only.
    void end_here();
    // Stops a prediction under way: predicted.csv and the summary then hold what it found
    // so far and say that it was cut short (a run that ends before its time, a load).
    void cut_prediction() { prediction_.cut(); }
    // While the end waits for the prediction, `stop` set (Ctrl-C) cuts it short.
    void stop_with(const std::atomic<bool>* stop) { stop_ = stop; }
    // Writes contacts.csv, visibility.csv, the pictures, the last snapshots, the saved
    // scenario, the host log, report.html and the manifest, and prints the summary to
    // `summary` (end_here() first, when it was not called). False when any output could
    // not be written (each is named in the summary with the reason). After end_here()
    // this may run on any thread.
    bool finish(std::ostream& summary, RunEnd end = RunEnd::Complete);
    // How the run ended as finish() found it: Interrupted where a stop came while the end
    // waited for the prediction.
    RunEnd ended() const { return ended_; }

    const std::vector<std::filesystem::path>& files() const { return folder_.files(); }
    // "FILE: reason" for every output that could not be written.
    const std::vector<std::string>& failures() const { return folder_.failures(); }
    const ReadoutRow* last() const { return has_last_ ? &last_ : nullptr; }
    // What the run found is kept on disk as it comes (hidden files in the out folder,
    // removed with the recorder), so that memory does not grow with the run; these read
    // it back, in order. Each `each_` calls its function with every item (false from it
    // stops) and is false when the spool could not be written or read whole.
    //
    // The contacts so far by acquisition (those still open closed at the last row), and
    // as contacts.csv.
    bool each_contact(const std::function<bool(const Contact&)>& each) const;
    std::vector<Contact> contacts() const;
    // Those that ended from the `from`th on (the last `max` at most), and those still open:
    // what a live view adds, at a cost that does not grow with the run.
    std::vector<Contact> ended_contacts_since(std::size_t& from, std::size_t max) const {
        return findings_->ended_contacts_since(from, max);
    }
    std::vector<Contact> open_contacts() const { return findings_->open_contacts(); }
    std::size_t contact_count() const { return findings_->contact_count(); }
    std::string contacts_csv() const;
    // The visibility windows so far by acquisition (those still open end at the last
    // step).
    bool each_window(const std::function<bool(const VisibilityWindow&)>& each) const;
    std::vector<VisibilityWindow> visibility() const;
    // The gaps with no station so far, the one still open ending at the last row.
    bool each_gap(const std::function<bool(const Gap&)>& each) const;
    // The date at simulation time 0.
    double start_mjd() const { return start_mjd_; }
    // The out folder's size limit (0: none), for the whole folder as the run will leave
    // it: what it holds so far and what its end will write (estimated from what the run
    // has found). What matters least stops first: the map snapshots past half the limit,
    // links.csv's rows past seven tenths, readouts.csv's rows past nine tenths, the exchange files' samples (all but the last
    // one at the end) at the limit. The run's findings (contacts, windows, gaps, the
    // prediction) are never cut. The manifest, the summary and readouts_note() say what
    // stopped and where.
    void limit_out(std::uintmax_t bytes) { limit_ = bytes; }
    // Empty while every output takes all it is given; else, one note after the other,
    // what stopped and where (the size limit), and what waits for room on the disk.
    std::string readouts_note() const;
    // Off: no visibility analysis (visibility.csv has no windows); for measuring its cost.
    void analyse_visibility(bool on) { analyse_ = on; }
    // With `seconds` > 0: when the run first steps (after its set-up), the windows of the
    // `seconds` ahead are predicted at steps of `dt` and written to predicted.csv.
    void predict_at_start(double seconds, double dt) { prediction_.ask(seconds, dt); }
    // The link budget: of every network vessel in view, not only the serving ones; and a
    // row of links.csv every `seconds` at most (0: every step).
    void links_all(bool all);
    void links_every(double seconds);
    // Why the run has no link budget (empty when it has one).
    std::string links_off() const;
    // With `on`, the serving links' budget is also worked out on the simulation's thread
    // after each step, for a live view that cannot wait for the lane: live_budgets() and
    // live_served() hold the last step's (empty and NaN without a budget).
    void budget_live(bool on);
    const std::vector<LinkBudget>& live_budgets() const { return live_budgets_; }
    const ServedLinks& live_served() const { return live_served_; }
    // What a prediction from the simulator now needs for its windows' data volumes (the
    // antenna as the controller last showed it); none without a budget.
    std::optional<PredictionPremise::Links> links_for_prediction();
    // Hands readouts.csv's rows so far to the system; the file's size then, or the reason
    // it cannot be read whole.
    bool flush_readouts(std::uintmax_t& size, std::string& error);
    std::filesystem::path readouts_file() const { return folder_ / "readouts.csv"; }
    // host.log holds the host log's lines from this index on (default: all of them): a run
    // that follows another in the same process writes only its own.
    void log_from(std::size_t first_line) { log_first_ = first_line; }
    const std::filesystem::path& folder() const { return folder_.dir(); }
    // The visibility analysis (its network vessels, in the lists' order).
    const VisibilityAnalysis& analysis() const;

private:
    struct StepRecord;
    struct EndPass;
    // The parts of finish(), in their order.
    void write_findings(EndPass& pass);  // contacts.csv, visibility.csv, the gaps
    void begin_pictures(EndPass& pass);  // the link, the budget's, the windows
    void write_pictures(EndPass& pass);  // the timeline, all of them waited for, final.scn's entry
    void write_report(EndPass& pass, std::ostringstream& table);  // the summary's tables, report.html
    void check_limit(std::ostringstream& table);
    // What end_here() took from the simulator.
    struct Ending {
        double sim_time = 0;
        std::string focus;  // the simulator's focus vessel, empty when none
        std::vector<std::pair<std::string, std::optional<sim::Raster>>> windows;  // by file name
        std::filesystem::path final_scenario;
        std::string final_error;  // why it could not be saved; empty when it was
        std::string note;         // for the summary
        std::string log;          // host.log's text
    };
    // The background part of a step's record.
    void record(StepRecord& step);
    // A sample for the exchange files, when one is due (or `always`).
    void track(const NetworkSample& sample, bool always = false);
    void predict_once();  // the prediction, when asked for and not made yet

    sim::Simulator& sim_;
    OutFolder folder_;
    std::unique_ptr<MapSnapshots> snapshots_;
    std::unique_ptr<ReadoutsCsv> readouts_;
    std::unique_ptr<LinksOutput> links_;  // the link budget, links.csv
    std::unique_ptr<LinkWatch> live_watch_;  // budget_live()'s, on the simulation's thread
    std::vector<LinkBudget> live_budgets_;
    ServedLinks live_served_;
    std::uintmax_t limit_ = 0;
    std::string over_limit_;  // the end's note when the findings alone pass the limit
    // The out folder as the run would leave it now, bytes (see limit_out).
    std::uintmax_t projected_bytes() const;
    ReadoutRow last_;
    bool has_last_ = false;
    std::unique_ptr<NetworkWatch> watch_;
    bool analyse_ = true;
    const std::atomic<bool>* stop_ = nullptr;
    RunEnd ended_ = RunEnd::Complete;
    PredictionOutput prediction_;  // made when the run first stepped (--predict)
    // The last look at the simulation (a step's sample or a mark).
    bool looked_ = false;
    double looked_time_ = 0;
    void* looked_focus_ = nullptr;  // the focus vessel's handle
    ReportOutput report_;  // the link's history, the pictures, report.html
    double start_mjd_ = 0;
    // What the run finds, kept on disk.
    std::unique_ptr<Findings> findings_;
    // The files for other tools: their samples as the run goes, the files at the end.
    std::unique_ptr<ExchangeOutput> exchange_;
    std::vector<std::string> focus_order_;  // the focus vessels of the rows, as they came
    std::size_t log_first_ = 0;
    std::unique_ptr<BatchLane<StepRecord>> lane_;
    std::unique_ptr<Ending> ending_;
};

}  // namespace runner
