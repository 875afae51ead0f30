// What comes next: the focus vessel's free flight ahead, and when each network vessel
// will see it.
//
// A prediction starts from the simulator as it stands between two steps (its premise:
// the date, the step length, every vessel the analysis needs as the host moves it) and
// steps ahead as the host does: the bodies from the host's ephemeris, free flight by the
// host's integrator, landed vessels riding on their body; its steps are 10 s (or the
// run's, when longer). Its samples go through a VisibilityAnalysis of its own, so its
// windows follow the same rules, interpolation and precision as those the run finds:
// where nothing but free flight moves the vessels, they are the windows the run will
// find, to a fraction of a millisecond.
#pragma once

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/contacts.h"
#include "analysis/link_budget.h"
#include "analysis/visibility.h"
#include "sim/flight/free_flight.h"

namespace sim {
class Simulator;
}

namespace analysis {

// How one vessel moves: in free flight around a reference body, or standing on one.
struct Mover {
    bool landed = false;
    int body = 1;  // the reference body, as sim::BodyId (Earth)
    sim::OrbitState x{};  // in free flight: position and velocity relative to the body
    VECTOR3 local{0, 0, 0};  // landed: the place on the body's axes
};

struct PredictionPremise {
    double start_mjd = 0;  // at simulation time 0
    double sim_time = 0;   // now
    double dt = 1;         // the step
    double ut1_minus_utc = 0;
    std::string focus;  // empty: no focus vessel (then nothing is predicted)
    Mover focus_mover;
    std::vector<VisibilityAnalysis::Target> targets;
    std::vector<std::optional<Mover>> movers;  // per target: none when it does not exist or is the focus vessel
    std::vector<VisibilityAnalysis::Body> bodies;  // the Moon, the Sun
    std::uint64_t tag = 0;  // the caller's, handed back in the prediction
    // With a link budget: each window's data volume and highest rate, the focus vessel
    // keeping its antenna choice and its attitude.
    struct Links {
        std::shared_ptr<const LinkConfig> config;
        std::string focus_class;
        bool high_gain = false;
        VECTOR3 antenna_dir{0, 0, 0};  // global axes; zero: none known
    };
    std::optional<Links> links;
};

// The premise of a prediction from the simulator now, for the analysis' targets and
// bodies, at steps of `dt` seconds.
PredictionPremise premise_of(const sim::Simulator& sim, const VisibilityAnalysis& analysis, double dt);

struct Prediction {
    double from = 0, to = 0;  // simulation time, s
    std::string focus;
    // The focus vessel at every step of the first kTrackSpan: relative to Earth's centre
    // on global axes, and its place on the host's Earth-fixed axes.
    static constexpr double kTrackSpan = 2 * 86400.0;
    struct TrackPoint {
        double time = 0;
        StateVector state;
        VECTOR3 fixed{0, 0, 0};
    };
    std::vector<TrackPoint> track;
    double period = NAN;  // of the focus vessel's orbit around Earth at `from`, s; NaN when not bound or landed
    bool landed = false;  // the focus vessel stands on a body (it has no orbit)
    std::uint64_t tag = 0;  // the premise's
    // The focus vessel's predicted state at `time`, on the track (nothing outside it).
    std::optional<StateVector> focus_at(double time) const;
    // Whether the plug-in's band lets a station of the window's kind serve at some time of
    // it (ground stations below DEEP_SPACE_FLOOR, deep-space stations from it up), by the
    // track; a relay's, and one beyond the track, are kept.
    bool band_allows(const VisibilityWindow& window) const;
    std::vector<VisibilityWindow> windows;  // by acquisition; those open at `to` end there
    bool volumes = false;  // the windows have their data volumes (a link budget)
    // The network's choice by the plug-in's rules, with tracking on: who serves the focus
    // vessel when (kind "station" or "relay"), by acquisition; those serving at `from`
    // begin there and those serving at `to` end there (open_at_end). No signal figures.
    std::vector<Contact> serving;
    // The controller's own loss of signal: it shows 0.00 % on both links while its Moon
    // rule holds (see controller_sight_margin), whoever serves. Exact times, by start.
    struct SignalLoss {
        double from = 0, to = 0;
        bool from_start = false;   // lost already where the prediction starts
        bool open_at_end = false;  // still lost where it ends
    };
    std::vector<SignalLoss> signal_lost;
    // The run's step: the readouts, taken after each step, show a change at the first step
    // at or after it (step_after()).
    double step = 1;
    double step_after(double t) const;
    bool cancelled = false;  // cut short: `to` is where it stopped
    double asked = 0;        // the horizon asked for, s
    // " (cut short: N s of the M s asked for)" for a prediction cut short, else empty.
    std::string cut_text() const;
};

// The controller's Moon rule, as a number that is < 0 exactly while it cuts the signal:
// the vessel (at `vessel` from Earth's centre) within the Moon's sphere of influence, the
// Moon (at `moon`) nearer Earth than the vessel, and the Moon's centre within its radius
// of the whole line through the vessel along the Earth-vessel direction. It judges the
// line to Earth's centre, not to a station: a station's window can outlast it.
double controller_sight_margin(const VECTOR3& vessel, const VECTOR3& moon, double moon_radius);

// Predictions made on a thread of their own, one at a time: a new request cancels the
// one under way. The requests' premises are taken on the simulation's thread
// (premise_of); the predictions are read from any thread.
class Predictor {
public:
    Predictor();
    ~Predictor();
    Predictor(const Predictor&) = delete;
    Predictor& operator=(const Predictor&) = delete;

