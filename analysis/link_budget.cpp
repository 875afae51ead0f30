// The link budget of one link at one moment.
#include "link_budget.h"

#include <algorithm>
#include <cmath>

#include "gas.h"
#include "rain.h"
#include "sim/core/vecmath.h"

namespace analysis {

using sim::dot;
using sim::operator-;
using sim::operator*;

namespace {

constexpr double kRadToDeg = 180 / M_PI;

double db(double ratio) { return 10 * std::log10(ratio); }

// NaN when either vector has zero length (or a NaN length); the cosine is clamped so rounding just
// past ±1 cannot make acos NaN.
double angle_deg(const VECTOR3& a, const VECTOR3& b) {
    const double n = sim::length(a) * sim::length(b);
    if (!(n > 0)) return NAN;
    return std::acos(std::clamp(dot(a, b) / n, -1.0, 1.0)) * kRadToDeg;
}

// Range, its rate and its acceleration between a transmitter and a receiver.
struct Line {
    // When the two states coincide, line_between returns these defaults unchanged: range 0, rate
    // 0, acceleration NaN.
    double range = 0, rate = 0, accel = NAN;
};
Line line_between(const StateVector& tx, const VECTOR3& tx_acc, const StateVector& rx, const VECTOR3& rx_acc) {
    const VECTOR3 d = rx.pos - tx.pos, v = rx.vel - tx.vel;
    Line l;
    l.range = sim::length(d);
    if (!(l.range > 0)) return l;
    l.rate = dot(d, v) / l.range;
    const VECTOR3 a = rx_acc - tx_acc;
    // The range's second derivative: the squared relative speed plus d·a, less the squared range
    // rate, all over the range.
    l.accel = (dot(v, v) + dot(d, a) - l.rate * l.rate) / l.range;  // NaN when an acceleration is
    return l;
}

// The atmosphere at a station for a path at `elevation_deg` on `band`.
void atmosphere(const LinkConfig& config, const Climate& c, const ReceiveBand& band, double elevation_deg, LinkBudget& b) {
    // Below the horizon the path is worked at 0 degrees, for both gas and rain.
    const double el = std::max(elevation_deg, 0.0);
    b.gas_db = gas_attenuation_db(band.gas, el);
    RainPath rain;
    rain.freq_ghz = band.freq_hz / 1e9;
    rain.elevation_deg = el;
    rain.latitude_deg = c.latitude_deg;
    rain.station_km = c.height_m / 1000;
    rain.rain_height_km = c.rain_height_km;
    rain.rain_rate_001 = c.rain_rate_mm_h;
    rain.tilt_deg = config.polarization_tilt_deg;
    b.rain_db = rain_attenuation_db(rain, config.rain_percent, band.rain);
}

// Carrier-to-noise density in dBHz: EIRP less every loss, plus G/T, less kBoltzmannDb.
double cn0_of(const LinkBudget& b) {
    return b.eirp_dbw - b.fspl_db - b.gas_db - b.rain_db - b.pointing_db - b.other_db + b.g_over_t_db_k - kBoltzmannDb;
}

// The first body (Moon, Sun) standing in the line between a and b, as a state.
LinkState hidden_by(const VECTOR3& a, const VECTOR3& b, const LinkMoment& m) {
    // Only indices present in both bodies and body_shapes are checked, in order; a body named Sun
    // is reported as Sun, any other as Moon.
    for (std::size_t k = 0; k < m.bodies.size() && k < m.body_shapes.size(); ++k)
        if (sight_margin(a, b, m.bodies[k].pos, m.body_shapes[k].radius) < 0)
            return m.body_shapes[k].name == "Sun" ? LinkState::Sun : LinkState::Moon;
    return LinkState::Up;
}

// Used when m.target_acc has no entry for a target, so that line's acceleration and Doppler rate
// come out NaN.
const VECTOR3 kNoAcc{NAN, NAN, NAN};

}  // namespace

const char* link_state_text(LinkState state) {
    switch (state) {
        case LinkState::Up: return "up";
        case LinkState::Earth: return "down:earth";
        case LinkState::Moon: return "down:moon";
        case LinkState::Sun: return "down:sun";
        case LinkState::Mask: return "down:mask";
        case LinkState::Band: return "down:band";
        case LinkState::Margin: return "down:margin";
    }
    return "?";
}

const char* link_kind_text(LinkKind kind) {
    switch (kind) {
        case LinkKind::GroundStation: return "ground station";
        case LinkKind::DeepSpaceStation: return "deep-space station";
        case LinkKind::Relay: return "relay";
        case LinkKind::Feeder: return "feeder";
    }
    return "?";
}

// For example, 1000 km at 2.2 GHz gives about 99.3 dB.
double free_space_loss_db(double range_m, double freq_hz) {
    return 20 * std::log10(4 * M_PI * range_m * freq_hz / kLightSpeed);
}

// 12 dB times the square of the off-axis angle in beamwidths (half a beamwidth gives 3 dB, one
// gives 12 dB). The loss is capped at the gain plus 10 dB, or at 0 if that is negative; an angle
// that is not finite gives the gain plus 10 dB.
double pointing_loss_db(double angle_deg, double beamwidth_deg, double gain_dbi) {
    if (!std::isfinite(angle_deg)) return gain_dbi + 10;
    const double x = angle_deg / beamwidth_deg;
    return std::min(12 * x * x, std::max(gain_dbi + 10, 0.0));
}

double closing_rate(double cn0_dbhz, std::span<const double> rates, double required_db) {
    std::vector<double> rates_db;
    for (const double r : rates) rates_db.push_back(db(r));
    const std::size_t n = rates_closing(cn0_dbhz, rates_db, required_db);
    // The highest closing rate in bit/s, or 0 when none closes.
    return n > 0 ? rates[n - 1] : 0;
}

// Steps down from the last rate and stops at the first that closes, returning one past its index.
// Example: C/N0 50 dBHz, rates {30, 40, 50} dB and 3 dB required give 2, since 50 - 50 - 3 < 0 but
// 50 - 40 - 3 = 7. A NaN C/N0 closes nothing and gives 0.
std::size_t rates_closing(double cn0_dbhz, std::span<const double> rates_db, double required_db) {
    std::size_t n = rates_db.size();
    while (n > 0 && !(cn0_dbhz - rates_db[n - 1] - required_db >= 0)) --n;
    return n;
}

void budget_link(const LinkConfig& config, const std::vector<VisibilityAnalysis::Target>& targets, std::size_t ti,
                 const LinkMoment& m, std::vector<LinkBudget>& out) {
    // ti indexes targets, config.receivers and m.targets alike.
    const VisibilityAnalysis::Target& target = targets[ti];
    const ReceiverConfig& rx = config.receivers[ti];
    const StateVector& t = m.targets[ti];
    const VECTOR3& t_acc = ti < m.target_acc.size() ? m.target_acc[ti] : kNoAcc;
    const bool relay = target.kind == NetworkKind::Relay;

    LinkBudget b;
    b.kind = relay ? LinkKind::Relay
                   : target.kind == NetworkKind::GroundStation ? LinkKind::GroundStation : LinkKind::DeepSpaceStation;
    b.target = target.name;
    b.target_index = ti;
    const Line l = line_between(m.focus, m.focus_acc, t, t_acc);
    b.range_m = l.range;
    b.range_rate_m_s = l.rate;
    b.light_time_s = l.range / kLightSpeed;
    // bodies[1] is used as the Sun: this is the angle at the target between it and the focus
    // vessel. With fewer bodies the angle is NaN, and the Sun-outage test below then never holds.
    b.sun_deg = m.bodies.size() > 1 ? angle_deg(m.bodies[1].pos - t.pos, m.focus.pos - t.pos) : NAN;
    if (!relay) b.elevation_deg = elevation_deg(m.focus.pos, t.pos);

    // The band: the vessel's first that the receiver listens on.
    const TransmitBand* tx = nullptr;
    const ReceiveBand* rb = nullptr;
    // With no vessel, or no band shared with the receiver, tx stays null.
    if (m.vessel)
        for (const TransmitBand& band : m.vessel->bands) {
            const auto it = std::find_if(rx.bands.begin(), rx.bands.end(), [&](const ReceiveBand& r) { return r.band == band.band; });
            if (it != rx.bands.end()) {
                tx = &band;
                rb = &*it;
                break;
            }
        }

    // Why it could not be up, by geometry first.
    LinkState geometry = LinkState::Up;
    // The order of these tests decides which reason is reported: Earth, then a body, then the mask
    // (not for relays), then the Sun. A relay is tested with sight_margin, a station with
    // horizon_margin.
    if ((relay ? sight_margin(m.focus.pos, t.pos) : horizon_margin(m.focus.pos, t.pos)) < 0) geometry = LinkState::Earth;
    else if (const LinkState body = hidden_by(m.focus.pos, t.pos, m); body != LinkState::Up) geometry = body;
    else if (!relay && b.elevation_deg < rx.mask_deg) geometry = LinkState::Mask;
    else if (b.sun_deg < rx.sun_outage_deg) geometry = LinkState::Sun;

    if (!tx) {
        // Without a shared band, a geometric reason still takes precedence over Band.
        b.state = geometry != LinkState::Up ? geometry : LinkState::Band;
        b.cn0_dbhz = b.ebn0_db = b.margin_db = b.eirp_dbw = b.g_over_t_db_k = b.fspl_db = NAN;
        b.required_ebn0_db = b.doppler_hz = NAN;
        out.push_back(std::move(b));
        return;
    }
    b.band = tx->band;
    b.freq_hz = rb->freq_hz;
    b.fspl_db = free_space_loss_db(l.range, b.freq_hz);
    // Only the station links get gas and rain losses.
    if (!relay) atmosphere(config, rx.climate, *rb, b.elevation_deg, b);
    const double gain = m.high_gain ? tx->hga_gain_dbi : tx->omni_gain_dbi;
    // Pointing loss applies only with the high-gain antenna, from the angle between its direction
    // and the line to the target.
    if (m.high_gain) b.pointing_db = pointing_loss_db(angle_deg(m.antenna_dir, t.pos - m.focus.pos), tx->hga_beamwidth_deg, gain);
    b.other_db = tx->other_db;
    b.eirp_dbw = tx->power_dbw + gain;
    b.g_over_t_db_k = rx.bands.empty() ? 0 : rb->g_over_t_db_k;
    b.cn0_dbhz = cn0_of(b);
    b.required_ebn0_db = tx->required_ebn0_db;
    b.doppler_hz = doppler_hz(b.freq_hz, l.rate);
    b.doppler_rate_hz_s = doppler_hz(b.freq_hz, l.accel);

    double path_cn0 = b.cn0_dbhz;
    LinkBudget feeder;
    if (relay) {
        // The relay's hop down to its terminal.
        const ReceiverConfig::Feeder& f = rx.feeder;
        // terminal_index selects the terminal's state and its receiver's climate and Sun-outage
        // angle.
        const std::size_t gi = f.terminal_index;
        const StateVector& g = m.targets[gi];
        const VECTOR3& g_acc = gi < m.target_acc.size() ? m.target_acc[gi] : kNoAcc;
        feeder.kind = LinkKind::Feeder;
        feeder.target = f.terminal;
        feeder.target_index = gi;
        feeder.band = f.band.band;
        feeder.freq_hz = f.band.freq_hz;
        const Line fl = line_between(t, t_acc, g, g_acc);
        feeder.range_m = fl.range;
        feeder.range_rate_m_s = fl.rate;
        feeder.light_time_s = fl.range / kLightSpeed;
        feeder.elevation_deg = elevation_deg(t.pos, g.pos);
        feeder.sun_deg = m.bodies.size() > 1 ? angle_deg(m.bodies[1].pos - g.pos, t.pos - g.pos) : NAN;
        feeder.fspl_db = free_space_loss_db(fl.range, feeder.freq_hz);
        atmosphere(config, config.receivers[gi].climate, f.band, feeder.elevation_deg, feeder);
        feeder.other_db = f.other_db;
        feeder.eirp_dbw = f.eirp_dbw;
        feeder.g_over_t_db_k = f.band.g_over_t_db_k;
        feeder.cn0_dbhz = cn0_of(feeder);
        // The feeder is judged against the focus vessel's required Eb/N0.
        feeder.required_ebn0_db = tx->required_ebn0_db;
        feeder.doppler_hz = doppler_hz(feeder.freq_hz, fl.rate);
        feeder.doppler_rate_hz_s = doppler_hz(feeder.freq_hz, fl.accel);
        // The two hops in series: their noise-to-carrier ratios add linearly, so two hops of 50
        // dBHz give about 47 dBHz.
        path_cn0 = -db(std::pow(10, -b.cn0_dbhz / 10) + std::pow(10, -feeder.cn0_dbhz / 10));
        // The feeder's geometry is only checked when the first hop is clear, so the first hop's
        // reason is the one reported.
        if (geometry == LinkState::Up) {
            if (horizon_margin(t.pos, g.pos) < 0) geometry = LinkState::Earth;
            else if (const LinkState body = hidden_by(t.pos, g.pos, m); body != LinkState::Up) geometry = body;
            else if (feeder.sun_deg < config.receivers[gi].sun_outage_deg) geometry = LinkState::Sun;
        }
    }

    // The path's rate, and each hop's Eb/N0 and margin at it (at the lowest rate when
    // nothing closes).
    const std::size_t closing = rates_closing(path_cn0, tx->rates_db, tx->required_ebn0_db);
    // tx->rates_db must hold at least one rate; when none closes, margins are given at the first.
    const double at_db = tx->rates_db[closing > 0 ? closing - 1 : 0];
    b.state = geometry != LinkState::Up ? geometry : closing > 0 ? LinkState::Up : LinkState::Margin;
    // rates_bps is read at the same index as rates_db.
    b.rate_bps = b.state == LinkState::Up ? tx->rates_bps[closing - 1] : 0;
    b.path_margin_db = path_cn0 - at_db - tx->required_ebn0_db;
    // A non-relay's feeder budget is filled in too but never appended. Each hop's Eb/N0 and margin
    // are taken at the path's rate, so one hop can show a positive margin while the path does not
    // close.
    for (LinkBudget* hop : {&b, &feeder}) {
        hop->ebn0_db = hop->cn0_dbhz - at_db;
        hop->margin_db = hop->ebn0_db - hop->required_ebn0_db;
        hop->rate_bps = b.rate_bps;
        hop->state = b.state;
        hop->path_margin_db = b.path_margin_db;
    }
    out.push_back(std::move(b));
    if (relay) out.push_back(std::move(feeder));
}

}  // namespace analysis
