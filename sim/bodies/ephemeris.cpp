// Sun, Earth and Moon from libnova's series, on an interpolated grid.
//
//   Frames        the one conversion from right-handed ecliptic axes to the host's
//   Series        Earth (VSOP87) and Moon (ELP 2000-82B) positions and velocities
//   Time scales   UTC to TT and UT1 (ERFA)
//   Rotations     Earth's orientation (IAU 2006/2000A, ERFA), the Moon's tidal lock
//   Grid          nodes on demand, cubic Hermite between them
#include "sim/bodies/ephemeris.h"

#include <erfa.h>
#include <erfam.h>
#include <libnova/earth.h>
#include <libnova/lunar.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <numbers>
#include <unordered_map>
#include <utility>

#include "sim/core/log.h"
#include "sim/core/vecmath.h"

namespace sim {

namespace {

constexpr double kMjdToJd = 2400000.5;        // JD = MJD + this
constexpr double kDegToRad = std::numbers::pi / 180.0;
constexpr double kKilometre = 1000.0;          // m
constexpr double kJ2000Mjd = 51544.5;
// Half-width of the central difference that gives the series' velocities, days. Its
// truncation error is about 1e-3 m/s for the Moon and less for Earth, far above the
// rounding noise of the series.
constexpr double kDiffStep = 0.01;
// libnova's lunar series without its terms below 1e-8 (radians of longitude and
// latitude, km of distance): within 0.17 km of all terms (every 1.7 days over 400 days
// from 2023), less than interpolating between the grid's nodes leaves (some 300 m), at
// a twelfth of the cost (a node's three evaluations took 4 ms of a run's start, now
// 0.35 ms with Earth's and the orientation's).
constexpr double kLunarPrecision = 1e-8;
// Nodes kept at most; past this the cache starts afresh (about 11 years of nodes).
constexpr std::size_t kMaxCachedNodes = 8192;

// ============================================================================
// Frames
// ============================================================================
// libnova and the textbook rotation formulas use right-handed axes: X to the equinox
// (or the 0 meridian), Z to the north pole, Y 90 degrees east of X. The host's frames
// keep x and the pole but call the pole y: host (x, y, z) = (X, Z, Y). Every
// right-handed quantity passes through these two functions and nowhere else.

VECTOR3 host_from_right_handed(double X, double Y, double Z) { return {X, Z, Y}; }

// P . M . P with P the y-z swap: a right-handed matrix (own frame into parent frame)
// as the same map between the host versions of both frames.
MATRIX3 host_from_right_handed(const MATRIX3& m) {
    return {m.m11, m.m13, m.m12,
            m.m31, m.m33, m.m32,
            m.m21, m.m23, m.m22};
}

// ============================================================================
// Series
// ============================================================================
// Both libnova routines answer in the ecliptic and equinox of J2000 (not of date):
// checked against published positions of 1992 and against the precession rate over two
// centuries either side of J2000. Earth: spherical L, B in degrees and R in AU,
// heliocentric. Moon: rectangular X, Y, Z in km, geocentric. (libnova's rectangular
// Earth routine answers in equatorial axes, so it is not used.)

// Earth's heliocentric position, m, host axes.
VECTOR3 earth_position(double mjd) {
    ln_helio_posn p;
    ln_get_earth_helio_coords(mjd + kMjdToJd, &p);
    const double lon = p.L * kDegToRad, lat = p.B * kDegToRad, r = p.R * kAstronomicalUnit;
    return host_from_right_handed(r * std::cos(lat) * std::cos(lon), r * std::cos(lat) * std::sin(lon),
                                  r * std::sin(lat));
}

// The Moon's geocentric position, m, host axes.
VECTOR3 moon_position(double mjd) {
    ln_rect_posn p;
    ln_get_lunar_geo_posn(mjd + kMjdToJd, &p, kLunarPrecision);
    return host_from_right_handed(p.X * kKilometre, p.Y * kKilometre, p.Z * kKilometre);
}

// Earth heliocentric and Moon geocentric, position and velocity: what a grid node holds.
struct Node {
    VECTOR3 earth_pos, earth_vel;
    VECTOR3 moon_pos, moon_vel;
    MATRIX3 celestial;  // Earth's orientation without its spin (see earth_celestial)
};

MATRIX3 earth_celestial(double tt_mjd);

// libnova keeps its last results in static variables: one evaluation at a time.
std::mutex series_mutex;

Node series_node(double mjd);

// Nodes once computed, for every Ephemeris of the process (the simulation's, the one of
// its free-flight thread, those of the tests): a node is the same wherever it is asked
// for.
std::mutex cache_mutex;
std::unordered_map<std::int64_t, Node> cached_nodes;

bool node_cached(std::int64_t i) {
    const std::lock_guard lock(cache_mutex);
    return cached_nodes.contains(i);
}

Node cached_node(std::int64_t i) {
    {
        const std::lock_guard lock(cache_mutex);
        if (auto it = cached_nodes.find(i); it != cached_nodes.end()) return it->second;
    }
    const Node n = series_node(double(i) * Ephemeris::kGridStep);
    const std::lock_guard lock(cache_mutex);
    if (cached_nodes.size() >= kMaxCachedNodes) cached_nodes.clear();
    cached_nodes.emplace(i, n);
    return n;
}

Node series_node(double mjd) {
    const std::lock_guard lock(series_mutex);
    constexpr double span = 2 * kDiffStep * kSecondsPerDay;  // s
    Node n;
    n.earth_pos = earth_position(mjd);
    n.earth_vel = (earth_position(mjd + kDiffStep) - earth_position(mjd - kDiffStep)) / span;
    n.moon_pos = moon_position(mjd);
    n.moon_vel = (moon_position(mjd + kDiffStep) - moon_position(mjd - kDiffStep)) / span;
    n.celestial = earth_celestial(mjd);
    return n;
}

// The date the series are evaluated at: `mjd` inside the range, else the nearer end
// (J2000 for a NaN). `clamped` tells whether it differs.
double usable_mjd(double mjd, bool& clamped) {
    clamped = !(mjd >= Ephemeris::kMinMjd && mjd <= Ephemeris::kMaxMjd);
    if (!clamped) return mjd;
    if (std::isnan(mjd)) return kJ2000Mjd;
    return mjd < Ephemeris::kMinMjd ? Ephemeris::kMinMjd : Ephemeris::kMaxMjd;
}

void warn_clamped(double mjd, double used) {
    char line[160];
    std::snprintf(line, sizeof line, "ephemeris: MJD %.10g outside %.10g .. %.10g, using %.10g", mjd,
                  Ephemeris::kMinMjd, Ephemeris::kMaxMjd, used);
    log().warn(line);
}

// ============================================================================
// Time scales
// ============================================================================

// TT - UTC at the start of the UTC day `day` (an MJD), seconds: TAI - UTC from ERFA's
// table (eraDat) plus TT - TAI (32.184 s). A date before 1960 (no UTC yet) counts no
// leap seconds; a date past the table keeps its last value, as ERFA does.
double tt_minus_utc_of_day(double day) {
    int year = 0, month = 0, day_of_month = 0;
    double fraction = 0, leap_seconds = 0;
    if (eraJd2cal(kMjdToJd, day, &year, &month, &day_of_month, &fraction) != 0) return ERFA_TTMTAI;
    if (eraDat(year, month, day_of_month, 0.0, &leap_seconds) < 0) return ERFA_TTMTAI;
    return leap_seconds + ERFA_TTMTAI;
}

// The Earth rotation angle (IAU 2000) at a UT1 date, radians.
double rotation_angle(double ut1_mjd) { return eraEra00(kMjdToJd, ut1_mjd); }

// Right-handed spin about Z by `angle`: Earth-fixed axes into the intermediate (CIRS)
// axes.
MATRIX3 spin_about_pole(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    return {c, -s, 0,
            s, c, 0,
            0, 0, 1};
}

// ============================================================================
// Rotations
// ============================================================================

// The part of Earth's orientation that changes slowly, at a TT date, host form:
// intermediate (CIRS) axes into the host's ecliptic J2000 axes. Right-handed it is
// Tilt . Bias . C2I^T: ERFA's celestial-to-intermediate matrix (IAU 2006/2000A: frame
// bias, precession, nutation, the CIO locator) turned back, then the frame bias from
// the GCRS to the mean equator and equinox of J2000, then the obliquity tilt onto the
// ecliptic of J2000. Times spin_about_pole(rotation angle at UT1) it is the whole
// Earth-fixed-to-global rotation (polar motion is taken as zero).
MATRIX3 earth_celestial(double tt_mjd) {
    static const double cos_e = std::cos(kObliquityDeg * kDegToRad);
    static const double sin_e = std::sin(kObliquityDeg * kDegToRad);
    const MATRIX3 tilt = {1, 0, 0,
                          0, cos_e, sin_e,
                          0, -sin_e, cos_e};
    double c2i[3][3], bias[3][3], precession[3][3], both[3][3];
    eraC2i06a(kMjdToJd, tt_mjd, c2i);
    eraBp06(kMjdToJd, tt_mjd, bias, precession, both);
    const MATRIX3 i2c = {c2i[0][0], c2i[1][0], c2i[2][0],
                         c2i[0][1], c2i[1][1], c2i[2][1],
                         c2i[0][2], c2i[1][2], c2i[2][2]};
    const MATRIX3 b = {bias[0][0], bias[0][1], bias[0][2],
                       bias[1][0], bias[1][1], bias[1][2],
                       bias[2][0], bias[2][1], bias[2][2]};
    return host_from_right_handed(mul(tilt, mul(b, i2c)));
}

void fill_states(double ut1_mjd, const Node& n, BodyStates& out) {
    out.pos[0] = {0, 0, 0};
    out.vel[0] = {0, 0, 0};
    out.rot[0] = identity3();
    out.pos[1] = n.earth_pos;
    out.vel[1] = n.earth_vel;
    out.rot[1] = mul(n.celestial, host_from_right_handed(spin_about_pole(rotation_angle(ut1_mjd))));
    out.pos[2] = n.earth_pos + n.moon_pos;
    out.vel[2] = n.earth_vel + n.moon_vel;
    out.rot[2] = Ephemeris::moon_rotation(n.moon_pos);
}

}  // namespace

// ============================================================================
// Rotations and time
// ============================================================================

double Ephemeris::tt_minus_utc(double utc_mjd) { return tt_minus_utc_of_day(std::floor(utc_mjd)); }

MATRIX3 Ephemeris::earth_rotation(double utc_mjd, double ut1_minus_utc) {
    const double tt = utc_mjd + tt_minus_utc(utc_mjd) / kSecondsPerDay;
    const double ut1 = utc_mjd + ut1_minus_utc / kSecondsPerDay;
    return mul(earth_celestial(tt), host_from_right_handed(spin_about_pole(rotation_angle(ut1))));
}

MATRIX3 Ephemeris::moon_rotation(const VECTOR3& moon_minus_earth) {
    // Scaled by its largest component first, so that no length overflows.
    const VECTOR3& v = moon_minus_earth;
    const double scale = std::max({std::abs(v.x), std::abs(v.y), std::abs(v.z)});
    if (!(scale > 0) || !std::isfinite(scale)) return identity3();
    const VECTOR3 x = -normalised(v / scale);
    // z = x * north (component cross product) gives det +1 with the columns (x, y, z),
    // as in every host frame (z is longitude 90 degrees, east); then y = z * x is
    // north with its part along x taken out. For north = +y, z is (-x.z, 0, x.x): no
    // cancellation, so the frame stays orthonormal however near the pole x comes. On
    // the pole itself global +z stands in for north.
    constexpr double kMinPerpendicular = 1e-12;
    VECTOR3 z = cross(x, {0, 1, 0});
    if (length(z) < kMinPerpendicular) z = cross(x, {0, 0, 1});
    z = normalised(z);
    const VECTOR3 y = cross(z, x);
    return {x.x, y.x, z.x,
            x.y, y.y, z.y,
            x.z, y.z, z.z};
}

void Ephemeris::exact_states(double mjd, BodyStates& out, double ut1_minus_utc) {
    bool clamped = false;
    const double t = usable_mjd(mjd, clamped);
    if (clamped) warn_clamped(mjd, t);
    fill_states(t + ut1_minus_utc / kSecondsPerDay, series_node(t + tt_minus_utc(t) / kSecondsPerDay), out);
}

// ============================================================================
// Grid
// ============================================================================
// Node i lies at MJD i * kGridStep. The cell in use (its two nodes) is held apart from
// the map, so a run stepping forward looks nothing up until it crosses into the next
// cell.

struct Ephemeris::Impl {
    std::int64_t cell = INT64_MIN;  // index of the first node of the cell in a, b
    Node a, b;
    bool warned = false;
    double ut1_minus_utc = 0;  // s
    // The states last given: a step asks for the date it ends at twice (its last stage
    // and the bodies after it), and the next step starts there.
    double last_mjd = NAN;
    BodyStates last{};
    // TT - UTC of the UTC day last asked for (it changes only at a leap second).
    double tt_day = NAN, tt_offset = 0;  // MJD of the day's start, s

