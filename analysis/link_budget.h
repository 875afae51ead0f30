// The link budget: how well the focus vessel's signal reaches a station or a relay
// satellite, as real networks judge it, beside the controller's per-cent strength (which
// stays as the plug-in shows it).
//
// For one link and one moment: the range and its rate from the host's states (the
// geometry visibility.csv uses), the free-space path loss, the atmosphere's gases
// (ITU-R P.676-10, Annex 2) and rain exceeded for the configured part of the year
// (ITU-R P.618-13 with P.838-3's coefficients and P.839-4's rain height) at a station,
// the high-gain antenna's pointing loss from the antenna angle the plug-in uses, EIRP,
// C/N0 = EIRP - path loss - gas - rain - pointing - other + G/T - 10 log10 k, Eb/N0 at the
// highest configured rate that closes, the margin, the Doppler shift and its rate, the
// light time and the Sun's angle from the line of sight at the receiver. A link is up or
// down for a reason found, never guessed: Earth, the Moon or the Sun in the line, the
// station's mask, the Sun in the receiver's beam, or the margin.
//
// A relay's link is two hops, the user's to the relay and the relay's down to its
// ground terminal; the path closes on their combined C/N0
// (1/C/N0 = 1/C/N0 user + 1/C/N0 feeder).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "link_config.h"
#include "visibility.h"

namespace analysis {

inline constexpr double kLightSpeed = 299792458.0;            // m/s
inline constexpr double kBoltzmannDb = -228.5991671732177;  // 10 log10 (1.380649e-23 J/K)

// Why a link is down; Up when it is not.
enum class LinkState { Up, Earth, Moon, Sun, Mask, Band, Margin };
// "up", "down:earth", ... as links.csv writes it.
const char* link_state_text(LinkState state);

// The kinds of row: a station's or a relay's link, and a relay's hop to its terminal.
enum class LinkKind { GroundStation, DeepSpaceStation, Relay, Feeder };
const char* link_kind_text(LinkKind kind);  // "ground station", ..., "relay", "feeder"

// Free-space path loss over `range_m` at `freq_hz`, dB.
double free_space_loss_db(double range_m, double freq_hz);
// The Doppler shift at `freq_hz` of a signal whose path lengthens at `range_rate` m/s
// (positive: receding, and a negative shift), Hz; and so its rate from the range's
// acceleration.
inline double doppler_hz(double freq_hz, double range_rate) { return -freq_hz * range_rate / kLightSpeed; }
// A Gaussian main lobe's loss `angle_deg` off its axis, 12 (angle / beamwidth)^2 dB, down
// to a back lobe at -10 dBi (so never more than `gain_dbi` + 10).
double pointing_loss_db(double angle_deg, double beamwidth_deg, double gain_dbi);
// The highest of `rates` (ascending) whose Eb/N0 from `cn0_dbhz` meets `required_db`;
// 0 when none does.
double closing_rate(double cn0_dbhz, std::span<const double> rates, double required_db);
// The same from the rates' 10 log10 (ascending): how many of them close, the highest
// that does being the last of those.
std::size_t rates_closing(double cn0_dbhz, std::span<const double> rates_db, double required_db);

// One link's budget at one moment: the columns of links.csv.
struct LinkBudget {
    LinkKind kind = LinkKind::GroundStation;
    std::string target;  // the station or relay; a feeder's ground terminal
    std::size_t target_index = SIZE_MAX;  // its place among the network vessels
    std::string band;    // empty when the vessel and the receiver share none
    double freq_hz = 0;
    double range_m = 0, range_rate_m_s = 0;
    double elevation_deg = NAN;  // at a station; NaN for a relay
    double fspl_db = 0, gas_db = 0, rain_db = 0, pointing_db = 0, other_db = 0;
    double eirp_dbw = 0, g_over_t_db_k = 0, cn0_dbhz = 0;
    double ebn0_db = 0, required_ebn0_db = 0, margin_db = 0;
    double rate_bps = 0;  // the path's: 0 when down
    double path_margin_db = NAN;  // the path's margin at its rate (a relay's: combined)
    double doppler_hz = 0, doppler_rate_hz_s = NAN;  // NaN: no earlier state to take it from
    double light_time_s = 0;
    double sun_deg = 0;
    LinkState state = LinkState::Up;
};

// The states one moment's links are worked out from, relative to Earth's centre on the
// host's global axes.
struct LinkMoment {
    StateVector focus;
    VECTOR3 focus_acc{NAN, NAN, NAN};  // NaN: unknown
    std::span<const StateVector> targets;  // per network vessel
    std::span<const VECTOR3> target_acc;   // per network vessel, or empty
    std::span<const StateVector> bodies;   // Moon, Sun
    std::span<const VisibilityAnalysis::Body> body_shapes;
    bool high_gain = false;       // the antenna the controller has in use
    // The high-gain antenna's direction on the global axes (the ship antenna vector turned
    // by the vessel's attitude, as the plug-in takes its angle); zero: none known.
    VECTOR3 antenna_dir{0, 0, 0};
    const VesselLinkClass* vessel = nullptr;
};

// The budget of the focus vessel's link to network vessel `target` (with the feeder's
// second row for a relay), appended to `out`.
void budget_link(const LinkConfig& config, const std::vector<VisibilityAnalysis::Target>& targets, std::size_t target,
                 const LinkMoment& moment, std::vector<LinkBudget>& out);

}  // namespace analysis
