// The visibility analysis against geometry worked out by hand: circular orbits over an
// equatorial station and a relay on the same circle, windows shorter than a step, and
// windows cut by the data's beginning and end.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>

#include "analysis/utc.h"
#include "analysis/visibility.h"
#include "sim/bodies/ephemeris.h"
#include "sim/core/vecmath.h"

using analysis::NetworkKind;
using analysis::StateVector;
using analysis::VisibilityAnalysis;
using analysis::VisibilityWindow;

namespace {

constexpr double kR = 6371010.0;
constexpr double kEarthSpin = 7.2921158553e-5;

// A point on a circle of radius r in the equatorial (x, z) plane at angle a, turning at w.
StateVector on_circle(double r, double a, double w) {
    return {{r * std::cos(a), 0, r * std::sin(a)}, {-r * w * std::sin(a), 0, r * w * std::cos(a)}};
}

// Feeds the analysis from t = 0 to `end` at steps of `dt`, with the states a function
// of time gives (one target).
std::vector<VisibilityWindow> run(NetworkKind kind, double dt, double end,
                                  const std::function<std::pair<StateVector, StateVector>(double)>& states) {
    VisibilityAnalysis a({{"Target", kind}});
    for (double t = 0; t <= end + 1e-9; t += dt) {
        const auto [focus, target] = states(t);
        const StateVector* s[] = {&target};
        a.add(t, "Probe", focus, s);
    }
    return a.windows();
}

}  // namespace

// A circular equatorial orbit over a station on the equator: the station is visible
// while the angle between them is at most acos(R/r), which they close at the difference
// of the orbit's and Earth's rates; the pass is centred where the angle is zero, with the
// vessel overhead (90 degrees, range r - R).
TEST(Visibility, EquatorialPassesMatchTheHorizonGeometry) {
    const double r = kR + 1000e3;
    const double wo = std::sqrt(sim::kEarthGM / (r * r * r));
    const double rel = wo - kEarthSpin, half = std::acos(kR / r);
    const double start = -M_PI / 2;  // the vessel starts 90 degrees behind the station
    auto states = [&](double t) { return std::pair{on_circle(r, start + wo * t, wo), on_circle(kR, kEarthSpin * t, kEarthSpin)}; };
    const double period = 2 * M_PI / rel;
    for (double dt : {1.0, 10.0, 0.25}) {
        SCOPED_TRACE(dt);
        const auto w = run(NetworkKind::GroundStation, dt, 2.5 * period, states);
        ASSERT_EQ(w.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            const double centre = (M_PI / 2 + 2 * M_PI * k) / rel;
            EXPECT_NEAR(w[k].aos, centre - half / rel, dt <= 1 ? 0.001 : 0.01);
            EXPECT_NEAR(w[k].los, centre + half / rel, dt <= 1 ? 0.001 : 0.01);
            EXPECT_TRUE(w[k].aos_crossing);
            EXPECT_TRUE(w[k].los_crossing);
            EXPECT_NEAR(w[k].max_elevation, 90.0, 0.05);
            EXPECT_NEAR(w[k].max_elevation_time, centre, 0.01);
            EXPECT_NEAR(w[k].min_range, r - kR, 0.5);
            EXPECT_NEAR(w[k].min_range_time, centre, 0.01);
            EXPECT_EQ(w[k].vessel, "Target");
            EXPECT_EQ(w[k].focus, "Probe");
        }
    }
}

