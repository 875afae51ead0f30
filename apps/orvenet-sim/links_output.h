// The link budget as an output of the run: the budget of the serving links every step
// (every network vessel in view with --links all), links.csv a row per link every step
// or every --links-every seconds, and the contacts' data volumes and least margins
// (counted by a contact tracker of its own, fed with the same rows as the findings', so
// the contacts are the same). Without config/Orvenet/Links.cfg, or with one that is refused,
// the run goes on without a budget and the summary says why.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/batch_lane.h"
#include "analysis/links.h"
#include "analysis/prediction.h"
#include "analysis/report.h"
#include "row_file.h"

namespace sim {
class Simulator;
}

namespace runner {

class OutFolder;

class LinksOutput {
public:
    // Reads the link configuration under `root` for the network `analysis` watches, and
    // creates links.csv in `folder` (rows from simulation time `time`).
    LinksOutput(const std::filesystem::path& root, const analysis::VisibilityAnalysis& analysis, OutFolder& folder,
                double time);
    ~LinksOutput();

    // Every network vessel in view, not only the serving ones; a row every `seconds` of
    // simulation time at most (0: every step).
    void judge_all(bool all) { all_ = all; }
    void rows_every(double seconds) { every_ = seconds; }

    bool on() const { return watch_ != nullptr; }
    // Why there is no budget (empty when there is one).
    const std::string& off_reason() const { return off_reason_; }

    // A step's budgets into `out`, the contacts' volumes counted (on one thread, in step
    // order). Nothing without a budget.
    void judge(const analysis::NetworkSample& sample, const analysis::ReadoutRow& row,
               std::vector<analysis::LinkBudget>& out);
    // The data volume and least margin of a contact the findings hold (after the steps
    // were judged).
    void add_volume(analysis::Contact& contact) const;
    // `room(bytes)`: whether the out folder has room for that many more of links.csv's
    // bytes (asked on a thread of the rows' own); once it has not, the rows stop.
    void rows_room(std::function<bool(std::size_t)> room) { room_ = std::move(room); }
    // links.csv's rows of a step (on one thread, in step order): `budgets` are taken (left
    // with other budgets' storage), and written on a thread of their own.
    void write(double time, double start_mjd, const std::string& focus, std::vector<analysis::LinkBudget>& budgets);
    // To the disk and closed: 0, or the errno of what went wrong first (any thread, once
    // write() is no longer called: the end's other outputs are made meanwhile).
    int close();
    // The rows handed over are written (or let go after an error), and no more are asked
    // room for: before what room() reads goes away.
    void end_rows();
    // After close(): a file that is not whole is named in `folder`.
    void closed(int error, OutFolder& folder);

    // budget.png (the serving links' margin and rate over the run) and doppler.png (the
    // longest station passes' Doppler curves), titled after `subject`, by file name, each
    // drawn when called (on any one thread once the steps are judged); none without a
    // budget.
    std::vector<std::pair<std::string, std::function<analysis::Drawing()>>> pictures(double start_mjd,
                                                                                     const std::string& subject) const;
    // A watch of its own on the same configuration (null without a budget), for a live
    // view on another thread than judge()'s.
    std::unique_ptr<analysis::LinkWatch> make_watch() const;
    // What a prediction from the simulator now needs to give its windows their volumes
    // (the antenna the controller shows in `row`); none without a budget.
    std::optional<analysis::PredictionPremise::Links> for_prediction(const sim::Simulator& sim,
                                                                     const analysis::ReadoutRow& row) const;
    // Bytes in links.csv and held for it (any thread).
    std::uintmax_t bytes() const { return rows_.written() + rows_.held(); }
    // Where the rows stopped for the size limit; empty when they did not.
    std::string limit_note() const;

private:
    std::unique_ptr<analysis::LinkWatch> watch_;
    // The contacts as the budget counts them: those that ended by (kind, acquisition),
    // and the tracker's open ones.
    analysis::ContactTracker volumes_;
    std::map<std::pair<std::string, double>, std::pair<double, double>> ended_;
    // For the pictures: the serving links' margins and rates, the station passes' Doppler.
    analysis::SignalHistory history_;
    analysis::DopplerPasses doppler_;
    std::string off_reason_;
    std::filesystem::path root_;
    bool all_ = false;
    double every_ = 0;
    double next_row_ = -INFINITY;
    // A step's rows, on their way to the rows' thread.
    struct Rows {
        double time = 0, start_mjd = 0;
        std::string focus;
        std::vector<analysis::LinkBudget> budgets;
    };
    void write_rows(Rows& rows);  // on the rows' thread
    std::function<bool(std::size_t)> room_;
    analysis::LinkRowWriter row_writer_;
    RowFile rows_;
    std::filesystem::path file_;
    std::string line_;
    std::atomic<bool> full_{false};
    double full_at_ = 0;
    // Last: its thread ends first. Formatting the rows is about half the budget's work; on
    // a thread of its own it takes the processor the run leaves free, beside the judging
    // (with --links all, the run would otherwise wait for one thread doing both).
    std::unique_ptr<analysis::BatchLane<Rows>> rows_lane_;
};

}  // namespace runner
