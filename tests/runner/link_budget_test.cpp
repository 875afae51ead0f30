// The link budget: its terms against hand-worked values, the ITU-R models against worked
// values, the reasons a link is down, Doppler against the range's numerical derivative,
// and the configuration reader's refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/gas.h"
#include "analysis/link_budget.h"
#include "analysis/link_config.h"
#include "analysis/links.h"
#include "analysis/rain.h"
#include "analysis/report.h"
#include "analysis/visibility.h"
#include "sim/core/vecmath.h"

using namespace analysis;
using sim::operator-;

namespace {

const std::vector<VisibilityAnalysis::Target> kTargets = {
    {"Alpha", NetworkKind::GroundStation, 40},
    {"Deep", NetworkKind::DeepSpaceStation, -35},
    {"Relay-1", NetworkKind::Relay, 0},
};

// A network of one ground station, one deep-space station and one relay whose terminal
// is the ground station, and a vessel class with three rates.
const std::string kConfig = R"(
[budget]
rain_percent = 0.01
[ground stations]
bands = S
S.freq_mhz = 2200
S.g_over_t_db_k = 20
mask_deg = 5
sun_outage_deg = 2
rain_rate_mm_h = 0
rain_height_km = 3
water_vapour_g_m3 = 7.5
temperature_c = 15
pressure_hpa = 1013.25
height_m = 0
[deep-space stations]
bands = X
X.freq_mhz = 8420
X.gain_dbi = 74.3
X.noise_k = 20
mask_deg = 10
sun_outage_deg = 3
rain_rate_mm_h = 30
rain_height_km = 3.6
water_vapour_g_m3 = 8
temperature_c = 13
pressure_hpa = 935
height_m = 690
[relays]
bands = S
S.freq_mhz = 2287.5
S.g_over_t_db_k = 9.5
sun_outage_deg = 2
terminal = Alpha
feeder.band = Ku
feeder.freq_mhz = 13775
feeder.eirp_dbw = 30
feeder.g_over_t_db_k = 43
[vessel default]
bands = S X
S.power_w = 10
S.omni_gain_dbi = 0
S.hga_gain_dbi = 20
S.hga_beamwidth_deg = 10
S.rates_bps = 1000 100000 10000000
S.required_ebn0_db = 2.5
S.other_db = 2
X.power_w = 20
X.omni_gain_dbi = 5
X.rates_bps = 10 1000
X.required_ebn0_db = 1
)";

constexpr double R = kSphereRadius;

LinkConfig config() { return parse_link_config(kConfig, "Links.cfg", kTargets); }

// Every network vessel somewhere, the Moon and the Sun far out of the way.
struct Scene {
    StateVector focus{{R + 1e6, 0, 0}, {0, 7000, 0}};
    std::vector<StateVector> targets = {{{R, 0, 0}, {0, 465, 0}}, {{-R, 0, 0}, {0, -465, 0}}, {{4.2e7, 0, 0}, {0, 3070, 0}}};
    std::vector<StateVector> bodies = {{{0, 0, 3.8e8}, {}}, {{0, 1.5e11, 0}, {}}};
    std::vector<VisibilityAnalysis::Body> shapes = {{"Moon", 1737400}, {"Sun", 6.957e8}};
    LinkConfig cfg = config();

    std::vector<LinkBudget> budget(std::size_t target, bool high_gain = false, VECTOR3 antenna = {0, 0, 0}) {
        LinkMoment m;
        m.focus = focus;
        m.targets = targets;
        m.bodies = bodies;
        m.body_shapes = shapes;
        m.high_gain = high_gain;
        m.antenna_dir = antenna;
        m.vessel = &cfg.default_class;
        std::vector<LinkBudget> out;
        budget_link(cfg, kTargets, target, m, out);
        return out;
    }
};

}  // namespace

