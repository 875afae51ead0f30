/*
 * Runs the prediction asked for by ask() at most once, on a std::async thread that also writes
 * predicted.csv, while the run keeps stepping. start() takes a copy of the premise from the
 * simulator, so the thread needs no simulator. collect() moves the result into made_ and lists the
 * file in the folder, as written or failed. covers() and check_text() then use the span fixed at
 * start and the collected prediction. The thread watches cut_ for a stop.
 */
#include "prediction_output.h"

#include <chrono>

#include "out_folder.h"
#include "sim/simulator.h"

namespace runner {

namespace fs = std::filesystem;

void PredictionOutput::start(const sim::Simulator& sim, const analysis::VisibilityAnalysis& analysis,
                             const OutFolder& folder, double start_mjd,
                             std::optional<analysis::PredictionPremise::Links> links) {
    // Nothing asked for, or already started: every later call is a no-op.
    if (seconds_ <= 0 || started_) return;
    started_ = true;
    // The premise now; the prediction on a thread of its own while the run goes on.
    from_ = sim.sim_time();
    // covers() compares the run's windows and contacts against this span.
    to_ = from_ + seconds_;
    // predicted.csv is written there too.
    analysis::PredictionPremise premise = analysis::premise_of(sim, analysis, dt_);
    premise.links = std::move(links);
    // The lambda owns its premise and file path, and reads cut_ through a pointer. The
    // destructor's cut() is what ends it early.
    making_ = std::async(std::launch::async, [premise = std::move(premise), seconds = seconds_,
                                              file = folder / "predicted.csv", start_mjd, cut = &cut_] {
        Made m{analysis::predict(premise, seconds, cut), {}};
        m.error = write_or_reason(file, analysis::predicted_csv(m.prediction, start_mjd, premise.bodies));
        return m;
    });
}

void PredictionOutput::collect(bool wait, const std::atomic<bool>* stop, OutFolder& folder) {
    if (!making_.valid()) return;
    // Without `wait`, this returns at once unless the result is ready, so a step never blocks.
    if (!wait && making_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
    // A stop asked for while the end waits cuts the prediction short.
    while (making_.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        if (stop && stop->load(std::memory_order_relaxed)) cut();
    // After get() the future is no longer valid, so later calls return at the first check.
    Made done = making_.get();
    made_ = std::make_unique<analysis::Prediction>(std::move(done.prediction));
    const fs::path file = folder / "predicted.csv";
    std::error_code ec;
    // The size on disk is stored only when it can be read; otherwise bytes_ keeps its last value.
    if (const std::uintmax_t bytes = fs::file_size(file, ec); !ec) bytes_.store(bytes);
    if (done.error.empty()) folder.written(file);
    else folder.fail(file, done.error);
}

std::string PredictionOutput::check_text(const std::vector<analysis::VisibilityWindow>& windows,
                                         const std::vector<analysis::Contact>& contacts, double until) const {
    if (!made_) return {};
    return analysis::prediction_check_text(*made_, analysis::check_prediction(*made_, windows, until)) + "\n" +
           analysis::serving_check_text(analysis::check_serving(*made_, contacts, until, dt_)) + "\n";
}

}  // namespace runner
