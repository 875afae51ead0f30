// Earth's orientation and the time scales: ERFA's own documented cases for the routines
// the host calls, directions of Earth-fixed points against an independent computation,
// and landed places through the host's calls.
#include <erfa.h>

#include <filesystem>
#include <fstream>

#include "checks.h"
#include "host/oapi.h"
#include "sim/simulator.h"

namespace {

using namespace bodies_test;
using sim::BodyStates;
using sim::Ephemeris;

// The test cases ERFA documents for the routines the host calls (its test program's
// arguments and results).
TEST(Orientation, ErfaDocumentedCases) {
    EXPECT_NEAR(eraEra00(2400000.5, 54388.0), 0.4022837240028158102, 1e-12);
    double dat = 0;
    ASSERT_EQ(eraDat(2003, 6, 1, 0.0, &dat), 0);
    EXPECT_EQ(dat, 32.0);
    double a1 = 0, a2 = 0;
    ASSERT_EQ(eraUtctai(2453750.5, 0.892100694, &a1, &a2), 0);
    EXPECT_NEAR(a1, 2453750.5, 1e-6);
    EXPECT_NEAR(a2, 0.8924826384444444444, 1e-12);
    ASSERT_EQ(eraTaitt(2453750.5, 0.892482639, &a1, &a2), 0);
    EXPECT_NEAR(a2, 0.892855139, 1e-12);
    double m[3][3];
    eraC2i06a(2400000.5, 53736.0, m);
    EXPECT_NEAR(m[0][0], 0.9999998323037159379, 1e-12);
    EXPECT_NEAR(m[0][1], 0.5581121329587613787e-9, 1e-12);
    EXPECT_NEAR(m[0][2], -0.5791308487740529749e-3, 1e-12);
    double rb[3][3], rp[3][3], rbp[3][3];
    eraBp06(2400000.5, 50123.9999, rb, rp, rbp);
    EXPECT_NEAR(rb[0][0], 0.9999999999999942497, 1e-12);
    EXPECT_NEAR(rb[0][1], -0.7078368960971557145e-7, 1e-14);
    EXPECT_NEAR(rb[0][2], 0.8056213977613185606e-7, 1e-14);
}

// TT - UTC: 32.184 s plus the leap seconds of the date.
TEST(Orientation, TimeScales) {
    EXPECT_DOUBLE_EQ(Ephemeris::tt_minus_utc(47892.0), 32.184 + 25);   // 1990-01-01
    EXPECT_DOUBLE_EQ(Ephemeris::tt_minus_utc(51544.5), 32.184 + 32);   // 2000-01-01
    EXPECT_DOUBLE_EQ(Ephemeris::tt_minus_utc(57754.0), 32.184 + 37);   // 2017-01-01, after the last
    EXPECT_DOUBLE_EQ(Ephemeris::tt_minus_utc(57753.99), 32.184 + 36);  // 2016-12-31, before it
    EXPECT_DOUBLE_EQ(Ephemeris::tt_minus_utc(80000.0), 32.184 + 37);   // 2077: the last value stays
}

// Directions of Earth-fixed points in the global frame (ecliptic and equinox of J2000),
// computed independently with Astropy's frames (ITRS -> GCRS -> geocentric mean ecliptic
// of J2000, UT1 = UTC, no polar motion) by
//     /usr/bin/python3 tests/bodies/reference/earth_directions.py
struct Direction {
    double mjd;                 // UTC
    double lng, lat;            // Earth-fixed, degrees
    double ecl_lon, ecl_lat;    // ecliptic J2000, degrees
};
const Direction kDirections[] = {
    {47892.000000000,    0.0000,   0.0000, 101.434237564, -23.034617871},
    {47892.000000000,  -80.6934,  28.5081, 29.292073233, 18.668632259},
    {47892.000000000,  148.9819, -35.4014, 252.980005636, -13.181174244},
    {47892.000000000,   90.0000,  60.0000, 152.108686607, 56.141008562},
    {47892.000000000,  -14.3271,  -7.9549, 85.566196324, -31.333455072},
    {51544.500000000,    0.0000,   0.0000, 281.377769501, 23.025770979},
    {51544.500000000,  -80.6934,  28.5081, 185.720411319, 33.785987799},
    {51544.500000000,  148.9819, -35.4014, 58.648098797, -56.622564097},
    {51544.500000000,   90.0000,  60.0000, 41.023791879, 49.330098269},
    {51544.500000000,  -14.3271,  -7.9549, 266.027612286, 15.429379444},
    {55362.270833333,    0.0000,   0.0000, 0.712379800, -0.374274790},
    {55362.270833333,  -80.6934,  28.5081, 284.371340478, 51.432449118},
    {55362.270833333,  148.9819, -35.4014, 168.282548119, -43.947123872},
    {55362.270833333,   90.0000,  60.0000, 90.434796656, 36.562204365},
    {55362.270833333,  -14.3271,  -7.9549, 344.447357951, -2.049750588},
    {61386.000000000,    0.0000,   0.0000, 79.513682631, -23.115891611},
    {61386.000000000,  -80.6934,  28.5081, 11.829042781, 25.962107447},
    {61386.000000000,  148.9819, -35.4014, 236.256794408, -16.511655565},
    {61386.000000000,   90.0000,  60.0000, 139.315208089, 49.680686164},
    {61386.000000000,  -14.3271,  -7.9549, 62.586588838, -29.206531768},
    {66233.656250000,    0.0000,   0.0000, 52.127865456, -19.026035246},
    {66233.656250000,  -80.6934,  28.5081, 348.075390110, 36.103944616},
    {66233.656250000,  148.9819, -35.4014, 215.132665561, -23.548051061},
    {66233.656250000,   90.0000,  60.0000, 123.445976719, 42.888603466},
    {66233.656250000,  -14.3271,  -7.9549, 35.046733144, -22.576957739},
    {70171.750000000,    0.0000,   0.0000, 8.809177797, -4.103610651},
    {70171.750000000,  -80.6934,  28.5081, 296.737157572, 50.087351698},
    {70171.750000000,  148.9819, -35.4014, 176.778142178, -40.230026705},
    {70171.750000000,   90.0000,  60.0000, 95.733139469, 36.794708434},
    {70171.750000000,  -14.3271,  -7.9549, 352.481949255, -5.725156289},
};

VECTOR3 fixed(double lng, double lat) {
    return {std::cos(lat * kDeg) * std::cos(lng * kDeg), std::sin(lat * kDeg), std::cos(lat * kDeg) * std::sin(lng * kDeg)};
}

TEST(Orientation, EarthFixedPointsWhereAnIndependentComputationPutsThem) {
    Ephemeris gridded;
    for (const Direction& d : kDirections) {
        SCOPED_TRACE(testing::Message() << d.mjd << " " << d.lng << " " << d.lat);
        const VECTOR3 want = fixed(d.ecl_lon, d.ecl_lat);  // the same spherical form
        EXPECT_LT(angle_deg(mul(Ephemeris::earth_rotation(d.mjd), fixed(d.lng, d.lat)), want), 0.0005);
        BodyStates s;
        gridded.states(d.mjd, s);
        EXPECT_LT(angle_deg(mul(s.rot[1], fixed(d.lng, d.lat)), want), 0.0005);
    }
}

// A landed vessel's place comes back through the host's calls unchanged, at every date.
TEST(Orientation, LandedPlacesComeBackThroughGlobalToLocal) {
    const auto root = std::filesystem::temp_directory_path() / ("orv-orientation-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    {
        sim::Simulator s(root);
        const OBJHANDLE earth = s.body(sim::BodyId::Earth);
        for (const Direction& d : kDirections) {
            SCOPED_TRACE(testing::Message() << d.mjd << " " << d.lng << " " << d.lat);
            s.set_mjd(d.mjd);
            VesselCreateStatus st{};
            st.version = 2;
            st.rbody = earth;
            st.status = 1;
            st.surf_lng = d.lng * kDeg;
            st.surf_lat = d.lat * kDeg;
            std::string name = "P";  // appended: GCC 12 warns falsely on "literal" + std::string
            name += std::to_string(&d - kDirections);
            const OBJHANDLE h = s.create_vessel(name, "Plain", st);
            ASSERT_NE(h, nullptr);
            VECTOR3 g, local;
            oapiGetGlobalPos(h, &g);
            oapiGlobalToLocal(earth, &g, &local);
            EXPECT_NEAR(std::atan2(local.z, local.x), d.lng * kDeg, 1e-9);
            EXPECT_NEAR(std::asin(local.y / length(local)), d.lat * kDeg, 1e-9);
            EXPECT_NEAR(length(local), sim::kEarthRadius, 1e-3);
        }
    }
    std::filesystem::remove_all(root);
}

// The run's date is its start plus the simulation time: a day of 1 s steps ends on the
// next day exactly, with nothing accumulated on the way.
TEST(Orientation, ADayOfStepsEndsOnTheNextDay) {
    const auto root = std::filesystem::temp_directory_path() / ("orv-day-" + std::to_string(::getpid()));
    std::filesystem::create_directories(root);
    {
        sim::Simulator s(root);
        s.set_mjd(61385.0);
        for (int i = 0; i < 86400; ++i) s.step(1.0);
        EXPECT_EQ(s.mjd(), 61386.0);
    }
    std::filesystem::remove_all(root);
}

}  // namespace

// UT1 - UTC from the host's settings turns Earth by its rotation angle; a value beyond
// the +-0.9 s that leap seconds keep is refused with a warning.
TEST(Orientation, Ut1MinusUtcFromTheHostSettings) {
    struct Case {
        const char* setting;
        double used;  // s
    } cases[] = {{"UT1-UTC = 0.5", 0.5}, {"UT1-UTC = -0.25", -0.25}, {"UT1-UTC = 3", 0}, {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        const auto root = std::filesystem::temp_directory_path() / ("orv-dut1-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        std::ofstream(root / "orvenet.cfg") << c.setting << "\n";
        {
            sim::Simulator s(root);
            s.set_mjd(61385.25);
            MATRIX3 r;
            oapiGetRotationMatrix(s.body(sim::BodyId::Earth), &r);
            const VECTOR3 meridian = mul(r, kX);
            EXPECT_LT(angle_deg(meridian, mul(Ephemeris::earth_rotation(61385.25, c.used), kX)), 1e-7);
            if (c.used != 0) {
                EXPECT_GT(angle_deg(meridian, mul(Ephemeris::earth_rotation(61385.25), kX)), 0.001);
            }
        }
        std::filesystem::remove_all(root);
    }
}
