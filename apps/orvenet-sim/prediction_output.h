// The prediction as an output of the run (--predict): made on a thread of its own from
// the simulator as the run first steps, written to predicted.csv, and at the end checked
// against the windows and contacts the run then found.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/prediction.h"

namespace sim {
class Simulator;
}

namespace runner {

class OutFolder;

class PredictionOutput {
public:
    ~PredictionOutput() { cut(); }  // nobody waits for it any more

    // With `seconds` > 0: the windows of the `seconds` ahead, predicted at steps of `dt`.
    void ask(double seconds, double dt) {
        seconds_ = seconds;
        dt_ = dt;
    }
    // The prediction from the simulator as it stands, when asked for and not made yet.
    // Asked for and not started yet.
    bool pending() const { return seconds_ > 0 && !started_; }
    // With `links`, its windows' data volumes.
    void start(const sim::Simulator& sim, const analysis::VisibilityAnalysis& analysis, const OutFolder& folder,
               double start_mjd, std::optional<analysis::PredictionPremise::Links> links = std::nullopt);
    // Stops a prediction under way: predicted.csv and the summary then hold what it found
    // so far and say that it was cut short.
    void cut() { cut_.store(true, std::memory_order_relaxed); }
    // predicted.csv listed in `folder` once the prediction is made (`wait`: waiting for it;
    // `stop` set meanwhile cuts it short).
    void collect(bool wait, const std::atomic<bool>* stop, OutFolder& folder);

    // The prediction once collected (null before, or when none was asked for).
    const analysis::Prediction* made() const { return made_.get(); }
    // predicted.csv's size, bytes (any thread).
    std::uintmax_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
    // Whether a window or contact the run found lies within the span predicted: those
    // the check weighs.
    bool covers(const analysis::VisibilityWindow& w) const {
        return started_ && w.los_crossing && w.aos >= from_ && w.los <= to_;
    }
    bool covers(const analysis::Contact& c) const {
        return started_ && !c.open_at_end && c.acquisition >= from_ && c.loss <= to_;
    }
    // The summary's lines on how the prediction held (empty when none was made).
    std::string check_text(const std::vector<analysis::VisibilityWindow>& windows,
                           const std::vector<analysis::Contact>& contacts, double until) const;

private:
    // The prediction, and why predicted.csv could not be written (empty when it was):
    // both made on a thread of their own.
    struct Made {
        analysis::Prediction prediction;
        std::string error;
    };
    double seconds_ = 0, dt_ = 1;
    bool started_ = false;
    double from_ = 0, to_ = 0;  // its span
    std::atomic<bool> cut_{false};  // before the prediction that reads it
    std::future<Made> making_;
    std::unique_ptr<analysis::Prediction> made_;
    std::atomic<std::uintmax_t> bytes_{0};
};

}  // namespace runner
