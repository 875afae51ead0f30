// The run's files for other tools: the focus vessel's trajectory as a CCSDS Orbit
// Ephemeris Message (focus.oem, KVN) and the whole run as CZML (run.czml, the
// time-dynamic document a globe viewer reads).
//
// The host's axes are left-handed (y to the north: ecliptic north for its global axes,
// the pole for Earth's); the files use the right-handed frames of the field, converted
// here in one place:
//   focus.oem  EME2000 (mean equator and equinox of J2000), Earth's centre, UTC, km
//              and km/s: the host's ecliptic-J2000 axes turned by the obliquity the host
//              defines its axes with.
//   run.czml   Cesium's FIXED frame (Earth-fixed: x to the 0 meridian, z to the north
//              pole), metres, sampled positions interpolated by Lagrange polynomials.
//
// Samples come every kStep seconds of simulation time, at a change of focus and at the
// end, and are kept on disk (a Spool) until the files are written.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "contacts.h"
#include "visibility.h"

namespace analysis {

class Spool;

// The host's global axes into EME2000, the host's Earth-fixed axes into right-handed
// Earth-fixed axes.
VECTOR3 eme2000_from_host(const VECTOR3& v);
VECTOR3 earth_fixed_from_host(const VECTOR3& v);

class ExchangeFiles {
public:
    static constexpr double kStep = 60;  // s of simulation time between samples
    static constexpr int kDegree = 5;    // of the Lagrange interpolation the files name

    struct NetworkVessel {
        std::string name;
        NetworkKind kind;
    };
    // Spool files are `spool_prefix`.N.
    ExchangeFiles(std::filesystem::path spool_prefix, std::vector<NetworkVessel> network);
    ~ExchangeFiles();

    // Whether a sample is due at `time` (kStep since the last, or another focus).
    bool due(double time, const std::string& focus) const;
    // What the samples kept on disk went through: some wait in memory for room on the
    // disk, or some were lost (any thread).
    bool waiting() const;
    bool failed() const;
    // The bytes of the samples kept so far (any thread).
    std::uint64_t bytes() const;
    // The focus vessel of the last sample (empty before the first).
    const std::string& last_focus() const { return last_focus_; }
    // The focus vessel at `time`: `state` relative to Earth's centre on the host's global
    // axes, `fixed` its position on the host's Earth-fixed axes. A time not after the
    // focus vessel's last sample is left out.
    void add_focus(double time, const std::string& focus, const StateVector& state, const VECTOR3& fixed);
    // The network vessels at `time`, on the host's Earth-fixed axes (none where absent).
    void add_network(double time, std::span<const std::optional<VECTOR3>> fixed);

    // The focus vessels sampled so far, in the order they first had the focus.
    const std::vector<std::string>& focus_vessels() const { return foci_; }
    // An OEM of `vessel` (an OEM describes one object): a segment per stretch it had the
    // focus. `start_mjd` is the UTC date of simulation time 0, `created` the file's
    // creation date ("YYYY-MM-DDThh:mm:ss"). False (with the reason) when it cannot be
    // written.
    bool write_oem(const std::filesystem::path& file, const std::string& vessel, double start_mjd,
                   const std::string& created, const std::string& comment, std::string& error) const;
    // run.czml: the document with its clock over [t0, t1], a point and label per network
    // vessel, a point, label and track per focus vessel, and a line per contact shown
    // while it lasts (`contacts` hands them over, as Recorder::each_contact does).
    bool write_czml(const std::filesystem::path& file, double start_mjd, double t0, double t1, const std::string& name,
                    const std::function<bool(const std::function<bool(const Contact&)>&)>& contacts,
                    std::string& error) const;

private:
    std::vector<NetworkVessel> network_;
    std::unique_ptr<Spool> spool_;  // stream 0: the focus vessels; 1 + i: network vessel i
    std::string last_focus_;
    double last_time_ = -INFINITY;
    std::vector<std::string> foci_;
    std::vector<double> focus_last_;    // each focus vessel's last sample time, as foci_
    std::vector<double> network_last_;  // each network vessel's
};

// The OEM files' names for these focus vessels (in the order they had the focus):
// focus.oem for one; for several, focus-NAME.oem each, NAME the vessel's name with every
// character but letters, digits, '.', '-' and '_' as '_' (and -2, -3, ... after a name
// that two vessels share so).
std::vector<std::string> oem_file_names(const std::vector<std::string>& vessels);
// Whether `name` is one oem_file_names() gives.
bool is_oem_file_name(const std::string& name);

// "YYYY-MM-DDThh:mm:ss.ssssssZ"-style UTC of simulation time `t` (ISO 8601, to the
// microsecond, with `zone` "Z" or none).
std::string iso_time(double start_mjd, double t, bool zone);

}  // namespace analysis