// A relay on the vessel's own circle, standing still: the line between them clears the
// sphere while the chord's midpoint, at r cos(angle / 2) from the centre, stays outside it.
TEST(Visibility, RelayLineOfSightClearsTheSphere) {
    const double r = kR + 2000e3;
    const double wo = std::sqrt(sim::kEarthGM / (r * r * r));
    const double limit = 2 * std::acos(kR / r);  // the greatest clear angle
    auto states = [&](double t) { return std::pair{on_circle(r, wo * t, wo), on_circle(r, M_PI, 0)}; };
    const auto w = run(NetworkKind::Relay, 1.0, 2 * M_PI / wo * 0.9, states);
    // Hidden at the start (the relay straight behind Earth), clear from when the angle
    // to it (pi - wo t) falls to the limit until it grows past it on the other side.
    ASSERT_EQ(w.size(), 1u);
    EXPECT_NEAR(w[0].aos, (M_PI - limit) / wo, 0.001);
    EXPECT_NEAR(w[0].los, (M_PI + limit) / wo, 0.001);
    EXPECT_TRUE(w[0].aos_crossing);
    EXPECT_TRUE(w[0].los_crossing);
    EXPECT_TRUE(std::isnan(w[0].max_elevation));
    // The vessel passes through the relay's place half way.
    EXPECT_NEAR(w[0].min_range, 0.0, 1.0);
    EXPECT_NEAR(w[0].min_range_time, M_PI / wo, 0.01);
}

// A vessel in a low circular orbit around a Moon far from Earth, with a relay far off
// along -x: the Moon hides the relay while the vessel is on its far side and within
// the Moon's radius of the line through its centre (rm |sin a| < Rm). Without the Moon
// among the bodies the relay is in sight the whole time.
TEST(Visibility, TheMoonHidesWhatLiesBehindIt) {
    const double rm = sim::kMoonRadius + 100e3;
    const double wo = std::sqrt(sim::kMoonGM / (rm * rm * rm));
    const VECTOR3 moon{0, 5e8, 0};  // well clear of Earth's sphere along the line
    const StateVector moon_state{moon, {0, 0, 0}};
    const StateVector relay{{-1e14, moon.y, 0}, {0, 0, 0}};
    const double start = -M_PI / 2, half = std::asin(sim::kMoonRadius / rm);
    const double end = 2 * (2 * M_PI / wo);  // two orbits: two passes behind the Moon
    for (bool with_moon : {true, false}) {
        SCOPED_TRACE(with_moon);
        VisibilityAnalysis a({{"Relay", NetworkKind::Relay}},
                             with_moon ? std::vector<VisibilityAnalysis::Body>{{"Moon", sim::kMoonRadius}}
                                       : std::vector<VisibilityAnalysis::Body>{});
        for (double t = 0; t <= end; t += 1.0) {
            StateVector focus = on_circle(rm, start + wo * t, wo);  // in the (x, z) plane
            focus.pos = sim::operator+(focus.pos, moon);
            const StateVector* s[] = {&relay};
            a.add(t, "Probe", focus, s, std::span(&moon_state, 1));
        }
        const auto w = a.windows();
        if (!with_moon) {
            ASSERT_EQ(w.size(), 1u);
            continue;
        }
        ASSERT_EQ(w.size(), 3u);
        for (int k = 0; k < 2; ++k) {
            SCOPED_TRACE(k);
            const double centre = (M_PI / 2 + 2 * M_PI * k) / wo;  // straight behind the Moon
            EXPECT_NEAR(w[k].los, centre - half / wo, 0.001);
            EXPECT_NEAR(w[k + 1].aos, centre + half / wo, 0.001);
            EXPECT_TRUE(w[k].los_crossing);
            EXPECT_TRUE(w[k + 1].aos_crossing);
        }
    }
}

