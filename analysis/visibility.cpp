// The visibility analysis.
//
// Index:
//   geometry             horizon_margin(), sight_margin(), elevation_deg()
//   between two samples  Sample, interpolate(), find_root(), find_least()
//   VisibilityAnalysis   the windows, one Track per network vessel
//   NetworkWatch         the analysis fed from a running simulator
//   text                 visibility_csv(), print_windows(), utc_text()
#include "visibility.h"

#include <algorithm>
#include <boost/math/tools/minima.hpp>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "contacts.h"
#include "spool.h"
#include "sim/core/vecmath.h"
#include "sim/files/config_file.h"
#include "sim/simulator.h"

namespace analysis {

using sim::dot;
using sim::operator-;
using sim::operator+;
using sim::operator*;

namespace {

constexpr double kRadius = kSphereRadius;
constexpr double kRadius2 = kSphereRadius2;
constexpr double kRootTolerance = 1e-6;        // s
// Positions relative to Earth are differences of heliocentric ones, good to about a
// tenth of a millimetre: a vessel within a millimetre of the sphere stands on it.
constexpr double kOnSurface = 1e-3;  // m
constexpr int kExtremumBits = 40;              // bits of the time of a least value

}  // namespace

const char* kind_name(NetworkKind kind) {
    switch (kind) {
        case NetworkKind::GroundStation: return "ground station";
        case NetworkKind::DeepSpaceStation: return "deep-space station";
        case NetworkKind::Relay: return "relay";
    }
    return "?";
}

// ====================================================================================
// geometry
// ====================================================================================

double horizon_margin(const VECTOR3& vessel, const VECTOR3& station) {
    const VECTOR3 d = station - vessel;
    return dot(vessel, vessel) - kRadius2 - dot(d, d);
}

double sight_margin(const VECTOR3& vessel, const VECTOR3& relay) {
    return sight_margin(vessel, relay, VECTOR3{0, 0, 0}, kRadius);
}

double sight_margin(const VECTOR3& vessel_abs, const VECTOR3& target_abs, const VECTOR3& centre, double radius) {
    const VECTOR3 vessel = vessel_abs - centre;
    // The point of the segment nearest the centre.
    const VECTOR3 d = target_abs - vessel_abs;
    const double dd = dot(d, d);
    const double s = dd > 0 ? std::clamp(-dot(vessel, d) / dd, 0.0, 1.0) : 0.0;
    const VECTOR3 p = vessel + d * s;
    const double margin = dot(p, p) - radius * radius;
    // The vessel itself is the nearest point when the target is above its horizontal
    // plane. On the surface, the sphere then touches the line only where the vessel
    // stands: in sight, however its position rounds.
    if (s == 0 && margin < 0 && margin > -2 * radius * kOnSurface) return 0;
    return margin;
}

double elevation_deg(const VECTOR3& vessel, const VECTOR3& station) {
    const VECTOR3 d = vessel - station;
    const double n = sim::length(d) * sim::length(station);
    if (!(n > 0)) return NAN;
    return std::asin(std::clamp(dot(d, station) / n, -1.0, 1.0)) * (180.0 / M_PI);
}

// ====================================================================================
// between two samples
// ====================================================================================

namespace {

struct Sample {
    double t = 0;
    StateVector focus, target;
    StateVector bodies[VisibilityAnalysis::kMaxBodies];
};

}  // namespace

StateVector interpolate(const StateVector& a, const StateVector& b, double ta, double tb, double t) {
    const double h = tb - ta;
    if (!(h > 0)) return a;
    const double s = (t - ta) / h, s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    const double d00 = 6 * s2 - 6 * s, d10 = 3 * s2 - 4 * s + 1, d01 = -6 * s2 + 6 * s, d11 = 3 * s2 - 2 * s;
    StateVector out;
    out.pos = a.pos * h00 + a.vel * (h10 * h) + b.pos * h01 + b.vel * (h11 * h);
    out.vel = a.pos * (d00 / h) + a.vel * d10 + b.pos * (d01 / h) + b.vel * d11;
    return out;
}

VECTOR3 interpolate_position(const StateVector& a, const StateVector& b, double ta, double tb, double t) {
    const double h = tb - ta;
    if (!(h > 0)) return a.pos;
    const double s = (t - ta) / h, s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s, h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    return a.pos * h00 + a.vel * (h10 * h) + b.pos * h01 + b.vel * (h11 * h);
}

namespace {

// The states at t from consecutive samples (t clamped to their span).
Sample at(std::span<const Sample> samples, double t) {
    if (samples.size() == 1) return samples[0];
    std::size_t i = 0;
    while (i + 2 < samples.size() && t > samples[i + 1].t) ++i;
    const Sample& a = samples[i];
    const Sample& b = samples[i + 1];
    t = std::clamp(t, a.t, b.t);
    Sample out{t, interpolate(a.focus, b.focus, a.t, b.t, t), interpolate(a.target, b.target, a.t, b.t, t), {}};
    for (std::size_t k = 0; k < VisibilityAnalysis::kMaxBodies; ++k)
        out.bodies[k] = interpolate(a.bodies[k], b.bodies[k], a.t, b.t, t);
    return out;
}

// The time in [a, b] where f changes sign (f(a) and f(b) on different sides of 0, or 0).
template <class F>
double find_root(F f, double a, double b, double fa, double fb) {
    if (fa == 0) return a;
    if (fb == 0) return b;
    std::uintmax_t iterations = 100;
    const auto r = boost::math::tools::toms748_solve(
        f, a, b, fa, fb, [](double lo, double hi) { return hi - lo <= kRootTolerance; }, iterations);
    return 0.5 * (r.first + r.second);
}

// The time in [a, b] where f is least, and its value there.
template <class F>
std::pair<double, double> find_least(F f, double a, double b) {
    if (!(b > a)) return {a, f(a)};
    return boost::math::tools::brent_find_minima(f, a, b, kExtremumBits);
}

// The rate of the horizon margin, d/dt (r^2 - R^2 - d^2).
double horizon_rate(const StateVector& vessel, const StateVector& station) {
    return 2 * dot(vessel.pos, vessel.vel) - 2 * dot(station.pos - vessel.pos, station.vel - vessel.vel);
}

// Earth's test for the kind, then each body's: the least of the margins, >= 0 exactly
// when the target is in sight. (Each is a squared distance less a squared one, m^2.)
// `floors`, when given: per body, a value its margin cannot be below (a body whose floor
// lies above Earth's margin cannot be the least, and is not tested).
double margin(NetworkKind kind, const VECTOR3& vessel, const VECTOR3& target,
              std::span<const VisibilityAnalysis::Body> bodies, const StateVector* body_states,
              const double* floors = nullptr) {
    double m = kind == NetworkKind::Relay ? sight_margin(vessel, target) : horizon_margin(vessel, target);
    // Hidden by Earth already: the other bodies cannot make it visible (the margin's sign,
    // and so where it crosses zero, is the same without them).
    if (m < 0) return m;
    for (std::size_t k = 0; k < bodies.size(); ++k)
        if (!floors || !(floors[k] > m)) m = std::min(m, sight_margin(vessel, target, body_states[k].pos, bodies[k].radius));
    return m;
}

// The floors of the bodies' margins for lines between points at most `reach` from Earth's
// centre: every point of such a line is at least |c| - reach from a body's centre c.
// (With a part in 1e9 to spare for rounding.)
void margin_floors(std::span<const VisibilityAnalysis::Body> bodies, const StateVector* body_states, double reach,
                   double* floors) {
    for (std::size_t k = 0; k < bodies.size(); ++k) {
        const double clear = (sim::length(body_states[k].pos) - reach) * (1 - 1e-9);
        floors[k] = clear > bodies[k].radius ? clear * clear - bodies[k].radius * bodies[k].radius : -INFINITY;
    }
}

// The samples around the best value of one quantity in a window: the sample with the
// best value and its neighbours, to search between them once the window closes.
struct Best {
    double value = INFINITY;
    Sample around[3];
    int n = 0;
    bool want_next = false;