// Path loss, G/T from gain and noise, pointing and the closing rate, worked by hand.
TEST(LinkBudget, TermsAgreeWithHandWorkedValues) {
    // 20 log10(4 pi d f / c) at 1000 km and 2287.5 MHz.
    EXPECT_NEAR(free_space_loss_db(1e6, 2.2875e9), 159.6350, 1e-4);
    // Every tenfold range adds 20 dB, every doubled frequency 6.02 dB.
    EXPECT_NEAR(free_space_loss_db(1e7, 2.2875e9) - free_space_loss_db(1e6, 2.2875e9), 20, 1e-9);
    EXPECT_NEAR(free_space_loss_db(1e6, 4.575e9) - free_space_loss_db(1e6, 2.2875e9), 6.0206, 1e-4);
    // The deep-space station's G/T: 74.3 dBi less 10 log10 20 K.
    const LinkConfig cfg = config();
    EXPECT_NEAR(cfg.receivers[1].bands[0].g_over_t_db_k, 61.2897, 1e-4);
    // On the axis nothing, at the half-power angle 3 dB, far off the back lobe.
    EXPECT_EQ(pointing_loss_db(0, 10, 20), 0);
    EXPECT_NEAR(pointing_loss_db(5, 10, 20), 3, 1e-12);
    EXPECT_NEAR(pointing_loss_db(90, 10, 20), 30, 1e-12);
    EXPECT_NEAR(pointing_loss_db(NAN, 10, 20), 30, 1e-12);
    const double rates[] = {1000, 100000, 10000000};
    const struct {
        double cn0, expect;
    } closing[] = {{80, 10000000}, {72.5, 10000000}, {72.49, 100000}, {52.5, 100000}, {32.5, 1000}, {32.49, 0}};
    for (const auto& c : closing) EXPECT_EQ(closing_rate(c.cn0, rates, 2.5), c.expect) << c.cn0;
}

// The atmosphere's models against worked values: the gases' specific attenuations at
// 1013.25 hPa, 15 C and 7.5 g/m3 (dry air at 12 GHz worked by hand; the rest, and the
// rain, by the separate implementation tests/links/itu_check.py --values), and the slant
// path's form.
TEST(LinkBudget, TheAtmosphereAgreesWithWorkedValues) {
    const Surface standard;
    const struct {
        double f, dry, wet;
    } gases[] = {
        {12, 0.00834, 0.01055},
        {22.235, 0.01267, 0.17885},
        {30, 0.02091, 0.07997},
    };
    for (const auto& t : gases) {
        EXPECT_NEAR(dry_air_db_km(t.f, standard), t.dry, 0.000005) << t.f;
        EXPECT_NEAR(water_vapour_db_km(t.f, standard), t.wet, 0.000005) << t.f;
    }
    // Rain exceeded 0.1 % of the year on paths from sea level under a 4.5 km rain height:
    // S band in Florida's rain, X band at Canberra, Ku band at White Sands, Ka band at
    // the equator.
    const struct {
        double f, el, lat, rate, db;
    } rains[] = {
        {2.2875, 10, 28.5, 100, 0.0659}, {8.42, 30, -35.4, 35, 1.0178}, {13.775, 18.5, 32.5, 25, 5.3889}, {26, 40, 5, 110, 32.8296},
    };
    for (const auto& r : rains) {
        RainPath path;
        path.freq_ghz = r.f;
        path.elevation_deg = r.el;
        path.latitude_deg = r.lat;
        path.rain_height_km = 4.5;
        path.rain_rate_001 = r.rate;
        EXPECT_NEAR(rain_attenuation_db(path, 0.1), r.db, 0.0001) << r.f;
    }
    // Zenith: each gas over its equivalent height; slant: over sin(elevation) from 5
    // degrees, and the curved form below meets it there.
    const double zenith = gas_attenuation_db(8.4, 90, standard);
    EXPECT_NEAR(zenith, dry_air_db_km(8.4, standard) * dry_air_height_km(8.4, 1013.25) +
                            water_vapour_db_km(8.4, standard) * water_vapour_height_km(8.4, 1013.25), 1e-12);
    EXPECT_NEAR(gas_attenuation_db(8.4, 30, standard), 2 * zenith, 1e-12);
    // Below 5 degrees the curved atmosphere's form: some 6 % under the flat one at 5.
    EXPECT_NEAR(gas_attenuation_db(8.4, 4.999, standard) / gas_attenuation_db(8.4, 5, standard), 0.94, 0.01);
    EXPECT_GT(gas_attenuation_db(8.4, 0, standard), gas_attenuation_db(8.4, 2, standard));
    // A dry, high site sees less.
    EXPECT_LT(gas_attenuation_db(22.235, 30, {700, 0, 2}), gas_attenuation_db(22.235, 30, standard) / 2);
}