// Windows shorter than a step, and a dip out of view inside one step: the vessel moves
// on a parabola (which the interpolation reproduces exactly) past a station at (R, 0, 0),
// visible exactly while x >= R, here for 100 s either side of t = 300 within one 600 s
// step.
TEST(Visibility, WindowsInsideOneStepAreFound) {
    const double k = 1000.0 / (100.0 * 100.0);
    struct Case {
        const char* name;
        double sign;  // +1: rises above R for 200 s; -1: dips below R for 200 s
        std::vector<std::pair<double, double>> want;
    } cases[] = {{"rise", +1, {{200, 400}}}, {"dip", -1, {{0, 200}, {400, 600}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto states = [&](double t) {
            const double u = t - 300;
            StateVector f{{kR + c.sign * (1000 - k * u * u), 5e5, 0}, {-c.sign * 2 * k * u, 0, 0}};
            return std::pair{f, StateVector{{kR, 0, 0}, {0, 0, 0}}};
        };
        const auto w = run(NetworkKind::GroundStation, 600, 600, states);
        ASSERT_EQ(w.size(), c.want.size());
        for (std::size_t i = 0; i < w.size(); ++i) {
            EXPECT_NEAR(w[i].aos, c.want[i].first, 1e-3);
            EXPECT_NEAR(w[i].los, c.want[i].second, 1e-3);
        }
    }
}

// The data's edges: a window open at the first sample or when the focus changes starts
// there without a crossing, and one open at the last sample or when its vessel goes
// away ends there without one.
TEST(Visibility, WindowsCutByTheDataSayWhere) {
    VisibilityAnalysis a({{"Near", NetworkKind::GroundStation}, {"Relay", NetworkKind::Relay}});
    const StateVector above{{kR + 400e3, 0, 0}, {0, 0, 0}};
    const StateVector station{{kR, 0, 0}, {0, 0, 0}};
    const StateVector relay{{42e6, 0, 0}, {0, 0, 0}};
    const StateVector* both[] = {&station, &relay};
    const StateVector* relay_only[] = {nullptr, &relay};
    a.add(1, "Probe", above, both);
    a.add(2, "Probe", above, both);
    a.add(3, "Probe", above, relay_only);  // the station is deleted
    a.add(4, "Other", above, both);        // the focus moves on
    a.add(5, "Other", above, both);
    const auto w = a.windows();
    ASSERT_EQ(w.size(), 4u);
    struct Want {
        const char* focus;
        const char* vessel;
        double aos, los;
    } want[] = {{"Probe", "Near", 1, 2}, {"Probe", "Relay", 1, 3}, {"Other", "Near", 4, 5}, {"Other", "Relay", 4, 5}};
    for (std::size_t i = 0; i < w.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w[i].focus, want[i].focus);
        EXPECT_EQ(w[i].vessel, want[i].vessel);
        EXPECT_EQ(w[i].aos, want[i].aos);
        EXPECT_EQ(w[i].los, want[i].los);
        EXPECT_FALSE(w[i].aos_crossing);
        EXPECT_FALSE(w[i].los_crossing);
    }
    EXPECT_NEAR(w[0].max_elevation, 90.0, 1e-9);
    EXPECT_NEAR(w[0].min_range, 400e3, 1e-6);
    // The file's header describes what the file holds: it has no positions to give a frame
    // of, and the host's axes are left-handed.
    const VisibilityAnalysis::Body moon[] = {{"Moon", 1737400}};
    const std::string csv = analysis::visibility_csv(w, 61385.0, moon);
    EXPECT_NE(csv.find("Bodies tested in the line of sight: Earth (the tests above), Moon (sphere of 1737400 m)"),
              std::string::npos)
        << csv;
    const std::string frame = csv.substr(csv.find("# Frame:"), csv.find('\n', csv.find("# Frame:")) - csv.find("# Frame:"));
    EXPECT_NE(frame.find("holds no positions"), std::string::npos) << frame;
    EXPECT_NE(frame.find("left-handed"), std::string::npos) << frame;
}

TEST(Visibility, TheTestsAtTheirBoundaries) {
    // The plug-in's horizon test: visible when the horizon distance is at least the
    // distance; a vessel inside the sphere sees nothing.
    const VECTOR3 station{kR, 0, 0};
    const double r = kR + 500e3;
    const double horizon = std::sqrt(r * r - kR * kR);
    // A vessel straight along the station's tangent plane, at the horizon distance: on the edge.
    const VECTOR3 edge{kR, 0, horizon};
    EXPECT_NEAR(analysis::horizon_margin(edge, station) / (r * r), 0.0, 1e-12);
    EXPECT_GT(analysis::horizon_margin(VECTOR3{r, 0, 0}, station), 0);
    EXPECT_LT(analysis::horizon_margin(VECTOR3{kR - 1, 0, 0}, station), 0);
    EXPECT_LT(analysis::horizon_margin(VECTOR3{0, r, 0}, station), 0);
    // Line of sight: a segment touching the sphere clears it; one through it does not.
    EXPECT_NEAR(analysis::sight_margin(VECTOR3{-1e7, kR, 0}, VECTOR3{1e7, kR, 0}), 0.0, 1.0);
    EXPECT_LT(analysis::sight_margin(VECTOR3{-1e7, kR - 10, 0}, VECTOR3{1e7, kR - 10, 0}), 0);
    EXPECT_GT(analysis::sight_margin(VECTOR3{1e7, 0, 0}, VECTOR3{4e7, 0, 0}), 0);  // the centre lies beyond the segment
    // A vessel landed on the surface, its position a hair either side of the sphere from
    // step to step: a relay above its horizontal plane is in sight every time, one below
    // it never; a vessel a metre down inside the sphere sees nothing.
    const VECTOR3 overhead{4.2e7, 1e6, 0}, below{-4.2e7, 0, 0};
    for (double hair : {-1e-4, 0.0, 1e-4}) {
        SCOPED_TRACE(hair);
        EXPECT_GE(analysis::sight_margin(VECTOR3{kR + hair, 0, 0}, overhead), 0);
        EXPECT_LT(analysis::sight_margin(VECTOR3{kR + hair, 0, 0}, below), 0);
    }
    EXPECT_LT(analysis::sight_margin(VECTOR3{kR - 1, 0, 0}, overhead), 0);
    EXPECT_NEAR(analysis::elevation_deg(VECTOR3{kR + 1e5, 0, 1e5}, station), 45.0, 1e-9);
}

TEST(Visibility, UtcTexts) {
    EXPECT_EQ(analysis::utc_text(51544.0), "2000-01-01 00:00:00");
    EXPECT_EQ(analysis::utc_text(61385.5 + 1.0 / 86400), "2026-12-11 12:00:01");
    EXPECT_EQ(analysis::utc_text(61385.5 + 1.2346 / 86400, 3), "2026-12-11 12:00:01.235");
    EXPECT_EQ(analysis::utc_text(61385.0 - 0.0004 / 86400, 3), "2026-12-11 00:00:00.000");
    EXPECT_EQ(analysis::utc_text(61385.0 - 0.0006 / 86400, 3), "2026-12-10 23:59:59.999");
    EXPECT_EQ(analysis::utc_text(NAN), "");
    // The calendar by hand, against the C library's, over leap days, century years and
    // the years before 1970 and after 9999 (those go by strftime).
    for (double day : {-719528.0, -1.0, 0.0, 58.0, 59.0, 60.0, 11016.0, 11017.0, 11077.0, 47540.0, 2932896.0, 2932897.0})
        for (double s : {0.0, 1.0, 86399.0, 43210.5}) {
            const double base = day * 86400;
            const auto t = static_cast<std::time_t>(std::floor(base + s));
            std::tm tm{};
            gmtime_r(&t, &tm);
            char want[48];
            std::strftime(want, sizeof want, "%Y-%m-%d %H:%M:%S", &tm);
            EXPECT_EQ(analysis::utc_text_of(base, s, 0), want) << day << " " << s;
            EXPECT_EQ(analysis::utc_text_of(base, s, 2), std::string(want) + (s == 43210.5 ? ".50" : ".00"));
        }
    for (long long days = -800000; days < 3000000; days += 997) {
        const std::time_t t = static_cast<std::time_t>(days * 86400 + 3723);
        std::tm tm{};
        gmtime_r(&t, &tm);
        const analysis::CivilDate d = analysis::civil_date(days);
        ASSERT_EQ(d.year, tm.tm_year + 1900LL) << days;
        ASSERT_EQ(d.month, unsigned(tm.tm_mon + 1)) << days;
        ASSERT_EQ(d.day, unsigned(tm.tm_mday)) << days;
    }
}