    void seed(std::span<const Sample> samples, double v) {
        n = int(samples.size());
        std::copy(samples.begin(), samples.end(), around);
        value = v;
        want_next = true;
    }
    // The least of f over the samples kept, within [lo, hi]: its time and value.
    template <class F>
    std::pair<double, double> least(F f, double lo, double hi) const {
        const std::span<const Sample> s(around, std::size_t(n));
        const double a = std::max(lo, s.front().t), b = std::min(hi, s.back().t);
        if (!(b > a)) {
            const double t = std::clamp(s.front().t, lo, hi);
            return {t, f(at(s, t))};
        }
        auto [t, v] = find_least([&](double x) { return f(at(s, x)); }, a, b);
        // The ends too: the least may lie on the window's edge.
        for (double e : {a, b})
            if (const double ve = f(at(s, e)); ve < v) t = e, v = ve;
        return {t, v};
    }
};

}  // namespace

// ====================================================================================
// VisibilityAnalysis
// ====================================================================================

struct VisibilityAnalysis::Track {
    bool have_prev = false;  // a sample at the previous time, with the same focus
    StateVector prev;
    double margin_prev = 0, rate_prev = 0;
    bool open = false;
    VisibilityWindow window;
    Best range, elevation;  // elevation keeps its negative, so both are least values

