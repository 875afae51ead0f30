// When each network vessel could see the focus vessel: the visibility analysis of a run.
//
// A ground or deep-space station is visible while it stands above the focus vessel's
// horizon by the plug-in's own test (the straight-line distance d to the station at most
// the horizon distance D = sqrt(r^2 - R^2) on the R = 6371010 m sphere, r the focus
// vessel's distance from Earth's centre). A relay satellite is visible while the line
// between it and the focus vessel does not pass through that sphere. Either is hidden
// while another body given to the analysis (the Moon, the Sun: one the vessel may orbit)
// stands in that line, as a sphere of the body's radius.
//
// The analysis is fed the states after every step. Between two steps it interpolates
// every position with a cubic Hermite curve from the positions and velocities at both
// ends, and finds acquisition and loss on that curve by root finding, to well under a
// millisecond; a station that rises and sets again within one step (long steps) is found
// from the test's rate at both ends. Within each window it finds the minimum range and,
// for stations, the maximum elevation above the station's local horizontal (the sphere's
// tangent plane), the same way.
//
// The per-step work is a few products per network vessel; the root finding runs only in
// the steps where something happens.
#pragma once

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "host/types.h"
#include "sources/plugin/link/constants.h"  // the plug-in's Earth and bands
#include "utc.h"

namespace sim {
class Simulator;
class Vessel;
}

namespace analysis {

// A position and velocity relative to Earth's centre, global axes, m and m/s.
struct StateVector {
    VECTOR3 pos{0, 0, 0};
    VECTOR3 vel{0, 0, 0};
};

// The plug-in's Earth: a sphere of this radius (m), and its square (m^2).
constexpr double kSphereRadius = EARTH_RADIUS;
constexpr double kSphereRadius2 = EARTH_RADIUS_SQ;

enum class NetworkKind { GroundStation, DeepSpaceStation, Relay };
// "ground station", "deep-space station", "relay".
const char* kind_name(NetworkKind kind);

struct VisibilityWindow {
    std::string focus;
    std::string vessel;
    NetworkKind kind = NetworkKind::GroundStation;
    double aos = 0, los = 0;     // simulation time, s
    bool aos_crossing = false;   // false: visible when the data began (start, new vessel, new focus)
    bool los_crossing = false;   // false: still visible when the data ended
    double min_range = 0;        // m
    double min_range_time = 0;   // s
    double max_elevation = 0;    // degrees; NaN for a relay
    double max_elevation_time = 0;
    // A predicted window's, by the link budget: the bits sent at the closing rate over it
    // and the highest rate; NaN without a budget.
    double volume_bits = NAN;
    double max_rate_bps = NAN;
};

// Whether a station at `station` (from Earth's centre) stands above the horizon of a
// vessel at `vessel`, as a number that is >= 0 exactly then: r^2 - R^2 - d^2.
double horizon_margin(const VECTOR3& vessel, const VECTOR3& station);
// Whether the line from `vessel` to `relay` clears the sphere, as a number that is >= 0
// exactly then: the squared least distance of the segment from Earth's centre, minus R^2.
double sight_margin(const VECTOR3& vessel, const VECTOR3& relay);
// The same for a sphere of `radius` around `centre`; a vessel standing on that sphere
// sees what lies above its horizontal plane.
double sight_margin(const VECTOR3& vessel, const VECTOR3& target, const VECTOR3& centre, double radius);
// Elevation of `vessel` above the local horizontal of a station at `station`, degrees.
double elevation_deg(const VECTOR3& vessel, const VECTOR3& station);
// Position and velocity at t on the cubic Hermite curve through a (at ta) and b (at tb).
StateVector interpolate(const StateVector& a, const StateVector& b, double ta, double tb, double t);
// The position alone, as interpolate() gives it.
VECTOR3 interpolate_position(const StateVector& a, const StateVector& b, double ta, double tb, double t);

class VisibilityAnalysis {
public:
    struct Target {
        std::string name;
        NetworkKind kind;
        double latitude_deg = 0;  // a station's, as its list gives it (north positive)
    };
    // A body besides Earth that may stand in the line of sight.
    struct Body {
        std::string name;
        double radius = 0;  // m
    };
    static constexpr std::size_t kMaxBodies = 2;
    // At most kMaxBodies bodies.
    explicit VisibilityAnalysis(std::vector<Target> targets, std::vector<Body> bodies = {});
    ~VisibilityAnalysis();
    VisibilityAnalysis(VisibilityAnalysis&&) noexcept;
    VisibilityAnalysis& operator=(VisibilityAnalysis&&) noexcept;

    const std::vector<Target>& targets() const { return targets_; }
    const std::vector<Body>& bodies() const { return bodies_; }

