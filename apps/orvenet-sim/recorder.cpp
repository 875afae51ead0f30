// The run's outputs, conducted: each step is read once into a step record on the
// simulation's thread and handed to the outputs (on the recorder's lane, in step order,
// where they need no simulator); at the end each output writes its files into the out
// folder.
#include "recorder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <iterator>
#include <iomanip>
#include <map>
#include <ostream>
#include <sstream>

#include "analysis/batch_lane.h"
#include "analysis/exchange.h"
#include "analysis/links.h"
#include "analysis/prediction.h"
#include "analysis/spool.h"
#include "host/winapi.h"
#include "analysis/report.h"
#include "analysis/visibility.h"
#include "exchange_output.h"
#include "findings.h"
#include "links_output.h"
#include "map_snapshots.h"
#include "out_folder.h"
#include "prediction_output.h"
#include "readouts_csv.h"
#include "report_output.h"
#include "summary_table.h"
#include "sources/plugin/link/constants.h"
#include "sources/plugin/resource_ids.h"
#include "sim/core/log.h"
#include "sim/core/vecmath.h"
#include "sim/files/file_write.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace runner {

namespace fs = std::filesystem;

namespace {


// Of the out folder's size limit, what the map snapshots, links.csv and readouts.csv may
// fill.
constexpr double kSnapshotShare = 0.5;
constexpr double kLinksShare = 0.7;
constexpr double kReadoutsShare = 0.9;






}  // namespace


// ====================================================================================
// Recorder
// ====================================================================================

struct Recorder::StepRecord {
    bool stepped = true;  // false: a mark, the states only
    ReadoutRow row;
    bool analysed = false;
    NetworkSample network;
    std::vector<LinkBudget> links;  // the step's link budgets
};

Recorder::Recorder(sim::Simulator& sim, fs::path out, double map_every, fs::path input, std::string command)
    : sim_(sim), folder_(std::move(out), std::move(input), std::move(command)),
      watch_(std::make_unique<NetworkWatch>(sim)),
      start_mjd_(sim.mjd() - sim.sim_time() / 86400.0) {
    folder_.take();
    const fs::path csv = folder_ / "readouts.csv";
    readouts_ = std::make_unique<ReadoutsCsv>();
    if (!readouts_->open(csv, sim_.sim_time())) {
        const std::string why = "cannot write " + csv.string() + ": " + std::strerror(readouts_->error());
        folder_.write_manifest("not started: " + why, readouts_note());
        throw OutputError(why);
    }
    folder_.make_reserve();
    folder_.written(csv);
    snapshots_ = std::make_unique<MapSnapshots>(map_every, sim_.sim_time());
    // The windows come on the lane's thread: every reader drains the lane first.
    findings_ = std::make_unique<Findings>(folder_ / kSpoolPrefix, watch_->analysis());
    exchange_ = std::make_unique<ExchangeOutput>(folder_ / (std::string(kSpoolPrefix) + "track"),
                                                 watch_->analysis().targets());
    links_ = std::make_unique<LinksOutput>(sim_.root(), watch_->analysis(), folder_, sim_.sim_time());
    links_->rows_room([this](std::size_t bytes) {
        return !limit_ || double(projected_bytes() + bytes) <= kLinksShare * double(limit_);
    });
    lane_ = std::make_unique<BatchLane<StepRecord>>([this](StepRecord& step) { record(step); },
                                                    BatchLane<StepRecord>::kBatch, /*gives_way=*/true);
}

const VisibilityAnalysis& Recorder::analysis() const { return watch_->analysis(); }

void Recorder::links_all(bool all) { links_->judge_all(all); }
void Recorder::links_every(double seconds) { links_->rows_every(seconds); }
std::string Recorder::links_off() const { return links_->off_reason(); }
std::optional<PredictionPremise::Links> Recorder::links_for_prediction() {
    return links_->for_prediction(sim_, has_last_ ? last_ : read_readouts(sim_));
}