// One link's budget: each term in its column, C/N0 their sum, the rate that closes.
TEST(LinkBudget, TheBudgetIsTheSumOfItsColumns) {
    Scene s;  // the vessel 1000 km straight above Alpha
    const std::vector<LinkBudget> out = s.budget(0);
    ASSERT_EQ(out.size(), 1u);
    const LinkBudget& b = out[0];
    EXPECT_EQ(b.band, "S");
    EXPECT_EQ(b.freq_hz, 2.2e9);
    EXPECT_NEAR(b.range_m, 1e6, 1e-6);
    EXPECT_NEAR(b.elevation_deg, 90, 1e-9);
    EXPECT_NEAR(b.fspl_db, free_space_loss_db(1e6, 2.2e9), 1e-9);
    EXPECT_NEAR(b.gas_db, gas_attenuation_db(2.2, 90, {1013.25, 15, 7.5}), 1e-12);
    EXPECT_EQ(b.rain_db, 0);  // no rain configured
    EXPECT_EQ(b.eirp_dbw, 10);  // 10 W on the omni antenna
    EXPECT_EQ(b.other_db, 2);
    EXPECT_NEAR(b.cn0_dbhz, 10 - b.fspl_db - b.gas_db - 2 + 20 + 228.5991671732177, 1e-9);
    EXPECT_EQ(b.rate_bps, 10000000);
    EXPECT_NEAR(b.ebn0_db, b.cn0_dbhz - 70, 1e-9);
    EXPECT_NEAR(b.margin_db, b.ebn0_db - 2.5, 1e-9);
    EXPECT_EQ(b.state, LinkState::Up);
    EXPECT_NEAR(b.light_time_s, 1e6 / kLightSpeed, 1e-15);
    // The station moves at 465 m/s along y and the vessel at 7000: straight overhead the
    // range holds; the Sun stands 90 degrees from the zenith.
    EXPECT_NEAR(b.range_rate_m_s, 0, 1e-9);
    EXPECT_NEAR(b.sun_deg, 90 + std::atan(R / 1.5e11) * 180 / M_PI, 1e-9);
    // The deep-space station listens on X only: the vessel's second band.
    s.focus.pos = {-(R + 1e6), 0, 0};
    const LinkBudget x = s.budget(1)[0];
    EXPECT_EQ(x.band, "X");
    EXPECT_GT(x.rain_db, 0);
    EXPECT_EQ(x.eirp_dbw, 10 * std::log10(20.0) + 5);
    // The high-gain antenna pointed 5 degrees off: 20 dBi less 3 dB.
    s.focus.pos = {R + 1e6, 0, 0};
    const double off = 5 * M_PI / 180;
    const LinkBudget hg = s.budget(0, true, {-std::cos(off), std::sin(off), 0})[0];
    EXPECT_EQ(hg.eirp_dbw, 30);
    EXPECT_NEAR(hg.pointing_db, 3, 1e-9);
}

// A link is down for the reason found: Earth, the Moon, the Sun, the mask, the margin.
TEST(LinkBudget, ALinkIsDownForTheReasonFound) {
    Scene base;
    EXPECT_EQ(base.budget(0)[0].state, LinkState::Up);
    {
        Scene s;  // the vessel on the far side of Earth
        s.focus.pos = {-(R + 1e6), 0, 0};
        EXPECT_EQ(s.budget(0)[0].state, LinkState::Earth);
        EXPECT_EQ(s.budget(0)[0].rate_bps, 0);
    }
    {
        Scene s;  // just above Alpha's horizon, below its 5 degree mask
        const double a = 30 * M_PI / 180;
        s.focus.pos = {(R + 1e6) * std::cos(a), (R + 1e6) * std::sin(a), 0};
        const LinkBudget b = s.budget(0)[0];
        EXPECT_GT(b.elevation_deg, 0);
        EXPECT_LT(b.elevation_deg, 5);
        EXPECT_EQ(b.state, LinkState::Mask);
    }
    {
        Scene s;  // the Moon between the vessel and the station
        s.bodies[0].pos = {R + 5e5, 0, 0};
        s.shapes[0].radius = 1e4;
        EXPECT_EQ(s.budget(0)[0].state, LinkState::Moon);
    }
    {
        Scene s;  // the Sun 1 degree behind the vessel, seen from Alpha
        const double a = 1 * M_PI / 180;
        s.bodies[1].pos = {R + 1.5e11 * std::cos(a), 1.5e11 * std::sin(a), 0};
        const LinkBudget b = s.budget(0)[0];
        EXPECT_NEAR(b.sun_deg, 1, 1e-3);
        EXPECT_EQ(b.state, LinkState::Sun);
    }
    {
        Scene s;  // far out: nothing closes
        s.focus.pos = {R + 5e9, 0, 0};
        const LinkBudget b = s.budget(0)[0];
        EXPECT_EQ(b.state, LinkState::Margin);
        EXPECT_EQ(b.rate_bps, 0);
        EXPECT_NEAR(b.ebn0_db, b.cn0_dbhz - 30, 1e-9) << "at the lowest rate";
        EXPECT_LT(b.margin_db, 0);
    }
}

