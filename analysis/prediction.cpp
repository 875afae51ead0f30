#include "analysis/prediction.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <iomanip>
#include <ostream>

#include "analysis/batch_lane.h"
#include "analysis/contacts.h"
#include "analysis/utc.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace analysis {

using sim::operator+;
using sim::operator-;
using sim::operator*;

namespace {

// The prediction's step: ten times the run's usual one, at a tenth of the cost. Windows
// come out within 0.25 ms of those a run finds from 1 s steps (a day of default, gto and
// lunar: at most 0.24 ms, in gto; 15 s steps would leave 1.3 ms).
constexpr double kStep = 10;
// Samples handed to the analysis' thread at a time.
constexpr std::size_t kSampleBatch = 64;

constexpr double kBodyRadius[3] = {sim::kSunRadius, sim::kEarthRadius, sim::kMoonRadius};

Mover mover_of(const sim::Vessel& v) {
    Mover m;
    m.body = sim::reference_body(v.state);
    m.landed = v.state.status == sim::VesselState::Status::Landed;
    if (m.landed) m.local = sim::surface_point(v.state.lng, v.state.lat, kBodyRadius[m.body]);
    else m.x = {v.state.rpos.x, v.state.rpos.y, v.state.rpos.z, v.state.rvel.x, v.state.rvel.y, v.state.rvel.z};
    return m;
}

// Which network vessels serve the focus vessel, by the plug-in's rules: below RELAY_CEILING the
// nearest ground station while it stands above the horizon and the nearest relay
// satellite; up to DEEP_SPACE_FLOOR the ground station alone; above that the deep-space station.
// The nearest is found as the plug-in finds it, so equal distances go to the last slot.
struct Choice {
    int station = -1, relay = -1;  // target index, or none
    bool operator==(const Choice&) const = default;
};

// The kind of station the plug-in's band lets serve a vessel at `pos` (from Earth's
// centre): ground stations below DEEP_SPACE_FLOOR, deep-space stations from it up.
NetworkKind stations_for(const VECTOR3& pos) {
    const double altitude = sim::length(pos) - kSphereRadius;
    return altitude < DEEP_SPACE_FLOOR ? NetworkKind::GroundStation : NetworkKind::DeepSpaceStation;
}

constexpr double kChangeTolerance = 1e-4;  // s: how closely a change of choice is timed
constexpr double kSignalTolerance = 1e-6;  // s: and the controller's loss of signal

// Orbits at least this long (a geostationary relay's day) fly kSlowSteps steps at once;
// their places in between lie on the Hermite curve through both ends: within a
// millimetre of stepping each, at a sixth of the cost.
constexpr double kSlowPeriod = 43200;  // s
constexpr int kSlowSteps = 6;

// The period of an orbit around body `body` (as BodyId), s; NaN when it is not bound.
double orbit_period(const sim::OrbitState& x, int body) {
    const double gm = sim::kBodyGM[body];
    const double r = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
    const double v2 = x[3] * x[3] + x[4] * x[4] + x[5] * x[5];
    const double a = 1 / (2 / r - v2 / gm);
    return a > 0 ? 2 * M_PI * std::sqrt(a * a * a / gm) : NAN;
}

class ServingTrack {
public:
    ServingTrack(const std::vector<VisibilityAnalysis::Target>& targets, const std::string& focus)
        : targets_(targets), focus_(focus), prev_(targets.size()), prev_present_(targets.size(), 0) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].name == focus) focus_target_ = int(i);
    }

    void add(double t, const StateVector& focus, std::span<const StateVector* const> states) {
        const Choice now = choose(focus.pos, [&](std::size_t i) { return states[i] ? &states[i]->pos : nullptr; });
        if (!started_) {
            started_ = true;
            change(t, now);
        } else if (!(now == current_)) {
            // The choice can change more than once within a step: each change in turn.
            weigh(focus, states, t);
            double a = prev_t_;
            for (int changes = 0; changes < 16 && !(current_ == now); ++changes) {
                double lo = a, hi = t;
                Choice at_hi = now;
                while (hi - lo > kChangeTolerance) {
                    const double m = 0.5 * (lo + hi);
                    const Choice c = choose_between(focus, states, t, m);
                    if (c == current_) lo = m;
                    else {
                        hi = m;
                        at_hi = c;
                    }
                }
                change(hi, at_hi);
                a = hi;
            }
            if (!(current_ == now)) change(t, now);
        }
        prev_t_ = t;
        prev_focus_ = focus;
        for (std::size_t i = 0; i < states.size(); ++i) {
            prev_present_[i] = states[i] != nullptr;
            if (states[i]) prev_[i] = *states[i];
        }
    }

    // The stretches of service, those still open ending at `end`.
    std::vector<Contact> finish(double end) {
        for (Open* o : {&station_, &relay_})
            if (o->target >= 0) close(*o, end, true);
        std::stable_sort(out_.begin(), out_.end(),
                         [](const Contact& a, const Contact& b) { return a.acquisition < b.acquisition; });
        return std::move(out_);
    }