    // Measures that order as the range and the elevation's negative do, without roots:
    // every step of an open window compares them.
    static double range_of(const StateVector& focus, const StateVector& target) {
        const VECTOR3 d = target.pos - focus.pos;
        return dot(d, d);
    }
    static double low_of(const StateVector& focus, const StateVector& target) {  // -sin(el) |sin(el)|
        const VECTOR3 d = focus.pos - target.pos;
        const double up = dot(d, target.pos);
        return -up * std::abs(up) / (dot(d, d) * dot(target.pos, target.pos));
    }
    static double range_of(const Sample& s) { return range_of(s.focus, s.target); }
    static double low_of(const Sample& s) { return low_of(s.focus, s.target); }

    void open_window(const std::string& focus, const VisibilityAnalysis::Target& target, double aos, bool crossing,
                     std::span<const Sample> samples) {
        open = true;
        window = {};
        window.focus = focus;
        window.vessel = target.name;
        window.kind = target.kind;
        window.aos = aos;
        window.aos_crossing = crossing;
        range.seed(samples, range_of(samples.back()));
        if (target.kind != NetworkKind::Relay) elevation.seed(samples, low_of(samples.back()));
    }
    // The window as it would close at `los`: its least range and highest elevation.
    VisibilityWindow finished(double los, bool crossing) const {
        VisibilityWindow w = window;
        w.los = los;
        w.los_crossing = crossing;
        auto range_at = [](const Sample& s) { return range_of(s); };
        std::tie(w.min_range_time, w.min_range) = range.least(range_at, w.aos, los);
        w.min_range = std::sqrt(w.min_range);
        if (w.kind == NetworkKind::Relay) {
            w.max_elevation = w.max_elevation_time = NAN;
        } else {
            auto low_at = [](const Sample& s) { return low_of(s); };
            std::tie(w.max_elevation_time, w.max_elevation) = elevation.least(low_at, w.aos, los);
            const double low = w.max_elevation;  // -sin |sin| of the highest elevation
            w.max_elevation = std::asin(std::clamp(std::copysign(std::sqrt(std::abs(low)), -low), -1.0, 1.0)) * (180.0 / M_PI);
        }
        return w;
    }
    // A new sample inside the open window: kept when it is the best so far, or as the
    // neighbour after the best.
    // (Samples are copied only when kept: this runs every step of every open window.)
    // (The bodies are left out: range and elevation do not need them.)
    void consider(double t0, const StateVector& focus0, const StateVector& target0, double t1,
                  const StateVector& focus1, const StateVector& target1) {
        for (Best* b : {&range, &elevation}) {
            if (b == &elevation && window.kind == NetworkKind::Relay) continue;
            if (b->want_next && b->n < 3) {
                b->around[b->n++] = {t1, focus1, target1, {}};
                b->want_next = false;
            }
            const double v = b == &range ? range_of(focus1, target1) : low_of(focus1, target1);
            if (v < b->value) {
                const Sample pair[2] = {{t0, focus0, target0, {}}, {t1, focus1, target1, {}}};
                b->seed(pair, v);
            }
        }
    }
};

VisibilityAnalysis::VisibilityAnalysis(std::vector<Target> targets, std::vector<Body> bodies)
    : targets_(std::move(targets)), bodies_(std::move(bodies)), tracks_(targets_.size()) {
    if (bodies_.size() > kMaxBodies) bodies_.resize(kMaxBodies);
}
VisibilityAnalysis::~VisibilityAnalysis() = default;
VisibilityAnalysis::VisibilityAnalysis(VisibilityAnalysis&&) noexcept = default;
VisibilityAnalysis& VisibilityAnalysis::operator=(VisibilityAnalysis&&) noexcept = default;

void VisibilityAnalysis::closed(std::size_t target, VisibilityWindow window) {
    if (hand_over_) hand_over_(target, window);
    else closed_.push_back(std::move(window));
}

void VisibilityAnalysis::close_all(double time) {
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        Track& k = tracks_[i];
        if (k.open) closed(i, k.finished(time, false));
        k.open = false;
        k.have_prev = false;
    }
}