void Recorder::budget_live(bool on) {
    if (on == (live_watch_ != nullptr)) return;
    live_watch_ = on ? links_->make_watch() : nullptr;
    live_budgets_.clear();
    live_served_ = {};
}

void Recorder::track(const NetworkSample& s, bool always) {
    exchange_->sample(sim_, s, always, [this] { return !limit_ || projected_bytes() <= limit_; });
}

Recorder::~Recorder() {
    prediction_.cut();  // nobody waits for it any more
    lane_.reset();  // its rows first
    if (links_) links_->end_rows();  // (its room is the folder's, counted by the outputs after it)
}


void Recorder::sample() {
    // Read into the lane's slot (its strings' storage is kept from batch to batch), and
    // used here before the slot is handed over.
    StepRecord& step = lane_->next();
    const ReadoutRow& r = step.row;
    step.stepped = true;
    read_readouts(sim_, step.row);
    step.analysed = analyse_;
    if (analyse_) {
        watch_->gather(step.network);
        track(step.network);
        if (live_watch_) live_watch_->add(step.network, r, false, live_budgets_, live_served_);
    }
    findings_->add(r);
    prediction_.collect(false, stop_, folder_);
    if (!r.focus.empty() && (focus_order_.empty() || focus_order_.back() != r.focus) &&
        std::find(focus_order_.begin(), focus_order_.end(), r.focus) == focus_order_.end())
        focus_order_.push_back(r.focus);
    last_ = r;
    has_last_ = true;
    looked_ = true;
    looked_time_ = sim_.sim_time();
    looked_focus_ = sim_.focus();
    lane_->commit();
    // Past half the limit, no more snapshots.
    snapshots_->after_step(sim_, folder_, [this](std::uintmax_t bytes) {
        return !limit_ || double(projected_bytes() + bytes) <= kSnapshotShare * double(limit_);
    });
}

void Recorder::predict_once() {
    if (analyse_ && prediction_.pending())
        prediction_.start(sim_, watch_->analysis(), folder_, start_mjd_, links_for_prediction());
}

void Recorder::mark() {
    if (!analyse_) return;
    predict_once();
    const double t = sim_.sim_time();
    void* const focus = sim_.focus();
    if (looked_ && t <= looked_time_ && focus == looked_focus_) return;
    StepRecord& step = lane_->next();
    step.stepped = false;
    step.analysed = true;
    watch_->gather(step.network);
    track(step.network);
    looked_ = true;
    looked_time_ = t;
    looked_focus_ = focus;
    lane_->commit();
}

// On the lane's thread.
void Recorder::record(StepRecord& step) {
    if (!step.stepped) {
        watch_->add(step.network);
        return;
    }
    const ReadoutRow& r = step.row;
    // The rest of the folder counts too: readouts.csv takes nine tenths of the limit at
    // most, with the end's files and what the run found.
    readouts_->add(r, [this](std::size_t bytes) {
        return !limit_ || double(projected_bytes() + bytes) <= kReadoutsShare * double(limit_);
    });
    if (step.analysed) {
        watch_->add(step.network);
        links_->judge(step.network, r, step.links);
    }
    links_->write(r.time, start_mjd_, r.focus, step.links);
    report_.add(r);
}

bool Recorder::each_contact(const std::function<bool(const Contact&)>& each) const {
    // The contacts' data volumes are counted on the lane.
    lane_->drain();
    return findings_->each_contact([&](const Contact& c) {
        if (!links_->on()) return each(c);
        Contact with = c;
        links_->add_volume(with);
        return each(with);
    });
}

std::vector<Contact> Recorder::contacts() const {
    std::vector<Contact> out;
    each_contact([&](const Contact& c) {
        out.push_back(c);
        return true;
    });
    return out;
}

std::string Recorder::contacts_csv() const {
    std::string out = kContactsHeader;
    each_contact([&](const Contact& c) {
        append_contact_row(out, c, start_mjd_);
        return true;
    });
    return out;
}