    void request(PredictionPremise premise, double horizon);
    // The last prediction finished (null before the first). A new one is a new object.
    std::shared_ptr<const Prediction> latest() const;
    // Whether a request is waiting or under way.
    bool busy() const;

private:
    void work(std::stop_token stop);

    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<std::pair<PredictionPremise, double>> pending_;
    bool working_ = false;
    std::atomic<bool> cancel_{false};
    std::shared_ptr<const Prediction> latest_;
    std::jthread thread_;  // last: it starts once the rest is in place
};

// What comes next for the focus vessel as of `now`, from a prediction's choice of
// stations; NaN where nothing of the kind comes within it.
struct NextEvents {
    double contact = NAN;  // the next station to begin serving
    std::string contact_station;
    double handover = NAN;  // the next change from one station to another without a gap
    std::string handover_from, handover_to;
    double gap_from = NAN, gap_to = NAN;  // the next stretch with no station: from <= now
                                          // while in one; to NaN when it outlasts the prediction
    // The controller's next loss of signal and its return, at the steps the readouts show
    // them: lost <= now while lost; back NaN when the loss outlasts the prediction.
    double signal_lost = NAN, signal_back = NAN;
};
NextEvents next_events(const Prediction& prediction, double now);

// The next `horizon` seconds from the premise. `cancel`, when given and set, stops it
// early (the result then says so).
Prediction predict(const PredictionPremise& premise, double horizon, const std::atomic<bool>* cancel = nullptr);

// The prediction as a table for the console: each window to come with its acquisition
// and loss in UTC, how long until it (simulation time), its length, its least range and
// highest elevation; then the next contact, hand-over and gap.
void print_passes(std::ostream& out, const Prediction& prediction, double start_mjd);

// A prediction against what then happened: the windows the run found and closed within
// the prediction's span (acquired at or after its start), each matched with the
// predicted window of the same vessel and focus vessel nearest in time.
struct PredictionCheck {
    std::size_t closed = 0;      // windows the run closed within the span
    std::size_t matched = 0;     // of them, predicted with AOS and LOS within the tolerance
    std::size_t unexpected = 0;  // predicted windows closing before `until` that did not happen
    double worst = 0;            // the largest AOS or LOS difference of the matched, s
};
PredictionCheck check_prediction(const Prediction& prediction, const std::vector<VisibilityWindow>& found, double until,
                                 double tolerance = 0.010);
// One line for the summary and the report.
std::string prediction_check_text(const Prediction& prediction, const PredictionCheck& check);

// The predicted choice against the contacts the run's network then made (from the
// controller's readouts, which show a change at the first step after it): each contact
// the run began and ended within the span is matched with a predicted one of the same
// vessel, kind and focus vessel that began and ended within one step before it.
struct ServingCheck {
    std::size_t closed = 0;      // contacts the run began and ended within the span
    std::size_t matched = 0;     // of them, as predicted
    std::size_t unexpected = 0;  // predicted contacts ending before `until` that did not happen
};
ServingCheck check_serving(const Prediction& prediction, const std::vector<Contact>& found, double until, double step);
std::string serving_check_text(const ServingCheck& check);

// The prediction as visibility.csv writes windows, under a line that says when it was
// made and for how long ahead.
std::string predicted_csv(const Prediction& prediction, double start_mjd, std::span<const VisibilityAnalysis::Body> bodies);

}  // namespace analysis