    // One sample, after a step: time, the focus vessel's name (empty: no focus vessel)
    // and state, for each target (in the order given) its state, or null when it does
    // not exist now or is the focus vessel itself, and the bodies' states (in the order
    // given). Times must increase.
    void add(double time, const std::string& focus, const StateVector& focus_state,
             std::span<const StateVector* const> states, std::span<const StateVector> bodies = {});

    // Windows that close are handed over (with their target's index) to `to`, not kept:
    // so a long run keeps no more than the open ones.
    void hand_over(std::function<void(std::size_t target, const VisibilityWindow&)> to) { hand_over_ = std::move(to); }

    // Every window kept by acquisition time, with those still open ending at the last
    // sample.
    std::vector<VisibilityWindow> windows() const;
    // Whether target `i`'s window is open at the last sample, and since when.
    bool is_open(std::size_t i) const;
    double open_since(std::size_t i) const;
    // Those still open, ending at the last sample, in the targets' order (with the index).
    std::vector<std::pair<std::size_t, VisibilityWindow>> open_windows() const;

private:
    struct Track;  // one target's progress
    void close_all(double time);
    void closed(std::size_t target, VisibilityWindow window);

    std::vector<Target> targets_;
    std::vector<Body> bodies_;
    std::vector<Track> tracks_;
    std::vector<VisibilityWindow> closed_;  // without hand_over_
    std::function<void(std::size_t, const VisibilityWindow&)> hand_over_;
    std::string focus_;
    StateVector focus_prev_;
    StateVector bodies_prev_[kMaxBodies];
    double time_prev_ = 0;
    bool any_ = false;
};

// The network vessels of the three lists under the host's root (config/Orvenet: the
// ground stations, the relay satellites, the deep-space stations), in that order, each
// name once.
std::vector<VisibilityAnalysis::Target> network_lists(const std::filesystem::path& root);

// One step's states of the focus vessel and of the network vessels, as a NetworkWatch
// reads them from the simulator.
struct NetworkSample {
    double time = 0;
    std::string focus;  // empty: no focus vessel
    StateVector focus_state;
    std::string focus_class;  // the focus vessel's class
    MATRIX3 focus_attitude{1, 0, 0, 0, 1, 0, 0, 0, 1};  // its frame into the global frame
    std::vector<StateVector> states;  // per target, in the analysis' order
    std::vector<char> present;        // per target: it exists and is not the focus vessel
    std::vector<StateVector> bodies;  // per body of the analysis
};

// The analysis of a running simulator: the network vessels of the three lists (the
// ground stations, the relay satellites, the deep-space stations, as the configuration
// files name them) are looked up by name as they come and go; the Moon and the Sun are
// the bodies that may stand in the line of sight besides Earth.
//
// gather() reads the simulator and add() analyses what it read, so the analysis can run
// on another thread than the simulation (one thread at a time, samples in order).
class NetworkWatch {
public:
    explicit NetworkWatch(sim::Simulator& sim);
    // After each step.
    void sample() {
        gather(scratch_);
        add(scratch_);
    }
    void gather(NetworkSample& out);
    void add(const NetworkSample& sample);
    const VisibilityAnalysis& analysis() const { return analysis_; }
    VisibilityAnalysis& analysis() { return analysis_; }

private:
    void resolve();

    sim::Simulator& sim_;
    VisibilityAnalysis analysis_;
    std::vector<OBJHANDLE> handles_;  // null when absent
    std::vector<const sim::Vessel*> vessels_;  // from the handles, good while the epoch is
    std::uint64_t vessel_epoch_ = UINT64_MAX;
    OBJHANDLE focus_handle_ = nullptr;
    std::string focus_name_, focus_class_;
    NetworkSample scratch_;
    std::vector<const StateVector*> pointers_;  // add()'s
};

// The windows as visibility.csv: header lines starting with '#' (units, frames, the
// tests and the bodies tested), then one row per window.
// With `volumes`, two columns more: volume_bits and max_rate_bps (predicted.csv's).
std::string visibility_csv(const std::vector<VisibilityWindow>& windows, double start_mjd,
                           std::span<const VisibilityAnalysis::Body> bodies, bool volumes = false);
// Its header lines and column names, and one row, for writing it a row at a time.
std::string visibility_csv_header(std::span<const VisibilityAnalysis::Body> bodies, bool volumes = false);
void append_window_row(std::string& out, const VisibilityWindow& window, double start_mjd, bool volumes = false);
// A window as a spool's record, and back (false for a record that is not one).
std::string window_record(const VisibilityWindow& window);
bool read_window_record(std::string_view record, VisibilityWindow& window);
// The windows as a table for the console (AOS and LOS in UTC, '*' where the data began
// or ended in the window); with `now`, a column of the simulation time until each opens.
void print_windows(std::ostream& out, const std::vector<VisibilityWindow>& windows, double start_mjd,
                   std::optional<double> now = std::nullopt);
// A span of simulation time as the console and the page write it: "3:07:12", "2 d 0:15:00".
std::string countdown(double seconds);

}  // namespace analysis
