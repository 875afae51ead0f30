/*
 * Runs once a frame on the host thread. It decides whether the focus vessel's latest prediction
 * still holds, asks the predictor's own thread for a new one when one is due, and puts the
 * prediction that holds into the frame as its tag, its JSON and the next events. The premise key
 * (run, focus, vessel epoch) and holds_from_tag_ together decide which finished prediction a frame
 * may show.
 */
#include "prediction_feed.h"

#include <cmath>
#include <optional>

#include "protocol.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace live {

void PredictionFeed::fill(const sim::Simulator& sim, const analysis::VisibilityAnalysis& analysis, double dt,
                          std::uint64_t run, Frame& f,
                          const std::function<std::optional<analysis::PredictionPremise::Links>()>& links) {
    const double t = sim.sim_time();
    const Premise key{run, sim.focus(), sim.vessel_epoch()};
    std::shared_ptr<const analysis::Prediction> latest = predictor_.latest();
    // A prediction made since the premise last changed holds (one made again only
    // because the run used it up does not void the one before).
    bool holds = latest && latest->tag >= holds_from_tag_ && key == key_;
    // A changed premise makes a request due at once. Otherwise a request is only considered while
    // the predictor is idle, so requests never pile up behind a running one.
    bool changed = !(key == key_), due = changed;
    if (!due && !predictor_.busy()) {
        // A request is due once half the horizon has passed since the last one: with a horizon of
        // 86400 s asked at t = 1000, the next is due at t = 44200.
        due = t >= from_ + horizon_ / 2;
        if (holds) {
            const sim::Vessel* v = sim.vessel(sim.focus());
            const std::optional<analysis::StateVector> expected = latest->focus_at(t);
            const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
            using sim::operator-;
            // The negated <= also counts a NaN distance as off track.
            changed = v && expected && !(sim::length(v->global_pos - sim.global_pos(earth) - expected->pos) <= kOffTrack);
            due = due || changed;
        }
    }
    if (due) {
        key_ = key;
        from_ = t;
        analysis::PredictionPremise premise = analysis::premise_of(sim, analysis, dt);
        premise.tag = ++tag_;
        if (links) premise.links = links();  // the passes' data volumes
        if (changed) holds_from_tag_ = tag_;
        predictor_.request(std::move(premise), horizon_);
    }
    holds = holds && !changed;
    if (!holds) return;
    if (latest != shown_) {
        shown_ = latest;
        const double span = horizon_ / 2 + 2 * (std::isfinite(latest->period) ? latest->period : 86400.0);
        shown_json_ = std::make_shared<const std::string>(prediction_json(*latest, latest->tag, span));
    }
    f.prediction = latest->tag;
    f.prediction_json = shown_json_;
    f.next = analysis::next_events(*latest, t);
}

}  // namespace live