private:
    struct Open {
        int target = -1;
        double since = 0;
    };

    // `place_of(i)`: where target i is, or null when it is not there.
    template <class PlaceOf>
    Choice choose(const VECTOR3& focus, PlaceOf place_of) const {
        const double r = sim::length(focus);
        const double altitude = r - kSphereRadius;
        const NetworkKind stations = stations_for(focus);
        Choice c;
        // Squared distances: they order as the distances do.
        double station_d2 = INFINITY, relay_d2 = INFINITY;
        for (std::size_t i = 0; i < targets_.size(); ++i) {
            const NetworkKind kind = targets_[i].kind;
            if (kind != stations && kind != NetworkKind::Relay) continue;
            // The focus vessel is never its own station or relay, as in the plug-in's
            // searches (a station in focus is not one of the candidates).
            if (int(i) == focus_target_) continue;
            const VECTOR3* at = place_of(i);
            if (!at) continue;
            const VECTOR3 d = *at - focus;
            const double d2 = sim::dot(d, d);
            if (kind == NetworkKind::Relay) {
                if (d2 <= relay_d2) relay_d2 = d2, c.relay = int(i);
            } else if (d2 <= station_d2) {
                station_d2 = d2, c.station = int(i);
            }
        }
        const double station_d = std::sqrt(station_d2);
        const double horizon = std::sqrt((altitude + kSphereRadius) * (altitude + kSphereRadius) - kSphereRadius2);
        if (!(horizon >= station_d)) c.station = -1;
        if (!(altitude < RELAY_CEILING)) c.relay = -1;
        return c;
    }

    // Which targets can be the nearest of their kind anywhere between the last sample and
    // the one at t; the others are left out of the search for the change. On the curves
    // between two samples, a target's distance d stays within
    //   |d - d(last)| <= |p - p(last)| + 4/27 h (|v(last)| + |v|)
    // (p, v relative to the focus vessel, h the step: the Hermite basis functions' bounds).
    // A target whose least distance lies above another's greatest is never the nearest:
    // the choice is the same without it.
    void weigh(const StateVector& focus, std::span<const StateVector* const> states, double t) {
        constexpr int kKinds = 3;  // NetworkKind's
        auto kind_of = [&](std::size_t i) { return int(targets_[i].kind); };
        const double h = t - prev_t_;
        low_.assign(states.size(), -INFINITY);
        double nearest[kKinds] = {INFINITY, INFINITY, INFINITY};  // the least greatest distance, per kind
        for (std::size_t i = 0; i < states.size(); ++i) {
            const int kind = kind_of(i);
            if (int(i) == focus_target_) {
                low_[i] = INFINITY;  // never chosen
                continue;
            }
            if (!states[i] || !prev_present_[i]) continue;  // weighed in full
            const StateVector before{prev_[i].pos - prev_focus_.pos, prev_[i].vel - prev_focus_.vel};
            const StateVector after{states[i]->pos - focus.pos, states[i]->vel - focus.vel};
            const double d = sim::length(before.pos);
            // (With a metre and a part in 1e9 to spare for rounding.)
            const double spread = sim::length(after.pos - before.pos) +
                                  4.0 / 27.0 * h * (sim::length(before.vel) + sim::length(after.vel)) + 1 + 1e-9 * d;
            low_[i] = d - spread;
            nearest[kind] = std::min(nearest[kind], d + spread);
        }
        weighed_.assign(states.size(), 1);
        for (std::size_t i = 0; i < states.size(); ++i) {
            if (low_[i] > nearest[kind_of(i)]) weighed_[i] = 0;
        }
    }

    // The choice at m, on the curves between the last sample and the one at t (only the
    // places of those weighed).
    Choice choose_between(const StateVector& focus, std::span<const StateVector* const> states, double t, double m) {
        const VECTOR3 f = interpolate_position(prev_focus_, focus, prev_t_, t, m);
        mid_.resize(states.size());
        return choose(f, [&](std::size_t i) -> const VECTOR3* {
            if (!states[i] || !weighed_[i]) return nullptr;
            if (!prev_present_[i]) return &states[i]->pos;
            mid_[i] = interpolate_position(prev_[i], *states[i], prev_t_, t, m);
            return &mid_[i];
        });
    }

    void change(double t, Choice to) {
        if (station_.target != to.station) {
            if (station_.target >= 0) close(station_, t, false);
            station_ = {to.station, t};
        }
        if (relay_.target != to.relay) {
            if (relay_.target >= 0) close(relay_, t, false);
            relay_ = {to.relay, t};
        }
        current_ = to;
    }

    void close(Open& o, double t, bool at_end) {
        Contact c;
        c.vessel = targets_[std::size_t(o.target)].name;
        c.kind = targets_[std::size_t(o.target)].kind == NetworkKind::Relay ? "relay" : "station";
        c.acquisition = o.since;
        c.loss = t;
        c.open_at_end = at_end;
        c.focus = focus_;
        out_.push_back(std::move(c));
        o.target = -1;
    }

    const std::vector<VisibilityAnalysis::Target>& targets_;
    std::string focus_;
    int focus_target_ = -1;
    bool started_ = false;
    Choice current_;
    Open station_, relay_;
    double prev_t_ = 0;
    StateVector prev_focus_;
    std::vector<StateVector> prev_;
    std::vector<char> prev_present_;
    std::vector<VECTOR3> mid_;     // places between samples
    std::vector<double> low_;      // per target: its least distance between samples
    std::vector<char> weighed_;    // per target: whether the search between samples weighs it
    std::vector<Contact> out_;
};