// A relay's link: its hop and the feeder's, the path on their combined C/N0.
TEST(LinkBudget, ARelaysPathCombinesItsTwoHops) {
    Scene s;
    s.focus.pos = {R + 1e6, 0, 1e6};
    const std::vector<LinkBudget> out = s.budget(2);
    ASSERT_EQ(out.size(), 2u);
    const LinkBudget &user = out[0], &feeder = out[1];
    EXPECT_EQ(user.kind, LinkKind::Relay);
    EXPECT_EQ(feeder.kind, LinkKind::Feeder);
    EXPECT_EQ(feeder.target, "Alpha");
    EXPECT_EQ(user.gas_db, 0);
    EXPECT_GT(feeder.gas_db, 0);
    const double combined = -10 * std::log10(std::pow(10, -user.cn0_dbhz / 10) + std::pow(10, -feeder.cn0_dbhz / 10));
    EXPECT_LT(combined, user.cn0_dbhz);
    EXPECT_EQ(user.rate_bps, closing_rate(combined, std::vector<double>{1000, 100000, 10000000}, 2.5));
    EXPECT_EQ(feeder.rate_bps, user.rate_bps);
    EXPECT_NEAR(user.path_margin_db, combined - 10 * std::log10(user.rate_bps) - 2.5, 1e-9);
}

// Doppler and its rate against the numerical derivatives of the range, over a pass of a
// vessel on a circular orbit past a station riding Earth's rotation, the accelerations
// taken from the samples as the run takes them.
TEST(LinkBudget, DopplerIsTheRangesDerivative) {
    const double mu = 3.986004418e14, r = R + 5e5, w = std::sqrt(mu / (r * r * r)), we = 7.2921159e-5;
    auto vessel = [&](double t) {
        return StateVector{{r * std::cos(w * t), r * std::sin(w * t), 0}, {-r * w * std::sin(w * t), r * w * std::cos(w * t), 0}};
    };
    auto station = [&](double t) {
        return StateVector{{R * std::cos(we * t + 0.1), R * std::sin(we * t + 0.1), 0},
                           {-R * we * std::sin(we * t + 0.1), R * we * std::cos(we * t + 0.1), 0}};
    };
    auto range = [&](double t) { return sim::length(station(t).pos - vessel(t).pos); };
    LinkWatch watch(std::make_shared<const LinkConfig>(config()), kTargets, {{"Moon", 1737400}, {"Sun", 6.957e8}}, "/nonexistent");
    ReadoutRow row;
    row.station = "Alpha";
    int checked = 0;
    for (double t = 0; t <= 300; t += 2) {
        NetworkSample s;
        s.time = t;
        s.focus = "Probe";
        s.focus_state = vessel(t);
        s.states = {station(t), {{-R, 0, 0}, {}}, {{4.2e7, 0, 0}, {}}};
        s.present = {1, 1, 1};
        s.bodies = {{{0, 0, 3.8e8}, {}}, {{0, 1.5e11, 0}, {}}};
        std::vector<LinkBudget> out;
        ServedLinks served;
        watch.add(s, row, false, out, served);
        ASSERT_EQ(out.size(), 1u);
        const double h = 1e-3, f = 2.2e9;
        const double rate = (range(t + h) - range(t - h)) / (2 * h);
        const double accel = (range(t + 1) - 2 * range(t) + range(t - 1));
        EXPECT_NEAR(out[0].doppler_hz, -f * rate / kLightSpeed, 1) << t;
        if (t == 0) {
            EXPECT_TRUE(std::isnan(out[0].doppler_rate_hz_s)) << "no earlier state";
            continue;
        }
        // Two-second steps: the cubic through the samples holds the acceleration to a few
        // parts in a thousand.
        EXPECT_NEAR(out[0].doppler_rate_hz_s, -f * accel / kLightSpeed, 0.05 + 0.005 * std::abs(f * accel / kLightSpeed)) << t;
        ++checked;
        EXPECT_EQ(served.rate[0], out[0].rate_bps);
    }
    EXPECT_EQ(checked, 150);
}