    // The TT date of a UTC date.
    double tt_of(double utc) {
        const double day = std::floor(utc);
        if (day != tt_day) {
            tt_offset = tt_minus_utc_of_day(day);
            tt_day = day;
        }
        return utc + tt_offset / kSecondsPerDay;
    }

    // Nodes being computed on a thread of their own, ahead of a run stepping forward
    // (the future's end waits for the thread).
    std::future<void> coming;
    std::vector<std::int64_t> coming_nodes;
    std::int64_t ahead_cell = INT64_MIN;  // the cell last prepared ahead

    Node node(std::int64_t i) {
        // Being computed ahead: wait for it rather than compute it twice.
        if (coming.valid() && std::find(coming_nodes.begin(), coming_nodes.end(), i) != coming_nodes.end())
            coming.get();
        return cached_node(i);
    }

    void enter_cell(std::int64_t i) {
        a = node(i);
        b = node(i + 1);
        cell = i;
    }

    void prepare(std::int64_t i) {
        if (i == ahead_cell || i == cell) return;
        using namespace std::chrono_literals;
        if (coming.valid() && coming.wait_for(0s) != std::future_status::ready) return;  // one at a time
        ahead_cell = i;
        coming_nodes.clear();
        for (std::int64_t k : {i, i + 1})
            if (!node_cached(k)) coming_nodes.push_back(k);
        if (coming_nodes.empty()) return;
        coming = std::async(std::launch::async, [nodes = coming_nodes] {
            for (std::int64_t k : nodes) cached_node(k);
        });
    }
};

Ephemeris::Ephemeris() : impl_(std::make_unique<Impl>()) {}
Ephemeris::~Ephemeris() = default;

void Ephemeris::set_ut1_minus_utc(double seconds) {
    impl_->ut1_minus_utc = seconds;
    impl_->last_mjd = NAN;  // Earth's rotation changes with it
}
double Ephemeris::ut1_minus_utc() const { return impl_->ut1_minus_utc; }

void Ephemeris::prepare(double mjd) const {
    bool clamped = false;
    const double utc = usable_mjd(mjd, clamped);
    // TT - UTC as last known: near enough to pick the cell, and it leaves the day
    // states() works in cached.
    const double tt = utc + impl_->tt_offset / kSecondsPerDay;
    impl_->prepare(static_cast<std::int64_t>(std::floor(tt / kGridStep)));
}

double Ephemeris::locate(double mjd, double& utc) const {
    bool clamped = false;
    utc = usable_mjd(mjd, clamped);
    if (clamped && !impl_->warned) {
        warn_clamped(mjd, utc);
        impl_->warned = true;
    }
    // The grid runs in TT, the series' time.
    const double u = impl_->tt_of(utc) / kGridStep;
    const double first = std::floor(u);
    const auto i = static_cast<std::int64_t>(first);
    if (i != impl_->cell) impl_->enter_cell(i);
    return u - first;
}

MATRIX3 Ephemeris::celestial_at(double s) const {
    // Precession and nutation move the pole by well under a milliarcsecond in a cell
    // beyond a straight line: linear in each element is enough.
    MATRIX3 m;
    const double* ca = &impl_->a.celestial.m11;
    const double* cb = &impl_->b.celestial.m11;
    double* c = &m.m11;
    for (int k = 0; k < 9; ++k) c[k] = ca[k] + (cb[k] - ca[k]) * s;
    return m;
}

MATRIX3 Ephemeris::earth_rotation_at(double mjd) const {
    double utc = 0;
    const double s = locate(mjd, utc);
    const double ut1 = utc + impl_->ut1_minus_utc / kSecondsPerDay;
    return mul(celestial_at(s), host_from_right_handed(spin_about_pole(rotation_angle(ut1))));
}

namespace {

// Cubic Hermite on s in [0, 1) over a cell of h seconds: positions and velocities at both
// ends match the series; velocities are the derivative of the same cubic.
struct Hermite {
    static constexpr double h = Ephemeris::kGridStep * kSecondsPerDay;  // s
    explicit Hermite(double s) : s(s) {
        const double s2 = s * s, s3 = s2 * s;
        h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
        h01 = -2 * s3 + 3 * s2, h11 = s3 - s2;
    }
    VECTOR3 pos(const VECTOR3& p0, const VECTOR3& v0, const VECTOR3& p1, const VECTOR3& v1) const {
        return p0 * h00 + v0 * (h10 * h) + p1 * h01 + v1 * (h11 * h);
    }
    VECTOR3 vel(const VECTOR3& p0, const VECTOR3& v0, const VECTOR3& p1, const VECTOR3& v1) const {
        const double s2 = s * s;
        const double d00 = (6 * s2 - 6 * s) / h, d10 = 3 * s2 - 4 * s + 1;
        const double d01 = (-6 * s2 + 6 * s) / h, d11 = 3 * s2 - 2 * s;
        return p0 * d00 + v0 * d10 + p1 * d01 + v1 * d11;
    }
    double s, h00, h10, h01, h11;
};

}  // namespace

void Ephemeris::states(double mjd, BodyStates& out) const {
    if (mjd == impl_->last_mjd) {
        out = impl_->last;
        return;
    }
    double t = 0;
    const double s = locate(mjd, t);
    const Node& a = impl_->a;
    const Node& b = impl_->b;
    const Hermite c(s);
    Node n;
    n.earth_pos = c.pos(a.earth_pos, a.earth_vel, b.earth_pos, b.earth_vel);
    n.earth_vel = c.vel(a.earth_pos, a.earth_vel, b.earth_pos, b.earth_vel);
    n.moon_pos = c.pos(a.moon_pos, a.moon_vel, b.moon_pos, b.moon_vel);
    n.moon_vel = c.vel(a.moon_pos, a.moon_vel, b.moon_pos, b.moon_vel);
    n.celestial = celestial_at(s);
    // Earth's spin follows UT1.
    fill_states(t + impl_->ut1_minus_utc / kSecondsPerDay, n, out);
    impl_->last_mjd = mjd;
    impl_->last = out;
}

void Ephemeris::positions(double mjd, VECTOR3 (&pos)[3]) const {
    if (mjd == impl_->last_mjd) {
        for (int i = 0; i < 3; ++i) pos[i] = impl_->last.pos[i];
        return;
    }
    double t = 0;
    const Hermite c(locate(mjd, t));
    const Node& a = impl_->a;
    const Node& b = impl_->b;
    const VECTOR3 earth = c.pos(a.earth_pos, a.earth_vel, b.earth_pos, b.earth_vel);
    // As fill_states() places them.
    pos[0] = {0, 0, 0};
    pos[1] = earth;
    pos[2] = earth + c.pos(a.moon_pos, a.moon_vel, b.moon_pos, b.moon_vel);
}

}  // namespace sim
