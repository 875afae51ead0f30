// What comes for the focus vessel, for the live page: predicted on a thread of its own,
// again whenever what it rests on changes (another run, another focus vessel, vessels
// made or deleted, the focus vessel off its predicted track) and when the run has used up
// half of it. A frame gets the latest that holds, and the next events as of its time.
#pragma once

#include <functional>
#include <optional>

#include <cstdint>
#include <memory>
#include <string>

#include "analysis/prediction.h"
#include "exchange.h"

namespace sim {
class Simulator;
}

namespace live {

class PredictionFeed {
public:
    // Predictions of `horizon` seconds.
    explicit PredictionFeed(double horizon) : horizon_(horizon) {}

    // The frame's prediction (when one holds) and next events; a new prediction asked for
    // when one is due. `run` changes with each run; `dt` is the run's step.
    void fill(const sim::Simulator& sim, const analysis::VisibilityAnalysis& analysis, double dt, std::uint64_t run,
              Frame& f,
              const std::function<std::optional<analysis::PredictionPremise::Links>()>& links = {});

private:
    struct Premise {
        std::uint64_t run = 0;
        OBJHANDLE focus = nullptr;
        std::uint64_t vessels = 0;  // the simulator's vessel epoch
        bool operator==(const Premise&) const = default;
    };
    static constexpr double kOffTrack = 100;  // m from the predicted place: predicted again

    double horizon_;
    analysis::Predictor predictor_;
    Premise key_;  // what the last one asked for rests on
    double from_ = 0;
    std::uint64_t tag_ = 0, holds_from_tag_ = 0;
    std::shared_ptr<const analysis::Prediction> shown_;
    std::shared_ptr<const std::string> shown_json_;  // shown_ as a page reads it
};

}  // namespace live