void VisibilityAnalysis::add(double t, const std::string& focus, const StateVector& f1,
                             std::span<const StateVector* const> states, std::span<const StateVector> body_states) {
    if (any_ && focus != focus_) close_all(time_prev_);
    focus_ = focus;
    const double t0 = time_prev_;
    // A body not given is far away.
    StateVector b1[kMaxBodies];
    for (std::size_t k = 0; k < bodies_.size(); ++k)
        b1[k] = k < body_states.size() ? body_states[k] : StateVector{{1e30, 0, 0}, {0, 0, 0}};
    const std::span<const Body> bodies(bodies_);
    double reach2 = dot(f1.pos, f1.pos);
    for (std::size_t i = 0; i < tracks_.size() && i < states.size(); ++i)
        if (states[i]) reach2 = std::max(reach2, dot(states[i]->pos, states[i]->pos));
    double floors[kMaxBodies];
    margin_floors(bodies, b1, std::sqrt(reach2), floors);
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        Track& k = tracks_[i];
        const Target& target = targets_[i];
        const StateVector* s1 = i < states.size() && !focus.empty() ? states[i] : nullptr;
        if (!s1) {
            if (k.open) closed(i, k.finished(t0, false));
            k.open = k.have_prev = false;
            continue;
        }
        const bool relay = target.kind == NetworkKind::Relay;
        const double m1 = margin(target.kind, f1.pos, s1->pos, bodies, b1, floors);
        const double r1 = relay ? 0 : horizon_rate(f1, *s1);
        const bool was = k.margin_prev >= 0, is = m1 >= 0;
        // The margin turns within the step: it may cross zero twice.
        const bool turns = !relay && ((!was && k.rate_prev > 0 && r1 < 0) || (was && k.rate_prev < 0 && r1 > 0));
        if (k.have_prev && !k.open && !is && !was && !turns) {
            // Out of sight, as most stations are most of the time: nothing to keep.
            k.prev = *s1;
            k.margin_prev = m1;
            k.rate_prev = r1;
            continue;
        }
        if (!k.have_prev) {
            Sample now{t, f1, *s1, {}};
            std::copy(std::begin(b1), std::end(b1), now.bodies);
            if (m1 >= 0) k.open_window(focus, target, t, false, std::span(&now, 1));
        } else {
            if (k.open) k.consider(t0, focus_prev_, k.prev, t, f1, *s1);
            if (was != is || turns) {
                Sample both[2] = {{t0, focus_prev_, k.prev, {}}, {t, f1, *s1, {}}};
                std::copy(std::begin(bodies_prev_), std::end(bodies_prev_), both[0].bodies);
                std::copy(std::begin(b1), std::end(b1), both[1].bodies);
                auto margin_at = [&](double x) {
                    const Sample s = at(both, x);
                    return margin(target.kind, s.focus.pos, s.target.pos, bodies, s.bodies);
                };
                if (was != is) {
                    const double tc = find_root(margin_at, t0, t, k.margin_prev, m1);
                    if (is) {
                        k.open_window(focus, target, tc, true, both);
                    } else {
                        closed(i, k.finished(tc, true));
                        k.open = false;
                    }
                } else {  // it turns
                    const double sign = was ? 1 : -1;
                    const auto [tm, vm] = find_least([&](double x) { return sign * margin_at(x); }, t0, t);
                    if ((was && vm < 0) || (!was && -vm >= 0)) {
                        const double mm = sign * vm;
                        const double ta = find_root(margin_at, t0, tm, k.margin_prev, mm);
                        const double tb = find_root(margin_at, tm, t, mm, m1);
                        if (was) {
                            closed(i, k.finished(ta, true));
                            k.open_window(focus, target, tb, true, both);
                        } else {
                            k.open_window(focus, target, ta, true, both);
                            closed(i, k.finished(tb, true));
                            k.open = false;
                        }
                    }
                }
            }
        }
        k.prev = *s1;
        k.margin_prev = m1;
        k.rate_prev = r1;
        k.have_prev = true;
    }
    focus_prev_ = f1;
    std::copy(std::begin(b1), std::end(b1), bodies_prev_);
    time_prev_ = t;
    any_ = true;
}