// The controller's own loss of signal over the flight: the spans its Moon rule holds,
// timed on the Hermite curves between samples as the network's changes are.
class SignalTrack {
public:
    explicit SignalTrack(double moon_radius) : radius_(moon_radius) {}

    void add(double t, const StateVector& focus, const StateVector& moon) {
        const bool lost = controller_sight_margin(focus.pos, moon.pos, radius_) < 0;
        if (!started_) {
            started_ = true;
            if (lost) out_.push_back({t, t, true, false});
        } else if (lost != lost_) {
            // Timed closely: the readouts show it at the first step after.
            double lo = prev_t_, hi = t;
            while (hi - lo > kSignalTolerance) {
                const double m = 0.5 * (lo + hi);
                const VECTOR3 f = interpolate_position(prev_focus_, focus, prev_t_, t, m);
                const VECTOR3 b = interpolate_position(prev_moon_, moon, prev_t_, t, m);
                if ((controller_sight_margin(f, b, radius_) < 0) == lost_) lo = m;
                else hi = m;
            }
            if (lost) out_.push_back({hi, hi, false, false});
            else out_.back().to = hi;
        }
        lost_ = lost;
        prev_t_ = t;
        prev_focus_ = focus;
        prev_moon_ = moon;
    }

    std::vector<Prediction::SignalLoss> finish(double end) {
        if (lost_ && !out_.empty()) {
            out_.back().to = end;
            out_.back().open_at_end = true;
        }
        return std::move(out_);
    }

private:
    double radius_;
    bool started_ = false, lost_ = false;
    double prev_t_ = 0;
    StateVector prev_focus_, prev_moon_;
    std::vector<Prediction::SignalLoss> out_;
};

// What the flight hands the analysis at each sample: the focus vessel, the network
// vessels (null where a vessel is not there) and the bodies, relative to Earth's centre.
struct Sample {
    double t = 0;
    StateVector focus;
    std::vector<StateVector> states;
    std::vector<const StateVector*> pointers;  // into states
    std::vector<StateVector> bodies;
};

}  // namespace

double controller_sight_margin(const VECTOR3& vessel, const VECTOR3& moon, double moon_radius) {
    const VECTOR3 a = vessel - moon;  // the vessel from the Moon's centre
    const double to_earth = sim::length(vessel);
    // The vessel's reference body is the Moon only within its sphere of influence.
    const double outside = sim::length(a) - sim::kMoonSphereOfInfluence;
    // The Moon's centre from the whole line through the vessel along the Earth-vessel
    // direction, and whether the Moon is the nearer to Earth of the two.
    const double along = sim::dot(a, vessel) / to_earth;
    const double miss = std::sqrt(std::fabs(sim::dot(a, a) - along * along));
    const double farther = sim::length(moon) - to_earth;
    return std::max({outside, farther, miss - moon_radius});
}

double Prediction::step_after(double t) const {
    if (!(step > 0)) return t;
    const double k = std::ceil((t - from) / step - 1e-9);
    return from + std::max(k, 0.0) * step;
}

PredictionPremise premise_of(const sim::Simulator& sim, const VisibilityAnalysis& analysis, double dt) {
    PredictionPremise p;
    p.dt = dt;
    p.start_mjd = sim.start_mjd();
    p.sim_time = sim.sim_time();
    p.ut1_minus_utc = sim.ephemeris().ut1_minus_utc();
    p.targets = analysis.targets();
    p.bodies = analysis.bodies();
    const OBJHANDLE focus = sim.focus();
    if (const sim::Vessel* f = sim.vessel(focus)) {
        p.focus = f->name();
        p.focus_mover = mover_of(*f);
    }
    for (const auto& t : p.targets) {
        const OBJHANDLE h = sim.find_object(t.name);
        const sim::Vessel* v = sim.vessel(h);
        p.movers.push_back(v && h != focus ? std::optional<Mover>(mover_of(*v)) : std::nullopt);
    }
    return p;
}