bool Recorder::each_window(const std::function<bool(const VisibilityWindow&)>& each) const {
    lane_->drain();
    return findings_->each_window(watch_->analysis(), each);
}

std::vector<VisibilityWindow> Recorder::visibility() const {
    std::vector<VisibilityWindow> out;
    each_window([&](const VisibilityWindow& w) {
        out.push_back(w);
        return true;
    });
    return out;
}

bool Recorder::each_gap(const std::function<bool(const Gap&)>& each) const {
    return findings_->each_gap(last_.time, each);
}

bool Recorder::flush_readouts(std::uintmax_t& size, std::string& error) {
    lane_->drain();
    return readouts_->flush(size, error);
}



std::uintmax_t Recorder::projected_bytes() const {
    // The end's files: the report and its pictures, the saved scenario, the log and the
    // manifest (a day's report with its pictures is about 450 KiB), the map snapshot at
    // the end twice (a file and in the report), the findings three times (as CSV, in the
    // report's tables, the contacts as run.czml's links), and the exchange files from
    // their samples.
    constexpr std::uintmax_t kEndFiles = 640 * 1024;
    const std::uintmax_t findings = findings_->bytes();
    return readouts_->bytes() + links_->bytes() + snapshots_->bytes() + kEndFiles + 2 * snapshots_->last_bytes() + 3 * findings +
           prediction_.bytes() + exchange_->bytes() + exchange_->bytes() / 2;
}

std::string Recorder::readouts_note() const {
    std::string note;
    auto add = [&](const std::string& line) {
        if (!line.empty()) note += (note.empty() ? "" : "; ") + line;
    };
    if (snapshots_) add(snapshots_->note());
    if (readouts_) add(readouts_->limit_note());
    if (links_) add(links_->limit_note());
    if (!over_limit_.empty()) add(over_limit_);
    if (const double t = exchange_ ? exchange_->stopped_at() : NAN; !std::isnan(t))
        add("run.czml and the OEM files have no samples from simulation time " + seconds_text(t) +
            " s but the last, at the end: the out folder reached its size limit (--max-out)");
    if (readouts_) add(readouts_->disk_note());
    const bool lost = (findings_ && findings_->failed()) || (exchange_ && exchange_->failed());
    const bool waiting = (findings_ && findings_->waiting()) || (exchange_ && exchange_->waiting());
    if (lost)
        add("what the run found could not all be kept (see the files not written at the end)");
    else if (waiting)
        add("no room on the disk: what the run finds (contacts, windows, tracks) waits in memory and is written when room returns");
    return note;
}




void Recorder::end_here() {
    if (ending_) return;
    ending_ = std::make_unique<Ending>();
    Ending& e = *ending_;
    folder_.give_back_reserve();  // the last files get the room kept for them
    predict_once();  // a run that took no step predicts from where it stands
    lane_->drain();
    e.sim_time = sim_.sim_time();
    // Before the first step no row names the focus: the simulator does.
    if (const sim::Vessel* v = sim_.vessel(sim_.focus())) e.focus = v->name();
    // The files for other tools get a last sample at the end.
    if (analyse_) {
        NetworkSample now;
        watch_->gather(now);
        track(now, true);
    }
    for (const auto& [caption, name] : {std::pair{kMapCaption, "map-final.png"}, {kControllerCaption, "controller.png"}}) {
        const HWND window = sim_.windows().find_window(caption);
        if (!window) continue;
        e.windows.emplace_back(name, sim_.windows().render(window));
    }
    {
        // Never over the scenario this run started from.
        std::error_code ec;
        const char* name = !folder_.input().empty() && fs::equivalent(folder_ / kFinal, folder_.input(), ec) ? kFinalAside : kFinal;
        e.final_scenario = folder_ / name;
        if (name == kFinalAside)
            e.note = "note: " + (folder_ / kFinal).string() + " is the scenario this run started from; the final state is " +
                     (folder_ / name).string() + "\n";
        try {
            sim_.save_scenario(folder_ / name);
        } catch (const sim::FileWriteError& x) {
            e.final_error = x.reason();
        } catch (const std::exception& x) {
            e.final_error = x.what();
        }
    }
    const std::vector<std::string>& lines = sim::log().lines();
    for (std::size_t i = std::min(log_first_, lines.size()); i < lines.size(); ++i) e.log.append(lines[i]).append("\n");
}

