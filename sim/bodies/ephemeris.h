// Sun, Earth and Moon: positions, velocities and rotations at a Modified Julian Date.
//
// Global frame: ecliptic and equinox of J2000, origin at the Sun, metres, in the host's
// left-handed convention (x to the equinox, y to ecliptic north, z 90 degrees east of x
// in the ecliptic). Earth from VSOP87, the Moon from ELP 2000-82B (libnova); both are
// evaluated on a coarse grid and interpolated, because the full lunar series is costly.
//
// Time: the MJD the host counts in is UTC (a scenario's Date MJD, plus the simulation
// time). The series take TT = UTC + leap seconds + 32.184 s (ERFA); Earth's spin takes
// UT1 = UTC + (UT1 - UTC), which the host's settings may give (default 0: without Earth
// orientation data UT1 - UTC is unknown but stays within +-0.9 s, that is within 0.004
// degrees of Earth's turn). A leap second counts from the start of its UTC day.
//
// Earth's orientation: IAU 2006/2000A from ERFA (frame bias, precession-nutation, Earth
// rotation angle; polar motion zero), turned into the host's ecliptic J2000 frame.
#pragma once

#include <memory>

#include "host/types.h"

namespace sim {

// Physical constants of the bodies.
constexpr double kEarthRadius = 6371010.0;     // m
constexpr double kMoonRadius = 1737400.0;      // m
constexpr double kSunRadius = 6.96e8;          // m
constexpr double kEarthGM = 3.986004418e14;    // m^3/s^2
constexpr double kMoonGM = 4.9048695e12;       // m^3/s^2
constexpr double kSunGM = 1.32712440018e20;    // m^3/s^2
constexpr double kObliquityDeg = 23.4392911;   // J2000 mean obliquity
constexpr double kMoonSphereOfInfluence = 6.61e7;  // m, from the Moon's centre
constexpr double kAstronomicalUnit = 149597870700.0;  // m
constexpr double kBodyGM[3] = {kSunGM, kEarthGM, kMoonGM};  // as BodyId: Sun, Earth, Moon
constexpr double kSecondsPerDay = 86400.0;

// Index 0 Sun, 1 Earth, 2 Moon (as BodyId).
struct BodyStates {
    VECTOR3 pos[3];  // global, m (the Sun's is the origin)
    VECTOR3 vel[3];  // global, m/s (the Sun's is zero)
    MATRIX3 rot[3];  // body frame into the global frame (the Sun's is the identity)
};

class Ephemeris {
public:
    // Width of one interpolation cell, days. Grid nodes lie at whole multiples of it.
    static constexpr double kGridStep = 0.5;
    // The dates the series are used for (about the years -880 to 4596). A date outside
    // is clamped to the nearer end; a NaN is taken as J2000 (MJD 51544.5).
    static constexpr double kMinMjd = -1.0e6;
    static constexpr double kMaxMjd = 1.0e6;

    Ephemeris();
    ~Ephemeris();
    Ephemeris(const Ephemeris&) = delete;
    Ephemeris& operator=(const Ephemeris&) = delete;

    // Interpolated state at `mjd`: cubic Hermite between grid nodes that carry the full
    // series' positions and velocities. Nodes are computed on first use and cached, so
    // a call in a cell already visited is cheap. A date out of range is clamped, with a
    // warning in the host log (once per Ephemeris). Not for concurrent use from several
    // threads.
    // `mjd` is UTC. Earth's rotation comes from the slowly changing part (precession,
    // nutation, bias, tilt) kept on the grid too, interpolated linearly, times the spin
    // by the rotation angle at UT1: about 30 ns instead of tens of microseconds.
    void states(double mjd, BodyStates& out) const;
    // The positions alone, as states() gives them (for the middle of a step, where the
    // integrator needs no more).
    void positions(double mjd, VECTOR3 (&pos)[3]) const;
    // The states at `mjd` will be asked for soon: the nodes of its cell, when missing, are
    // computed on a thread of their own meanwhile (one cell at a time; a call for a
    // cell in use or already prepared costs a few operations). The results are the same
    // as without it.
    void prepare(double mjd) const;
    // Earth's rotation alone at a UTC date, from the grid as states() has it.
    MATRIX3 earth_rotation_at(double mjd) const;
    // UT1 - UTC, seconds, for every later states() (default 0).
    void set_ut1_minus_utc(double seconds);
    double ut1_minus_utc() const;
    // The series at `mjd` (UTC; costly, about a millisecond; for tests and for
    // filling the grid). Velocities are central differences of the series. Clamps like
    // states(), with a warning on every clamped call.
    static void exact_states(double mjd, BodyStates& out, double ut1_minus_utc = 0);
    // Earth's rotation at a UTC date, Earth frame into the global frame, computed in full
    // (IAU 2006/2000A): Earth-fixed +x lies on the 0 degree meridian, +y on the north
    // pole (the CIP) and +z on 90 degrees east. Any finite MJD; can't fail.
    static MATRIX3 earth_rotation(double mjd, double ut1_minus_utc = 0);
    // TT - UTC at a UTC date, seconds (leap seconds from ERFA's table plus 32.184).
    static double tt_minus_utc(double mjd);
    // The Moon, tidally locked, Moon frame into the global frame: +x toward Earth, +y
    // on the ecliptic north side (perpendicular to +x), det +1. `moon_minus_earth` is the
    // Moon's position relative to Earth (global axes, any unit). A zero or non-finite
    // vector gives the identity; a vector along the ecliptic pole takes +y from global
    // +z instead.
    static MATRIX3 moon_rotation(const VECTOR3& moon_minus_earth);

private:
    // Clamps `mjd` into `utc`, enters its grid cell and answers the place in the cell,
    // [0, 1).
    double locate(double mjd, double& utc) const;
    // The slow part of Earth's orientation at place `s` of the current cell.
    MATRIX3 celestial_at(double s) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sim