// A file with a fault is refused whole, naming its file, its line and what is wrong.
TEST(LinkBudget, TheReaderRefusesAFaultWithItsLine) {
    auto with = [](const std::string& from, const std::string& to) {
        std::string text = kConfig;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const struct {
        std::string text, message;
    } cases[] = {
        {with("S.freq_mhz = 2200", "S.freq_mhz = 22OO"), "Links.cfg:6: not a number: \"S.freq_mhz = 22OO\""},
        {with("S.freq_mhz = 2200", "S.freq_mhz = 60000"), "Links.cfg:6: out of its range (from 1000 to 54000): \"S.freq_mhz = 60000\""},
        {with("mask_deg = 5", "mask_deg = 5\nmask_deg = 6"), "Links.cfg:9: the key was given before in this section, at line 8"},
        {with("mask_deg = 5", "mask = 5"), "Links.cfg:8: an unknown key in [ground stations]: \"mask = 5\""},
        {with("S.freq_mhz = 2200", "L.freq_mhz = 1500"), "Links.cfg:6: an unknown band (S, X, Ku, Ka)"},
        {with("[budget]", "[budgets]"), "Links.cfg:2: an unknown section"},
        {with("[budget]", "rain = 1\n[budget]"), "Links.cfg:2: a value before any [section]"},
        {with("S.rates_bps = 1000 100000 10000000", "S.rates_bps = 1000 100 10000000"), "the rates must rise"},
        {with("terminal = Alpha", "terminal = Nowhere"), "no station of the network's lists has this name: \"Nowhere\""},
        {with("[vessel default]", "[vessel Capsule]"), "no [vessel default] section"},
        {with("X.noise_k = 20\n", ""), "Deep (deep-space station) has no X.noise_k in [deep-space stations] (line 16)"},
        {with("X.noise_k = 20\n", "X.noise_k = 20\nX.g_over_t_db_k = 61\n"), "G/T or the gain and noise temperature, not both"},
        {with("[relays]", "[station Gamma]\nmask_deg = 1\n[relays]"), "no station of the network's lists has this name: \"[station Gamma]\""},
        {with("[relays]", "[relay Alpha]\n[relays]"), "no relay of the network's list has this name"},
        {with("[budget]", "[budget]\n[budget]"), "the section was given before, at line 2"},
        {with("height_m = 0", "height_m = 0 m"), "Links.cfg:15: not a number: \"height_m = 0 m\""},
    };
    EXPECT_NO_THROW(config());
    for (const auto& c : cases) {
        try {
            parse_link_config(c.text, "Links.cfg", kTargets);
            ADD_FAILURE() << "accepted: " << c.message;
        } catch (const LinkConfigError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what() << "\nwanted: " << c.message;
        }
    }
}

// The report keeps the Doppler curves of the longest station passes only, each thinned
// to a bounded number of points.
TEST(LinkBudget, TheLongestPassesDopplerCurvesAreKept) {
    DopplerPasses passes;
    const struct {
        const char* station;
        int length;
    } served[] = {{"A", 300}, {"", 100}, {"B", 900}, {"C", 50}, {"D", 6000}, {"B", 400}};
    double t = 0;
    for (const auto& s : served)
        for (int i = 0; i < s.length; ++i, t += 1) passes.add(t, s.station, s.station[0] ? 1000.0 - i : NAN);
    const std::vector<DopplerPasses::Pass> kept = passes.passes();
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept[0].station, "D");
    EXPECT_EQ(kept[1].station, "B");
    EXPECT_EQ(kept[1].aos, 400);
    EXPECT_EQ(kept[2].station, "B");
    EXPECT_EQ(kept[2].aos, 7350);
    EXPECT_LE(kept[0].points.size(), DopplerPasses::kMaxPoints);
    EXPECT_EQ(kept[0].points.front().first, 0);
    EXPECT_EQ(kept[0].points.front().second, 1000);
}