// What the end's one pass over the run's findings gathers for the outputs after it.
struct Recorder::EndPass {
    EndPass(std::string focus_, std::string scenario_, double t0_, double t1_)
        : focus(std::move(focus_)), scenario(std::move(scenario_)), t0(t0_), t1(t1_), timeline(focus, t0, t1) {}
    std::string subject() const;  // what the pictures are titled after
    std::string focus, scenario;
    double t0, t1;  // the span of the charts and the exchange files
    TimelineBuilder timeline;
    SummaryTable totals;
    ReportPage page;
    std::vector<Contact> served_span;             // what the prediction's choice is checked against
    std::vector<VisibilityWindow> predicted_span;  // what the prediction is checked against
};

bool Recorder::finish(std::ostream& summary, RunEnd end) {
    const bool stopped_before = stop_ && stop_->load();
    end_here();
    const Ending& ending = *ending_;
    summary << ending.note;
    // readouts.csv: every row written, then flushed to the disk (on a thread of its own
    // while the other outputs are made), or named as failed.
    std::future<int> csv_closed;
    if (readouts_ && readouts_->is_open())
        csv_closed = std::async(std::launch::async, [csv = readouts_.get()] { return csv->close(); });
    std::future<int> links_closed = std::async(std::launch::async, [links = links_.get()] { return links->close(); });
    EndPass pass(has_last_ ? last_.focus : std::string(),
                 folder_.input().empty() ? std::string("(no scenario)") : folder_.input().filename().string(),
                 report_.first_time(ending.sim_time), report_.last_time(ending.sim_time));
    begin_pictures(pass);  // those that need nothing of the findings
    write_findings(pass);
    // The exchange files on a thread of their own while the pictures are drawn (each
    // reads what the run found, neither changes it).
    std::future<std::vector<ExchangeOutput::Written>> exchange;
    if (analyse_)
        exchange = std::async(std::launch::async, [&] {
            return exchange_->write(folder_, start_mjd_, pass.t0, pass.t1, pass.scenario,
                                    [this](const std::function<bool(const Contact&)>& each) { return each_contact(each); });
        });
    write_pictures(pass);
    if (exchange.valid()) ExchangeOutput::record(folder_, exchange.get());

    prediction_.collect(true, stop_, folder_);
    // A stop that came while the end waited for the prediction: the run ends as stopped
    // (one that came before is in `end` as the mode took it).
    const analysis::Prediction* made = prediction_.made();
    if (end == RunEnd::Complete && !stopped_before && made && made->cancelled && stop_ && stop_->load())
        end = RunEnd::Interrupted;
    ended_ = end;

    std::ostringstream table;
    write_report(pass, table);
    folder_.write("host.log", ending.log);
    if (csv_closed.valid()) readouts_->closed(csv_closed.get(), folder_);
    links_->closed(links_closed.get(), folder_);
    if (limit_) check_limit(table);
    const char* status = end == RunEnd::Complete        ? "complete"
                         : end == RunEnd::SessionFailed ? "session failed"
                                                        : "interrupted";
    if (folder_.write_manifest(folder_.failures().empty() ? status : std::string(status) + ", some outputs not written",
                               readouts_note()))
        folder_.written(folder_ / "manifest.txt");

    summary << table.str();
    summary << "Files written:\n";
    for (const auto& f : folder_.files()) summary << "  " << f.string() << "\n";
    if (!folder_.failures().empty()) {
        summary << "Files NOT written:\n";
        for (const auto& f : folder_.failures()) summary << "  " << f << "\n";
    }
    return folder_.failures().empty();
}