bool VisibilityAnalysis::is_open(std::size_t i) const { return i < tracks_.size() && tracks_[i].open; }
double VisibilityAnalysis::open_since(std::size_t i) const { return is_open(i) ? tracks_[i].window.aos : NAN; }

std::vector<std::pair<std::size_t, VisibilityWindow>> VisibilityAnalysis::open_windows() const {
    std::vector<std::pair<std::size_t, VisibilityWindow>> out;
    for (std::size_t i = 0; i < tracks_.size(); ++i)
        if (tracks_[i].open) out.emplace_back(i, tracks_[i].finished(time_prev_, false));
    return out;
}

std::vector<VisibilityWindow> VisibilityAnalysis::windows() const {
    std::vector<VisibilityWindow> out = closed_;
    for (const Track& k : tracks_)
        if (k.open) out.push_back(k.finished(time_prev_, false));
    std::stable_sort(out.begin(), out.end(),
                     [](const VisibilityWindow& a, const VisibilityWindow& b) { return a.aos < b.aos; });
    return out;
}

// ====================================================================================
// NetworkWatch
// ====================================================================================

namespace {

// The names of one list's entries ("Base i" or "Sat i", i from 1 to N).
void read_list(const std::filesystem::path& file, const char* key, NetworkKind kind,
               std::vector<VisibilityAnalysis::Target>& out) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return;
    const sim::ConfigFile list = sim::ConfigFile::load(file);
    int n = 0;
    if (!list.read_int("N", n)) return;
    for (int i = 1; i <= std::min(n, 100); ++i) {
        char name[256] = "";
        if (!list.read_string(std::string(key) + " " + std::to_string(i), name) || !*name) continue;
        double lat = 0;
        if (kind != NetworkKind::Relay) list.read_float("Lat " + std::to_string(i), lat);
        const bool seen = std::any_of(out.begin(), out.end(), [&](const auto& t) { return t.name == name; });
        if (!seen) out.push_back({name, kind, lat});
    }
}

}  // namespace

std::vector<VisibilityAnalysis::Target> network_lists(const std::filesystem::path& root) {
    std::vector<VisibilityAnalysis::Target> targets;
    const std::filesystem::path dir = root / "config" / "Orvenet";
    read_list(dir / "Zeravivadad.cfg", "Base", NetworkKind::GroundStation, targets);
    read_list(dir / "TDRS.cfg", "Sat", NetworkKind::Relay, targets);
    read_list(dir / "DSN.cfg", "Base", NetworkKind::DeepSpaceStation, targets);
    return targets;
}

NetworkWatch::NetworkWatch(sim::Simulator& sim)
    : sim_(sim),
      analysis_(network_lists(sim.root()), {{"Moon", sim.size(*sim.object(sim.body(sim::BodyId::Moon)))},
                                             {"Sun", sim.size(*sim.object(sim.body(sim::BodyId::Sun)))}}) {
    const std::size_t n = analysis_.targets().size();
    handles_.assign(n, nullptr);
    vessels_.assign(n, nullptr);
    pointers_.resize(n);
}

void NetworkWatch::resolve() {
    for (std::size_t i = 0; i < handles_.size(); ++i) {
        const OBJHANDLE h = sim_.find_object(analysis_.targets()[i].name);
        vessels_[i] = sim_.vessel(h);
        handles_[i] = vessels_[i] ? h : nullptr;
    }
    vessel_epoch_ = sim_.vessel_epoch();
}