namespace {

// The vessels of a prediction flying ahead as the host moves them: those in free flight
// by the host's integrator (those on long orbits, a relay's day, at longer steps), those
// landed riding on their body; each one's state relative to Earth's centre at a sample.
class MoversAhead {
public:
    MoversAhead(const PredictionPremise& p, sim::Ephemeris& ephemeris)
        : p_(p), ephemeris_(ephemeris), flight_of_(p.movers.size(), -1), slow_of_(p.movers.size(), -1) {
        // The focus vessel first in the integrator's list.
        if (!p.focus_mover.landed) flights_.push_back({nullptr, p.focus_mover.body, p.focus_mover.x});
        for (std::size_t i = 0; i < p.movers.size(); ++i) {
            if (!p.movers[i] || p.movers[i]->landed) continue;
            const Mover& m = *p.movers[i];
            if (orbit_period(m.x, m.body) >= kSlowPeriod) {
                slow_of_[i] = int(slow_.size());
                slow_.push_back({nullptr, m.body, m.x});
            } else {
                flight_of_[i] = int(flights_.size());
                flights_.push_back({nullptr, m.body, m.x});
            }
        }
        slow_curve_.resize(slow_.size());
    }

    // The bodies at simulation time t: every place() after it is at t.
    void at(double t) {
        ephemeris_.states(p_.start_mjd + t / sim::kSecondsPerDay, now_);
        for (int b = 0; b < 3; ++b)
            centre_[b] = b == int(sim::BodyId::Earth) ? StateVector{}
                                                      : StateVector{now_.pos[b] - now_.pos[1], now_.vel[b] - now_.vel[1]};
    }
    const sim::BodyStates& bodies() const { return now_; }
    // A body's state relative to Earth's centre.
    const StateVector& centre(int body) const { return centre_[body]; }
    // The focus vessel's state, and target i's (which has a mover), at the time of at().
    StateVector focus(double t) const { return place(p_.focus_mover, 0, -1, t); }
    StateVector target(std::size_t i, double t) const { return place(*p_.movers[i], flight_of_[i], slow_of_[i], t); }

    // One step of the vessels on short orbits, from t.
    void fly(double t, double h) { sim::fly(sim::step_bodies(ephemeris_, p_.start_mjd, t, h), h, flights_); }
    // The slow ones' next long step, from where the last one ended (start_slow() says
    // where the first begins): kSlowSteps steps of `step`, ending on `end` at the latest.
    void fly_slow(double step, double end) {
        slow_from_ = slow_to_;
        std::vector<sim::OrbitState> before(slow_.size());
        for (std::size_t k = 0; k < slow_.size(); ++k) before[k] = slow_[k].x;
        const double h = std::min(kSlowSteps * step, end - slow_from_);
        if (!slow_.empty()) sim::fly(sim::step_bodies(ephemeris_, p_.start_mjd, slow_from_, h), h, slow_);
        slow_to_ = end - slow_from_ <= kSlowSteps * step ? end : slow_from_ + h;
        const double span = slow_to_ - slow_from_;
        for (std::size_t k = 0; k < slow_.size(); ++k) {
            const sim::OrbitState &a = before[k], &b = slow_[k].x;
            const VECTOR3 p0{a[0], a[1], a[2]}, v0{a[3] * span, a[4] * span, a[5] * span};
            const VECTOR3 p1{b[0], b[1], b[2]}, v1{b[3] * span, b[4] * span, b[5] * span};
            slow_curve_[k] = {p0, v0, (p1 - p0) * 3.0 - v0 * 2.0 - v1, (p0 - p1) * 2.0 + v0 + v1};
        }
    }
    void start_slow(double from) { slow_to_ = from; }
    // Where the slow ones' long step ends.
    double slow_to() const { return slow_to_; }

private:
    StateVector place(const Mover& m, int flight, int slow_flight, double t) const {
        const StateVector& c = centre_[m.body];
        if (m.landed) {
            const MATRIX3& r = now_.rot[m.body];
            const double spin = m.body == int(sim::BodyId::Earth) ? sim::kEarthSpinRate : 0.0;
            return {c.pos + sim::mul(r, m.local), c.vel + sim::mul(r, VECTOR3{-m.local.z, 0, m.local.x} * spin)};
        }
        if (slow_flight >= 0) {
            const std::array<VECTOR3, 4>& k = slow_curve_[std::size_t(slow_flight)];
            const double h = slow_to_ - slow_from_, s = (t - slow_from_) / h;
            return {c.pos + (k[0] + (k[1] + (k[2] + k[3] * s) * s) * s),
                    c.vel + (k[1] + (k[2] * 2.0 + k[3] * (3 * s)) * s) * (1 / h)};
        }
        const sim::OrbitState& x = flights_[std::size_t(flight)].x;
        return {c.pos + VECTOR3{x[0], x[1], x[2]}, c.vel + VECTOR3{x[3], x[4], x[5]}};
    }

    const PredictionPremise& p_;
    sim::Ephemeris& ephemeris_;
    std::vector<sim::Flight> flights_, slow_;
    std::vector<int> flight_of_, slow_of_;  // per target: its place in flights_ or slow_, or -1
    // The slow ones between slow_from_ and slow_to_: each one's place as a cubic in the
    // fraction s of the long step, p(s) = c[0] + c[1] s + c[2] s^2 + c[3] s^3 (the Hermite
    // curve through both ends), worked out once per long step.
    std::vector<std::array<VECTOR3, 4>> slow_curve_;
    double slow_from_ = 0, slow_to_ = 0;
    sim::BodyStates now_;
    StateVector centre_[3];
};

}  // namespace