// links.csv's rows copy a link's numbers that held still from its row before: every row
// reads as if each number were written afresh (printf's fixed notation, which rounds as
// to_chars does), whatever changes between rows: values, a band, a row kind on the same
// vessel, a number too long to keep, a tie the fast path leaves, an unknown value.
TEST(LinkBudget, RowsReadAsIfEveryNumberWereWrittenAfresh) {
    auto fresh = [](const std::string& start, const LinkBudget& b) {
        std::string row = start + b.target + "," + link_kind_text(b.kind) + "," + b.band + ",";
        const std::pair<double, int> numbers[] = {
            {b.freq_hz, 0},       {b.range_m, 1},     {b.range_rate_m_s, 4}, {b.elevation_deg, 4},  {b.fspl_db, 4},
            {b.gas_db, 4},        {b.rain_db, 4},     {b.pointing_db, 4},    {b.other_db, 4},       {b.eirp_dbw, 4},
            {b.g_over_t_db_k, 4}, {b.cn0_dbhz, 4},    {b.ebn0_db, 4},        {b.required_ebn0_db, 4}, {b.margin_db, 4},
            {b.rate_bps, 0},      {b.doppler_hz, 3},  {b.doppler_rate_hz_s, 4}, {b.sun_deg, 4}};
        for (const auto& [v, decimals] : numbers) {
            if (std::isfinite(v)) {
                char text[400];
                std::snprintf(text, sizeof text, "%.*f", decimals, v);
                // (a value that rounds to zero is written without a sign)
                row += text[0] == '-' && std::strspn(text + 1, "0.") == std::strlen(text + 1) ? text + 1 : text;
            }
            row += ',';
        }
        return row + link_state_text(b.state) + "\n";
    };
    Scene s;
    s.targets[2] = {{R + 3.6e7, 1e6, 0}, {0, 3070, 0}};  // the relay above Alpha
    std::vector<std::vector<LinkBudget>> steps;
    for (int k = 0; k < 6; ++k) {  // the vessel climbing: most columns change, some hold
        s.focus.pos = {R + 1e6 + 1000.0 * k, 10.0 * k, 0};
        std::vector<LinkBudget> step = s.budget(0);
        const std::vector<LinkBudget> relay = s.budget(2);  // and the feeder's row on Alpha
        step.insert(step.end(), relay.begin(), relay.end());
        steps.push_back(step);
    }
    steps[2][0].doppler_hz = 0.0625;  // a tie at three decimals: to_chars' way
    steps[3][0].doppler_hz = 0.0625;  // (then copied)
    steps[3][0].range_m = 1e30;       // too long to keep
    steps[4][0].range_m = 1e30;
    steps[4][0].doppler_rate_hz_s = NAN;
    steps[5][0].band = "X";  // another band on the same link: its own head
    steps[5][0].freq_hz = 8.42e9;
    LinkBudget hand = steps[0][0];  // a budget made by hand, without a vessel's place
    hand.target_index = SIZE_MAX;
    hand.target = "Hand, made";
    steps[1].push_back(hand);
    hand.target = "Other";
    steps[2].push_back(hand);

    LinkRowWriter writer;
    std::string written, expected;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        writer.append(written, double(k), 61385.0, "Kestrel", steps[k]);
        const std::string start = std::to_string(k) + ",2026-12-11 00:00:0" + std::to_string(k) + ".000,Kestrel,";
        for (LinkBudget b : steps[k]) {
            if (b.target == "Hand, made") b.target = "\"Hand, made\"";
            expected += fresh(start, b);
        }
    }
    EXPECT_EQ(written, expected);
    EXPECT_NE(written.find(",0.062,"), std::string::npos);
    EXPECT_NE(written.find(",1000000000000000019884624838656.0,"), std::string::npos);
}