void NetworkWatch::gather(NetworkSample& out) {
    // The vessels of the lists: looked up by name again when vessels came or went (one
    // deleted, another made under its name).
    if (sim_.vessel_epoch() != vessel_epoch_) resolve();

    const sim::Object& earth = *sim_.object(sim_.body(sim::BodyId::Earth));
    const VECTOR3& earth_pos = sim_.global_pos(earth);
    const VECTOR3& earth_vel = sim_.global_vel(earth);
    const OBJHANDLE focus = sim_.focus();
    const sim::Vessel* f = sim_.vessel(focus);
    if (!f) {
        focus_name_.clear();
        focus_class_.clear();
    } else if (focus != focus_handle_) {
        focus_name_ = f->name();
        focus_class_ = f->class_name;
    }
    focus_handle_ = f ? focus : nullptr;
    out.time = sim_.sim_time();
    out.focus = focus_name_;
    if (out.focus_class != focus_class_) out.focus_class = focus_class_;
    if (f) out.focus_attitude = f->state.attitude;
    out.focus_state = f ? StateVector{f->global_pos - earth_pos, f->global_vel - earth_vel} : StateVector{};
    const std::size_t n = handles_.size();
    out.states.resize(n);
    out.present.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const sim::Vessel* v = handles_[i] != focus ? vessels_[i] : nullptr;
        if (v) out.states[i] = {v->global_pos - earth_pos, v->global_vel - earth_vel};
        out.present[i] = v != nullptr;
    }
    out.bodies.resize(2);
    for (std::size_t k = 0; k < 2; ++k) {
        const sim::Object& body = *sim_.object(sim_.body(k == 0 ? sim::BodyId::Moon : sim::BodyId::Sun));
        out.bodies[k] = {sim_.global_pos(body) - earth_pos, sim_.global_vel(body) - earth_vel};
    }
}

void NetworkWatch::add(const NetworkSample& s) {
    for (std::size_t i = 0; i < pointers_.size(); ++i) pointers_[i] = s.present[i] ? &s.states[i] : nullptr;
    analysis_.add(s.time, s.focus, s.focus_state, pointers_, s.bodies);
}

// ====================================================================================
// text
// ====================================================================================

std::string visibility_csv_header(std::span<const VisibilityAnalysis::Body> bodies, bool volumes) {
    std::ostringstream c;
    c << "# Visibility of the network from the focus vessel: one row per window.\n"
         "# station: above the focus vessel's horizon (straight-line distance at most the horizon distance on the "
         "6371010 m sphere);\n"
         "# relay: the line between the relay and the focus vessel clear of that sphere.\n";
    c << "# Bodies tested in the line of sight: Earth (the tests above)";
    for (const VisibilityAnalysis::Body& b : bodies) c << ", " << b.name << " (sphere of " << fixed_text(b.radius, 0) << " m)";
    c << ": a window ends where one of them stands between the vessel and the station or relay.\n"
         "# Times: simulation time in s and UTC (millisecond digits); acquisition and loss found between steps on "
         "interpolated states.\n"
         "# aos_crossing/los_crossing: no = the window was open when the data began/ended (start, new vessel, new "
         "focus, end of run).\n"
         "# Range in m, straight line. Elevation in degrees above the station's local horizontal (the sphere's tangent "
         "plane); empty for relays.\n"
         "# Frame: the file holds no positions; ranges and elevations come from positions relative to Earth's centre "
         "on the host's global axes (ecliptic and equinox of J2000, a left-handed frame: x to the equinox, y to "
         "ecliptic north), as the host gives them at each step.\n";
    if (volumes)
        c << "# volume_bits: by the link budget (links.csv's rules), the bits sent over the window at the highest rate "
             "that closes, the rate worked out at least every 60 s; max_rate_bps: the highest rate that closed.\n";
    c << "focus,vessel,kind,aos_s,aos_utc,los_s,los_utc,duration_s,aos_crossing,los_crossing,min_range_m,"
         "min_range_time_s,max_elevation_deg,max_elevation_time_s"
      << (volumes ? ",volume_bits,max_rate_bps\n" : "\n");
    return c.str();
}