namespace {

// Each predicted window's data volume and highest rate: while a window is open, the
// budget of its link at its first sample and at least every kRateEvery after, its rate
// held in between (and over the part of a step before its acquisition or after its loss).
// Windows are kept as they close, with their volumes.
class WindowVolumes {
public:
    static constexpr double kRateEvery = 60;  // s

    WindowVolumes(const PredictionPremise& p, VisibilityAnalysis& analysis) : p_(p), analysis_(analysis) {
        if (!p.links || !p.links->config) return;
        open_.resize(p.targets.size());
        vessel_ = &p.links->config->vessel(p.links->focus_class);
        analysis_.hand_over([this](std::size_t i, const VisibilityWindow& w) {
            VisibilityWindow done = w;
            Open& o = open_[i];
            if (o.judged) {
                o.bits += o.rate * std::max(0.0, w.los - o.at);
                done.volume_bits = o.bits;
                done.max_rate_bps = o.max_rate;
            }
            o = {};
            closed_.push_back(std::move(done));
        });
    }
    bool on() const { return vessel_ != nullptr; }

    template <class Sample>
    void add(const Sample& s) {
        if (!on()) return;
        filled_ = false;
        for (std::size_t i = 0; i < open_.size(); ++i) {
            Open& o = open_[i];
            if (!analysis_.is_open(i) || !s.pointers[i]) continue;
            if (o.judged) {
                o.bits += o.rate * (s.t - o.at);
                o.at = s.t;
                if (s.t < o.next) continue;
            }
            // The first sample of a window counts from its acquisition.
            const double from = o.judged ? s.t : std::min(s.t, analysis_.open_since(i));
            o.rate = rate(s, i);
            o.bits += o.judged ? 0 : o.rate * (s.t - from);
            o.max_rate = std::max(o.max_rate, o.rate);
            o.at = s.t;
            o.next = s.t + kRateEvery;
            o.judged = true;
        }
    }
    // Every window: those that closed with their volumes, and those still open.
    std::vector<VisibilityWindow> windows() {
        if (!on()) return analysis_.windows();
        std::vector<VisibilityWindow> out = std::move(closed_);
        for (auto& [i, w] : analysis_.open_windows()) {
            if (open_[i].judged) {
                w.volume_bits = open_[i].bits;
                w.max_rate_bps = open_[i].max_rate;
            }
            out.push_back(std::move(w));
        }
        std::stable_sort(out.begin(), out.end(), [](const VisibilityWindow& a, const VisibilityWindow& b) { return a.aos < b.aos; });
        return out;
    }

private:
    struct Open {
        bool judged = false;
        double rate = 0, max_rate = 0, bits = 0;
        double at = 0, next = 0;
    };
    template <class Sample>
    double rate(const Sample& s, std::size_t i) {
        LinkMoment m;
        m.focus = s.focus;
        if (!filled_) {  // once a sample
            states_.resize(s.states.size());
            for (std::size_t k = 0; k < s.states.size(); ++k) states_[k] = s.pointers[k] ? s.states[k] : StateVector{};
            filled_ = true;
        }
        m.targets = states_;
        m.bodies = s.bodies;
        m.body_shapes = p_.bodies;
        m.high_gain = p_.links->high_gain;
        m.antenna_dir = p_.links->antenna_dir;
        m.vessel = vessel_;
        // A relay whose terminal is not there has no path.
        if (p_.targets[i].kind == NetworkKind::Relay && !s.pointers[p_.links->config->receivers[i].feeder.terminal_index])
            return 0;
        scratch_.clear();
        budget_link(*p_.links->config, p_.targets, i, m, scratch_);
        return scratch_.empty() ? 0 : scratch_.front().rate_bps;
    }

    const PredictionPremise& p_;
    VisibilityAnalysis& analysis_;
    const VesselLinkClass* vessel_ = nullptr;
    std::vector<Open> open_;
    std::vector<VisibilityWindow> closed_;
    std::vector<StateVector> states_;  // the sample's, absent ones zero
    bool filled_ = false;
    std::vector<LinkBudget> scratch_;
};

}  // namespace

