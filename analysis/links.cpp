/*
 * LinkWatch turns each time-ordered network sample into link budgets. It derives the focus
 * vessel's acceleration from the previous sample, and a target's acceleration only when one of its
 * links is judged. It judges the row's serving station and relay first and then, with `all`, every
 * other present target in view. The RAII guard in add() stores each sample as the next step's
 * previous one on every exit path. LinkRowWriter turns those budgets into CSV rows, caching each
 * link's head text and each column's last number text so unchanged values are copied rather than
 * formatted again.
 */
#include "links.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#include "sim/core/vecmath.h"
#include "sim/files/config_file.h"

namespace analysis {

using sim::operator-;
using sim::operator+;
using sim::operator*;

namespace {

// The acceleration at the end of the cubic Hermite curve through (p0, v0) and (p1, v1)
// over h: exact for motion that is a cubic in time.
VECTOR3 end_acceleration(const StateVector& a, const StateVector& b, double h) {
    // The second derivative of the Hermite cubic at t = h is (6 p0 + 2h v0 - 6 p1 + 4h v1) / h².
    // For constant acceleration a from rest, p1 = a h²/2 and v1 = a h, so the result is (-3a h² +
    // 4a h²) / h² = a.
    return (a.pos * 6.0 + a.vel * (2 * h) - b.pos * 6.0 + b.vel * (4 * h)) * (1 / (h * h));
}

// NaN marks an acceleration not worked out; need_acceleration tests the x component for it.
const VECTOR3 kUnknown{NAN, NAN, NAN};

}  // namespace

std::optional<VECTOR3> ship_antenna_vector(const std::filesystem::path& root, const std::string& class_name) {
    const auto file = root / "config" / "Orvenet" / "ShipVectors" / (class_name + ".cfg");
    std::error_code ec;
    // The error_code overload turns a missing or unreadable path into nullopt instead of throwing.
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    VECTOR3 v{0, 0, 0};
    // The negated comparison rejects a zero vector and a NaN length alike, as well as a failed
    // read.
    if (!sim::ConfigFile::load(file).read_vec("VECTOR", v) || !(sim::length(v) > 0)) return std::nullopt;
    return v;
}

LinkWatch::LinkWatch(std::shared_ptr<const LinkConfig> config, std::vector<VisibilityAnalysis::Target> targets,
                     std::vector<VisibilityAnalysis::Body> bodies, std::filesystem::path root)
    : config_(std::move(config)), targets_(std::move(targets)), bodies_(std::move(bodies)), root_(std::move(root)) {
    // With duplicate names, emplace keeps the first target's index.
    for (std::size_t i = 0; i < targets_.size(); ++i) index_.emplace(targets_[i].name, i);
    acc_.assign(targets_.size(), kUnknown);
}

const VECTOR3* LinkWatch::antenna_vector(const std::string& class_name) {
    auto it = antennas_.find(class_name);
    // Absent results are cached too, so each class's file is read at most once; the map's nodes
    // are stable, so the returned pointer stays valid.
    if (it == antennas_.end()) it = antennas_.emplace(class_name, ship_antenna_vector(root_, class_name)).first;
    return it->second ? &*it->second : nullptr;
}

void LinkWatch::accelerations(const NetworkSample& s) {
    // The focus vessel's now; a network vessel's when a link needs it (most are never
    // judged).
    step_ = s.time - prev_time_;
    // Accelerations need a previous sample, a positive step and the same focus vessel; otherwise
    // they stay NaN.
    usable_ = have_prev_ && step_ > 0 && s.focus == prev_focus_;
    focus_acc_ = usable_ ? end_acceleration(prev_focus_state_, s.focus_state, step_) : kUnknown;
    // Resetting to NaN each step lets need_acceleration compute each target at most once per step,
    // however many links ask for it.
    std::fill(acc_.begin(), acc_.end(), kUnknown);
}

void LinkWatch::need_acceleration(const NetworkSample& s, std::size_t i) {
    // The target must be present in both this sample and the previous one, or its acceleration
    // stays NaN.
    if (usable_ && std::isnan(acc_[i].x) && s.present[i] && prev_present_[i])
        acc_[i] = end_acceleration(prev_states_[i], s.states[i], step_);
}

void LinkWatch::remember(const NetworkSample& s) {
    have_prev_ = true;
    prev_time_ = s.time;
    if (prev_focus_ != s.focus) prev_focus_ = s.focus;
    prev_focus_state_ = s.focus_state;
    prev_states_ = s.states;
    prev_present_ = s.present;
}

void LinkWatch::add(const NetworkSample& s, const ReadoutRow& row, bool all, std::vector<LinkBudget>& out,
                    ServedLinks& served) {
    out.clear();
    served = {};
    accelerations(s);
    // The guard's destructor runs after accelerations() has used the previous sample, including on
    // the early returns below, so the next step always compares against this sample.
    struct Remember {  // whatever the step finds
        LinkWatch& w;
        const NetworkSample& s;
        ~Remember() { w.remember(s); }
    } remember{*this, s};
    // With no focus vessel there are no budgets, but the sample is still remembered.
    if (s.focus.empty()) return;

    LinkMoment m;
    m.focus = s.focus_state;
    m.focus_acc = focus_acc_;
    m.targets = s.states;
    m.target_acc = acc_;
    m.bodies = s.bodies;
    m.body_shapes = bodies_;
    // The controller's antenna choice: the high-gain antenna exactly when it says so.
    m.high_gain = row.antenna == "High Gain";
    if (m.high_gain)
        if (const VECTOR3* v = antenna_vector(s.focus_class)) m.antenna_dir = sim::mul(s.focus_attitude, *v);
    // The vessel class entry is looked up again only when the focus class changes; config_ holds
    // the pointed-to configuration alive.
    if (!vessel_ || s.focus_class != vessel_class_) {
        vessel_class_ = s.focus_class;
        vessel_ = &config_->vessel(s.focus_class);
    }
    m.vessel = vessel_;
    auto judge = [&](std::size_t i) {
        need_acceleration(s, i);
        // A relay's budget also covers its feeder hop, so the feeder's ground terminal needs an
        // acceleration as well.
        if (targets_[i].kind == NetworkKind::Relay) need_acceleration(s, config_->receivers[i].feeder.terminal_index);
        budget_link(*config_, targets_, i, m, out);
    };

    // Slot 0 is the serving station, slot 1 the serving relay; served.rate and served.margin use
    // the same order.
    const std::string* serving[2] = {&row.station, &row.relay};
    std::size_t served_index[2] = {SIZE_MAX, SIZE_MAX};
    for (int k = 0; k < 2; ++k) {
        Serving& was = serving_[k];  // the same as the step before, most steps
        // The name-to-index lookup runs only when the serving name changes; an unknown name gives
        // SIZE_MAX and the slot is skipped.
        if (*serving[k] != was.name) {
            was.name = *serving[k];
            const auto it = index_.find(was.name);
            was.index = it != index_.end() ? it->second : SIZE_MAX;
        }
        const std::size_t i = was.index;
        if (i == SIZE_MAX || !s.present[i]) continue;
        // A relay's feeder needs its terminal's state.
        const ReceiverConfig& rc = config_->receivers[i];
        if (targets_[i].kind == NetworkKind::Relay && !s.present[rc.feeder.terminal_index]) continue;
        served_index[k] = i;
        // The served rate and margin come from the first row this judge call appends.
        const std::size_t first = out.size();
        judge(i);
        served.rate[k] = out[first].rate_bps;
        served.margin[k] = out[first].path_margin_db;
    }
    if (!all) return;
    for (std::size_t i = 0; i < targets_.size(); ++i) {
        // Links already judged as serving are not judged twice.
        if (!s.present[i] || i == served_index[0] || i == served_index[1]) continue;
        const bool relay = targets_[i].kind == NetworkKind::Relay;
        // Relays are filtered by line of sight and other targets by the horizon; a negative margin
        // means out of view.
        if ((relay ? sight_margin(s.focus_state.pos, s.states[i].pos) : horizon_margin(s.focus_state.pos, s.states[i].pos)) < 0)
            continue;
        if (relay && !s.present[config_->receivers[i].feeder.terminal_index]) continue;
        judge(i);
    }
}

// The column names end with the 19 numeric columns LinkRowWriter writes, freq_hz to sun_deg,
// between band and state.
std::string links_csv_header() {
    return "# The link budget of the focus vessel's links: one row per link and step (a relay's link is two rows, the "
           "user's hop, kind relay, and the relay's hop down to its ground terminal, kind feeder).\n"
           "# C/N0 = EIRP - fspl - gas - rain - pointing - other + G/T - 10 log10 k (k = 1.380649e-23 J/K); "
           "Eb/N0 = C/N0 - 10 log10 rate; margin = Eb/N0 - required Eb/N0.\n"
           "# rate_bps: the highest configured rate that closes (0 when down); ebn0_db and margin_db are at that rate, "
           "or at the lowest rate when none closes. A relay's rate and state are the path's, from the two hops' "
           "combined C/N0 (1/C/N0 = 1/C/N0 user + 1/C/N0 feeder); each row's terms, C/N0, Eb/N0 and margin are its "
           "hop's.\n"
           "# Gas: ITU-R P.676-10 Annex 2. Rain: exceeded for the configured percentage of an average year, ITU-R "
           "P.618-13 with P.838-3's coefficients and the configured rain rate and height (P.837, P.839-4). Pointing: "
           "12 (angle / beamwidth)^2 dB off the high-gain antenna's axis, the angle the plug-in uses.\n"
           "# Doppler: -f * range rate / c, positive while the range shrinks; its rate from the range's acceleration "
           "(empty at a link's first step). sun_deg: the angle at the receiver between the Sun and the transmitter.\n"
           "# state: up, or down: earth / moon / sun (the body in the line, or the Sun within the receiver's outage "
           "angle) / mask (below the station's lowest elevation) / band (no band in common) / margin.\n"
           "# Units: s, Hz, m, m/s, degrees, dB, dBW, dB/K, dBHz, bit/s. Geometry from positions relative to Earth's "
           "centre on the host's global axes, as visibility.csv.\n"
           "time_s,utc,focus,target,kind,band,freq_hz,range_m,range_rate_m_s,elevation_deg,fspl_db,gas_db,rain_db,"
           "pointing_db,other_db,eirp_dbw,g_over_t_db_k,cn0_dbhz,ebn0_db,required_ebn0_db,margin_db,rate_bps,"
           "doppler_hz,doppler_rate_hz_s,sun_deg,state\n";
}

void LinkRowWriter::append(std::string& out, double time, double start_mjd, const std::string& focus,
                           std::span<const LinkBudget> budgets) {
    // An empty step writes nothing and leaves start_ as it was.
    if (budgets.empty()) return;
    // What every row of the step begins with, once.
    if (focus != focus_) {
        focus_ = focus;
        focus_field_ = csv_field(focus);
    }
    start_.clear();
    append_seconds(start_, time);
    start_ += ',';
    // Simulation seconds become days added to the start MJD.
    start_ += utc_text(start_mjd + time / 86400.0, 3);
    start_ += ',';
    start_ += focus_field_;
    start_ += ',';
    for (const LinkBudget& b : budgets) append_row(out, b);
}

LinkRowWriter::Link& LinkRowWriter::link_of(const LinkBudget& b) {
    // A place per network vessel, and one per ground terminal for its feeders' rows; a
    // budget without a vessel's place shares the first, made again whenever it changes.
    const std::size_t slot = b.target_index == SIZE_MAX ? 0 : 2 * b.target_index + (b.kind == LinkKind::Feeder ? 2 : 1);
    if (slot >= links_.size()) links_.resize(slot + 1);
    Link& l = links_[slot];
    // A change of kind, band or target rebuilds the head and drops every kept column, so that
    // row's numbers are all written fresh.
    if (!l.head.empty() && l.kind == b.kind && l.band == b.band && l.target == b.target) return l;
    l = Link{};
    l.target = b.target;
    l.band = b.band;
    l.kind = b.kind;
    append_csv_field(l.head, b.target);
    l.head += ',';
    l.head += link_kind_text(b.kind);
    l.head += ',';
    l.head += b.band;
    l.head += ',';
    return l;
}

void LinkRowWriter::append_row(std::string& out, const LinkBudget& b) {
    // The decimals per column: frequency and rate_bps are whole numbers, range has one decimal,
    // the Doppler shift three, the rest four.
    static constexpr int kDecimals[kColumns] = {0, 1, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 0, 3, 4, 4};
    const double values[kColumns] = {b.freq_hz,    b.range_m,        b.range_rate_m_s, b.elevation_deg, b.fspl_db,
                                     b.gas_db,     b.rain_db,        b.pointing_db,    b.other_db,      b.eirp_dbw,
                                     b.g_over_t_db_k, b.cn0_dbhz,    b.ebn0_db,        b.required_ebn0_db,
                                     b.margin_db,  b.rate_bps,       b.doppler_hz,     b.doppler_rate_hz_s, b.sun_deg};
    Link& link = link_of(b);
    out += start_;
    out += link.head;
    // The numbers go to a buffer of the row's own, appended once.
    char buf[kColumns * (kFixedFastMax + 1)];
    char* at = buf;
    for (int c = 0; c < kColumns; ++c) {
        Column& kept = link.columns[c];
        const double v = values[c];
        // A NaN never compares equal, and values kept are finite or NaN, so a non-finite value
        // falls through to an empty field.
        if (v == kept.value) {
            std::memcpy(at, kept.text, kKept);
            at += kept.size;
        } else if (std::isfinite(v)) {
            char* const end = write_fixed(at, v, kDecimals[c]);
            // A null return means write_fixed could not write the number; write_slowly formats it
            // instead.
            if (!end) {
                at = write_slowly(out, buf, at, v, kDecimals[c], kept);
            } else {
                kept.value = v;
                kept.size = std::uint8_t(end - at);
                std::memcpy(kept.text, at, kKept);  // (write_fixed wrote that many)
                at = end;
            }
        }
        *at++ = ',';
    }
    // Every number ends with a comma, so the state follows with no extra separator.
    out.append(buf, at);
    out += link_state_text(b.state);
    out += '\n';
}

// A number write_fixed leaves, by append_number, written at `at` (then kept) or, past the
// buffer's room for one, appended to `out` after what the buffer holds (then `buf` again).
char* LinkRowWriter::write_slowly(std::string& out, char* buf, char* at, double v, int decimals, Column& kept) {
    // A text longer than kKept goes straight to `out` after the buffer's contents. It is marked
    // NaN so it is never copied from the cache, and writing restarts at the buffer's beginning.
    std::string text;
    append_number(text, v, std::chars_format::fixed, decimals);
    if (text.size() > kKept) {  // (no link's number is this long)
        kept.value = NAN;
        out.append(buf, at);
        out += text;
        return buf;
    }
    // Shorter texts are both kept for the next row and written into the buffer at `at`.
    kept.value = v;
    kept.size = std::uint8_t(text.size());
    std::memcpy(kept.text, text.data(), text.size());
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

}  // namespace analysis