void append_window_row(std::string& out, const VisibilityWindow& w, double start_mjd, bool volumes) {
    std::ostringstream c;
    auto utc = [&](double t) { return utc_text(start_mjd + t / 86400.0, 3); };
    c << csv_field(w.focus) << ',' << csv_field(w.vessel) << ',' << kind_name(w.kind) << ',' << fixed_text(w.aos, 3) << ','
      << utc(w.aos) << ',' << fixed_text(w.los, 3) << ',' << utc(w.los) << ',' << fixed_text(w.los - w.aos, 3) << ','
      << (w.aos_crossing ? "yes" : "no") << ',' << (w.los_crossing ? "yes" : "no") << ',' << fixed_text(w.min_range, 1)
      << ',' << fixed_text(w.min_range_time, 3) << ',' << fixed_text(w.max_elevation, 3) << ',' << fixed_text(w.max_elevation_time, 3);
    if (volumes) c << ',' << fixed_text(w.volume_bits, 0) << ',' << fixed_text(w.max_rate_bps, 0);
    c << '\n';
    out += c.str();
}

std::string visibility_csv(const std::vector<VisibilityWindow>& windows, double start_mjd,
                           std::span<const VisibilityAnalysis::Body> bodies, bool volumes) {
    std::string out = visibility_csv_header(bodies, volumes);
    for (const VisibilityWindow& w : windows) append_window_row(out, w, start_mjd, volumes);
    return out;
}

std::string window_record(const VisibilityWindow& w) {
    std::string out;
    RecordWriter(out)
        .text(w.focus)
        .text(w.vessel)
        .count(std::uint64_t(w.kind))
        .number(w.aos)
        .number(w.los)
        .flag(w.aos_crossing)
        .flag(w.los_crossing)
        .number(w.min_range)
        .number(w.min_range_time)
        .number(w.max_elevation)
        .number(w.max_elevation_time);
    return out;
}

bool read_window_record(std::string_view record, VisibilityWindow& w) {
    RecordReader r(record);
    w.focus = r.text();
    w.vessel = r.text();
    const std::uint64_t kind = r.count();
    w.kind = kind <= std::uint64_t(NetworkKind::Relay) ? NetworkKind(kind) : NetworkKind::GroundStation;
    w.aos = r.number();
    w.los = r.number();
    w.aos_crossing = r.flag();
    w.los_crossing = r.flag();
    w.min_range = r.number();
    w.min_range_time = r.number();
    w.max_elevation = r.number();
    w.max_elevation_time = r.number();
    return r.ok() && kind <= std::uint64_t(NetworkKind::Relay);
}

std::string countdown(double seconds) {
    const long long s = std::llround(std::max(0.0, seconds));
    char text[48];
    if (s >= 86400)
        std::snprintf(text, sizeof text, "%lld d %lld:%02lld:%02lld", s / 86400, s / 3600 % 24, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

void print_windows(std::ostream& out, const std::vector<VisibilityWindow>& windows, double start_mjd,
                   std::optional<double> now) {
    out << std::left << std::setw(20) << "vessel" << std::setw(20) << "kind" << std::setw(25) << "AOS (UTC)";
    if (now) out << std::setw(14) << "in";
    out << std::setw(25) << "LOS (UTC)" << std::right << std::setw(10) << "duration" << std::setw(13) << "min range"
        << std::setw(9) << "max el" << "\n";
    for (const VisibilityWindow& w : windows) {
        const std::string aos = utc_text(start_mjd + w.aos / 86400.0, 3) + (w.aos_crossing ? "" : "*");
        const std::string los = utc_text(start_mjd + w.los / 86400.0, 3) + (w.los_crossing ? "" : "*");
        out << std::left << std::setw(20) << w.vessel << std::setw(20) << kind_name(w.kind) << std::setw(25) << aos;
        if (now) out << std::setw(14) << (w.aos_crossing ? countdown(w.aos - *now) : "now");
        out << std::setw(25) << los << std::right << std::setw(8) << fixed_text(w.los - w.aos, 1) << " s" << std::setw(10)
            << fixed_text(w.min_range / 1000, 1) << " km" << std::setw(9)
            << (std::isnan(w.max_elevation) ? "-" : fixed_text(w.max_elevation, 1)) << "\n";
    }
}

}  // namespace analysis