Prediction predict(const PredictionPremise& p, double horizon, const std::atomic<bool>* cancel) {
    Prediction out;
    out.from = out.to = p.sim_time;
    out.step = p.dt;
    out.focus = p.focus;
    out.tag = p.tag;
    out.asked = horizon;
    if (p.focus.empty() || !(p.dt > 0) || !(horizon > 0)) return out;

    sim::Ephemeris ephemeris;
    ephemeris.set_ut1_minus_utc(p.ut1_minus_utc);
    VisibilityAnalysis analysis(p.targets, p.bodies);
    ServingTrack serving(p.targets, p.focus);
    MoversAhead movers(p, ephemeris);
    WindowVolumes volumes(p, analysis);
    // The controller's Moon rule needs the Moon among the bodies.
    std::optional<SignalTrack> signal;
    std::size_t moon_index = 0;
    for (std::size_t k = 0; k < p.bodies.size(); ++k)
        if (p.bodies[k].name == "Moon") {
            signal.emplace(p.bodies[k].radius);
            moon_index = k;
        }

    // The analysis of each sample (the windows, the network's choice) on a thread of its
    // own while the flight goes on: about half of the work each. A sample holds every
    // network vessel's state, so batches are short.
    BatchLane<Sample> lane(
        [&](Sample& s) {
            analysis.add(s.t, p.focus, s.focus, s.pointers, s.bodies);
            serving.add(s.t, s.focus, s.pointers);
            volumes.add(s);
            if (signal) signal->add(s.t, s.focus, s.bodies[moon_index]);
        },
        kSampleBatch);
    std::vector<int> body_ids;  // the analysis' bodies besides Earth (the Moon, the Sun) in the ephemeris
    for (const auto& b : p.bodies) body_ids.push_back(b.name == "Sun" ? int(sim::BodyId::Sun) : int(sim::BodyId::Moon));
    // A sample as the run's analysis takes it after a step: relative to Earth's centre.
    auto sample = [&](double t) {
        movers.at(t);
        Sample& s = lane.next();
        s.t = t;
        s.states.resize(p.movers.size());
        s.pointers.assign(p.movers.size(), nullptr);
        s.bodies.resize(p.bodies.size());
        s.focus = movers.focus(t);
        if (t - p.sim_time <= Prediction::kTrackSpan)
            out.track.push_back({t, s.focus, sim::tmul(movers.bodies().rot[1], s.focus.pos)});
        for (std::size_t i = 0; i < p.movers.size(); ++i) {
            if (!p.movers[i]) continue;
            s.states[i] = movers.target(i, t);
            s.pointers[i] = &s.states[i];
        }
        for (std::size_t k = 0; k < s.bodies.size(); ++k) s.bodies[k] = movers.centre(body_ids[k]);
        lane.commit();
    };

    // Steps of kStep (or the run's, when longer), the last one shorter to end on the
    // horizon.
    const double step = std::max(p.dt, kStep);
    const double end = p.sim_time + horizon;
    out.track.reserve(std::size_t(std::min(horizon, Prediction::kTrackSpan) / step) + 2);
    double t = p.sim_time;
    movers.start_slow(t);
    movers.fly_slow(step, end);
    sample(t);
    while (t < end) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            out.cancelled = true;
            break;
        }
        const double h = std::min(step, end - t);
        // The ephemeris works out the next cell of its grid on a thread of its own meanwhile.
        ephemeris.prepare(p.start_mjd + t / sim::kSecondsPerDay + 0.5 * sim::Ephemeris::kGridStep);
        movers.fly(t, h);
        t = end - t <= step ? end : t + h;
        sample(t);
        if (t >= movers.slow_to() - 1e-6 * step && t < end) movers.fly_slow(step, end);
    }
    out.to = t;
    lane.drain();
    out.landed = p.focus_mover.landed;
    if (!out.track.empty() && !out.landed) {
        const StateVector& x = out.track.front().state;
        out.period = orbit_period({x.pos.x, x.pos.y, x.pos.z, x.vel.x, x.vel.y, x.vel.z}, int(sim::BodyId::Earth));
    }
    out.windows = volumes.windows();
    out.volumes = volumes.on();
    out.serving = serving.finish(t);
    if (signal) out.signal_lost = signal->finish(t);
    return out;
}

std::string Prediction::cut_text() const {
    if (!cancelled) return {};
    return " (cut short: " + seconds_text(to - from) + " s of the " + seconds_text(asked) + " s asked for)";
}

std::optional<StateVector> Prediction::focus_at(double time) const {
    if (track.empty() || time < track.front().time || time > track.back().time) return std::nullopt;
    const auto b = std::lower_bound(track.begin(), track.end(), time,
                                    [](const TrackPoint& p, double t) { return p.time < t; });
    if (b == track.begin()) return b->state;
    const auto a = b - 1;
    return interpolate(a->state, b->state, a->time, b->time, time);
}

bool Prediction::band_allows(const VisibilityWindow& w) const {
    if (w.kind == NetworkKind::Relay) return true;
    auto kind_at = [&](double t) -> std::optional<NetworkKind> {
        const std::optional<StateVector> s = focus_at(t);
        if (!s) return std::nullopt;
        return stations_for(s->pos);
    };
    const std::optional<NetworkKind> at_aos = kind_at(w.aos), at_los = kind_at(w.los);
    if (!at_aos && !at_los) return true;
    if (at_aos == w.kind || at_los == w.kind) return true;
    // Between the ends, at the track's points.
    const auto first = std::lower_bound(track.begin(), track.end(), w.aos,
                                        [](const TrackPoint& p, double t) { return p.time < t; });
    for (auto it = first; it != track.end() && it->time <= w.los; ++it)
        if (stations_for(it->state.pos) == w.kind) return true;
    return false;
}

Predictor::Predictor() : thread_([this](std::stop_token stop) { work(stop); }) {}