// One pass over what the run found, kept on disk: the files, the first rows of the
// report's tables, the timeline and the summary take each item as it comes.
void Recorder::write_findings(EndPass& pass) {
    TimelineBuilder& timeline = pass.timeline;
    SummaryTable& totals = pass.totals;
    ReportPage& page = pass.page;
    std::vector<Contact>& served_span = pass.served_span;
    std::vector<VisibilityWindow>& predicted_span = pass.predicted_span;
    page.contacts_rows = page.visibility_rows = 0;
    std::string row;
    page.contacts_csv = kContactsHeader;
    folder_.write_streamed("contacts.csv", kContactsHeader, [&](const std::function<void(std::string_view)>& put) {
        return each_contact([&](const Contact& c) {
            if (prediction_.covers(c)) served_span.push_back(c);
            row.clear();
            append_contact_row(row, c, start_mjd_);
            put(row);
            if (page.contacts_rows++ < page.max_rows) page.contacts_csv += row;
            timeline.add(c);
            totals.add(c);
            return true;
        });
    }, [this] { return findings_->contacts_error(); });
    page.visibility_csv = visibility_csv_header(watch_->analysis().bodies());
    folder_.write_streamed("visibility.csv", page.visibility_csv, [&](const std::function<void(std::string_view)>& put) {
        return each_window([&](const VisibilityWindow& w) {
            if (prediction_.covers(w)) predicted_span.push_back(w);
            row.clear();
            append_window_row(row, w, start_mjd_);
            put(row);
            if (page.visibility_rows++ < page.max_rows) page.visibility_csv += row;
            timeline.add(w);
            totals.add(w);
            return true;
        });
    }, [this] { return findings_->windows_error(); });
    if (!each_gap([&](const Gap& g) {
            timeline.add(g);
            totals.add(g);
            return true;
        }))
        folder_.fail(folder_ / "timeline.png", "the gaps kept on disk could not be read whole: " + findings_->gaps_error());
}


std::string Recorder::EndPass::subject() const {
    return (focus.empty() ? std::string("the focus vessel") : focus) + ", " + scenario;
}

void Recorder::begin_pictures(EndPass& pass) {
    report_.begin_pictures(folder_, pass.subject(), start_mjd_, links_->pictures(start_mjd_, pass.subject()),
                           ending_->windows);
}

void Recorder::write_pictures(EndPass& pass) {
    const Ending& ending = *ending_;
    if (ending.final_error.empty()) folder_.written(ending.final_scenario);
    else folder_.fail(ending.final_scenario, ending.final_error);
    report_.write_pictures(folder_, std::move(pass.timeline).finish(), pass.subject(), start_mjd_);
}

// The summary's tables into `table`, and report.html.
void Recorder::write_report(EndPass& pass, std::ostringstream& table) {
    const Ending& ending = *ending_;
    ReportPage& page = pass.page;
    pass.totals.write(table, focus_order_, ending.focus);
    if (const std::string note = readouts_note(); !note.empty()) table << "Note: " << note << "\n";
    if (analyse_ && !links_->off_reason().empty()) table << "Note: " << links_->off_reason() << "\n";
    table << prediction_.check_text(pass.predicted_span, pass.served_span, ending.sim_time);
    page.title = "Orvenet run: " + pass.scenario;
    page.summary = "simulation time " + format_time(ending.sim_time) + ", started " + utc_text(start_mjd_) + " UTC\n" +
                   table.str();
    report_.write_page(folder_, page);
}

// The findings are never cut: they alone may pass the limit, and the summary says so.
void Recorder::check_limit(std::ostringstream& table) {
    std::uintmax_t total = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder_.dir(), ec))
        if (entry.is_regular_file(ec)) total += entry.file_size(ec);
    if (total > limit_) {
        over_limit_ = "the out folder holds " + std::to_string(total) + " bytes, past its size limit (--max-out) of " +
                       std::to_string(limit_) + ": the run's findings (contacts, windows, gaps) are never cut";
        table << "Note: " << over_limit_ << "\n";
    }
}

}  // namespace runner