Predictor::~Predictor() {
    cancel_ = true;
    thread_.request_stop();
}

void Predictor::request(PredictionPremise premise, double horizon) {
    {
        std::lock_guard lock(mutex_);
        pending_.emplace(std::move(premise), horizon);
        cancel_ = true;  // the one under way is out of date
    }
    wake_.notify_one();
}

std::shared_ptr<const Prediction> Predictor::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

bool Predictor::busy() const {
    std::lock_guard lock(mutex_);
    return working_ || pending_;
}

void Predictor::work(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [&] { return pending_.has_value(); })) {
        auto [premise, horizon] = std::move(*pending_);
        pending_.reset();
        cancel_ = false;
        working_ = true;
        lock.unlock();
        auto made = std::make_shared<const Prediction>(predict(premise, horizon, &cancel_));
        lock.lock();
        working_ = false;
        if (!made->cancelled) latest_ = std::move(made);
    }
}

void print_passes(std::ostream& out, const Prediction& p, double start_mjd) {
    out << "predicted at " << utc_text(start_mjd + p.from / sim::kSecondsPerDay) << " UTC for "
        << countdown(p.to - p.from) << (p.focus.empty() ? "" : " of " + p.focus) << ", free flight only" << p.cut_text()
        << "\n";
    if (p.windows.empty()) {
        out << "no windows to come\n";
        return;
    }
    print_windows(out, p.windows, start_mjd, p.from);
    out << "(* visible now, or still visible where the prediction ends)\n";
    const NextEvents e = next_events(p, p.from);
    auto when = [&](double t) {
        return utc_text(start_mjd + t / sim::kSecondsPerDay, 3) + " UTC (in " + countdown(t - p.from) + ")";
    };
    if (!std::isnan(e.contact)) out << "next contact: " << e.contact_station << " at " << when(e.contact) << "\n";
    if (!std::isnan(e.handover))
        out << "next hand-over: " << e.handover_from << " to " << e.handover_to << " at " << when(e.handover) << "\n";
    if (!std::isnan(e.gap_from))
        out << "next gap with no station: " << (e.gap_from <= p.from ? "now" : "from " + when(e.gap_from))
            << (std::isnan(e.gap_to) ? ", beyond the prediction"
                                     : ", until " + utc_text(start_mjd + e.gap_to / sim::kSecondsPerDay, 3) + " UTC (" +
                                           countdown(e.gap_to - e.gap_from) + " long)")
            << "\n";
    if (!std::isnan(e.signal_lost))
        out << "controller's signal lost (the Moon before Earth): " << (e.signal_lost <= p.from ? "now" : "at " + when(e.signal_lost))
            << (std::isnan(e.signal_back) ? ", beyond the prediction" : ", back at " + when(e.signal_back)) << "\n";
}

PredictionCheck check_prediction(const Prediction& p, const std::vector<VisibilityWindow>& found, double until,
                                 double tolerance) {
    PredictionCheck c;
    std::vector<char> used(p.windows.size(), 0);
    for (const VisibilityWindow& f : found) {
        if (!f.los_crossing || f.aos < p.from || f.los > p.to) continue;
        ++c.closed;
        std::size_t best = p.windows.size();
        double best_off = INFINITY;
        for (std::size_t i = 0; i < p.windows.size(); ++i) {
            const VisibilityWindow& w = p.windows[i];
            if (used[i] || w.vessel != f.vessel || w.focus != f.focus) continue;
            const double off = std::max(std::abs(w.aos - f.aos), std::abs(w.los - f.los));
            if (off < best_off) {
                best_off = off;
                best = i;
            }
        }
        if (best < p.windows.size() && best_off <= tolerance) {
            used[best] = 1;
            ++c.matched;
            c.worst = std::max(c.worst, best_off);
        }
    }
    for (std::size_t i = 0; i < p.windows.size(); ++i)
        if (!used[i] && p.windows[i].los_crossing && p.windows[i].los <= until) ++c.unexpected;
    return c;
}

std::string prediction_check_text(const Prediction& p, const PredictionCheck& c) {
    std::string text = "Prediction made at " + seconds_text(p.from) + " s for " + seconds_text(p.to - p.from) +
                       " s" + p.cut_text() + ": " + std::to_string(c.matched) + " of the " + std::to_string(c.closed) +
                       " windows the run closed within it came as predicted";
    if (c.matched) text += " (AOS and LOS " + fixed_text(c.worst * 1000, 3) + " ms off at most)";
    text += ", " + std::to_string(c.unexpected) + " predicted " + (c.unexpected == 1 ? "window" : "windows") +
            " did not come.";
    return text;
}

ServingCheck check_serving(const Prediction& p, const std::vector<Contact>& found, double until, double step) {
    ServingCheck c;
    constexpr double kSlack = 0.010;  // s
    auto within = [&](double run, double predicted) { return run >= predicted - kSlack && run <= predicted + step + kSlack; };
    std::vector<char> used(p.serving.size(), 0);
    for (const Contact& f : found) {
        if (f.open_at_end || f.acquisition < p.from || f.loss > p.to) continue;
        ++c.closed;
        for (std::size_t i = 0; i < p.serving.size(); ++i) {
            const Contact& w = p.serving[i];
            if (!used[i] && w.vessel == f.vessel && w.kind == f.kind && w.focus == f.focus &&
                within(f.acquisition, w.acquisition) && within(f.loss, w.loss)) {
                used[i] = 1;
                ++c.matched;
                break;
            }
        }
    }
    for (std::size_t i = 0; i < p.serving.size(); ++i)
        if (!used[i] && !p.serving[i].open_at_end && p.serving[i].loss + step <= until) ++c.unexpected;
    return c;
}

std::string serving_check_text(const ServingCheck& c) {
    return "The network's predicted choice: " + std::to_string(c.matched) + " of the " + std::to_string(c.closed) +
           " contacts the run began and ended within it came as predicted (within a step), " +
           std::to_string(c.unexpected) + " predicted " + (c.unexpected == 1 ? "contact" : "contacts") + " did not come.";
}

NextEvents next_events(const Prediction& p, double now) {
    NextEvents e;
    // The controller's loss under way, or the next one (as the readouts will show them).
    for (const Prediction::SignalLoss& l : p.signal_lost)
        if (l.open_at_end || p.step_after(l.to) > now) {
            e.signal_lost = p.step_after(l.from);
            if (!l.open_at_end) e.signal_back = p.step_after(l.to);
            break;
        }
    std::vector<const Contact*> stations;
    for (const Contact& c : p.serving)
        if (c.kind == "station") stations.push_back(&c);
    // The contact serving now, or the first after now.
    std::size_t i = 0;
    while (i < stations.size() && stations[i]->loss <= now && !stations[i]->open_at_end) ++i;
    const bool serving_now = i < stations.size() && stations[i]->acquisition <= now;
    for (std::size_t k = serving_now ? i + 1 : i; k < stations.size(); ++k)
        if (stations[k]->acquisition > now) {
            e.contact = stations[k]->acquisition;
            e.contact_station = stations[k]->vessel;
            break;
        }
    for (std::size_t k = std::max<std::size_t>(i, 1); k < stations.size(); ++k)
        if (stations[k]->acquisition > now && stations[k - 1]->loss == stations[k]->acquisition) {
            e.handover = stations[k]->acquisition;
            e.handover_from = stations[k - 1]->vessel;
            e.handover_to = stations[k]->vessel;
            break;
        }
    if (!serving_now) {
        if (p.from <= now && now <= p.to) {
            e.gap_from = i > 0 ? std::max(stations[i - 1]->loss, p.from) : p.from;
            if (i < stations.size()) e.gap_to = stations[i]->acquisition;
        }
        return e;
    }
    // The end of the chain of hand-overs from the contact serving now.
    std::size_t k = i;
    while (k + 1 < stations.size() && stations[k + 1]->acquisition == stations[k]->loss) ++k;
    if (!stations[k]->open_at_end) {
        e.gap_from = stations[k]->loss;
        if (k + 1 < stations.size()) e.gap_to = stations[k + 1]->acquisition;
    }
    return e;
}

std::string predicted_csv(const Prediction& prediction, double start_mjd, std::span<const VisibilityAnalysis::Body> bodies) {
    std::string text = "# Predicted at simulation time " + seconds_text(prediction.from) + " s (" +
                       utc_text(start_mjd + prediction.from / sim::kSecondsPerDay) + " UTC) for the " +
                       seconds_text(prediction.to - prediction.from) + " s after it" +
                       (prediction.focus.empty() ? std::string(", with no focus vessel") : " of " + prediction.focus) +
                       ": free flight only (a burn, a vessel moved, made or deleted, a focus change changes what comes).\n" +
                       (prediction.cancelled ? "# Cut short: the run ended before the prediction did; it covers " +
                                                   seconds_text(prediction.to - prediction.from) + " s of the " +
                                                   seconds_text(prediction.asked) + " s asked for.\n"
                                             : std::string()) +
                       "# los_crossing: no = the window is still open where the prediction ends.\n";
    // The controller's own loss of signal, which no window shows: it judges the Moon by
    // the line to Earth's centre.
    auto at = [&](double t) {
        return seconds_text(t) + " s (" + utc_text(start_mjd + t / sim::kSecondsPerDay, 3) + " UTC)";
    };
    for (const Prediction::SignalLoss& l : prediction.signal_lost)
        text += "# Controller's signal lost (0.00 %: the Moon between " + prediction.focus + " and Earth's centre) " +
                (l.from_start ? "at the start" : "at " + at(l.from)) + ", back " +
                (l.open_at_end ? "beyond the prediction" : "at " + at(l.to)) + "; the readouts show it from step time " +
                seconds_text(prediction.step_after(l.from)) +
                (l.open_at_end ? " s" : " s to step time " + seconds_text(prediction.step_after(l.to)) + " s") + ".\n";
    return text + visibility_csv(prediction.windows, start_mjd, bodies, prediction.volumes);
}

}  // namespace analysis
