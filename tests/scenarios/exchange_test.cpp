// The run's files for other tools, read back as those tools would: focus.oem against the
// host's own states, turned into EME2000 here by hand, and run.czml against the host's
// Earth-fixed positions, interpolated here as its header says.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "../runner/run_process.h"
#include "analysis/exchange.h"
#include "apps/orvenet-sim/console.h"
#include "apps/orvenet-sim/recorder.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;

namespace {

constexpr double kObliquity = 23.4392911 * M_PI / 180;  // the host's ecliptic of J2000

struct HostState {
    VECTOR3 pos, vel;  // from Earth's centre, the host's global axes
    VECTOR3 fixed;     // the host's Earth-fixed axes
};

// EME2000 by hand: y and z swap (the host's axes are left-handed, y to ecliptic north),
// then the ecliptic tilts back onto the equator.
VECTOR3 eme2000(const VECTOR3& h) {
    const double x = h.x, y = h.z, z = h.y;
    return {x, y * std::cos(kObliquity) - z * std::sin(kObliquity), y * std::sin(kObliquity) + z * std::cos(kObliquity)};
}

struct DefaultRun {
    fs::path out = fs::temp_directory_path() / ("orv-exchange-" + std::to_string(::getpid()));
    std::map<double, HostState> states;  // the focus vessel after every step
    double start_mjd = 0;

    explicit DefaultRun(double seconds) {
        sim::Simulator s(ORV_DATA_DIR);
        EXPECT_NE(s.load_plugin("Kavrin"), nullptr);
        s.load_scenario(fs::path(ORV_DATA_DIR) / "Scenarios" / "default.scn");
        runner::Recorder recorder(s, out, 0);
        std::ostringstream quiet;
        runner::Console console(s, 1.0, quiet, quiet);
        console.before_steps = [&] { recorder.mark(); };
        auto look = [&] {
            const sim::Object& earth = *s.object(s.body(sim::BodyId::Earth));
            const sim::Vessel& f = *s.vessel(s.focus());
            const VECTOR3 pos = sim::operator-(f.global_pos, s.global_pos(earth));
            states[s.sim_time()] = {pos, sim::operator-(f.global_vel, s.global_vel(earth)), sim::tmul(s.rotation(earth), pos)};
        };
        console.after_step = [&](double, double) {
            recorder.sample();
            look();
        };
        look();
        std::istringstream session(runner_test::kSetUp + "run " + std::to_string(seconds) + "\n");
        EXPECT_EQ(console.run(session, ""), runner::CommandResult::Ok) << quiet.str();
        start_mjd = recorder.start_mjd();
        EXPECT_TRUE(recorder.finish(quiet)) << quiet.str();
    }
    ~DefaultRun() { fs::remove_all(out); }
};

double seconds_of(const std::string& iso, double start_mjd) {  // "YYYY-MM-DDThh:mm:ss.sss"
    std::tm tm{};
    std::istringstream in(iso);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    const double frac = std::stod(iso.substr(19));
    const double mjd = double(timegm(&tm)) / 86400.0 + 40587.0;
    return std::round(((mjd - start_mjd) * 86400.0 + frac) * 1000) / 1000;
}

// Lagrange interpolation through the `n` samples nearest `t` of [t, x, y, z, ...].
VECTOR3 lagrange(const std::vector<double>& c, double t, int n) {
    const std::size_t count = c.size() / 4;
    std::size_t first = 0;
    while (first + 1 < count && c[4 * (first + 1)] < t) ++first;
    first = first >= std::size_t(n / 2) ? first - std::size_t(n / 2) + 1 : 0;
    first = std::min(first, count - std::size_t(n));
    VECTOR3 p{0, 0, 0};
    for (std::size_t i = first; i < first + std::size_t(n); ++i) {
        double w = 1;
        for (std::size_t j = first; j < first + std::size_t(n); ++j)
            if (j != i) w *= (t - c[4 * j]) / (c[4 * i] - c[4 * j]);
        p = {p.x + w * c[4 * i + 1], p.y + w * c[4 * i + 2], p.z + w * c[4 * i + 3]};
    }
    return p;
}

}  // namespace

TEST(Exchange, TheFramesTurnAsTheHostDefinesThem) {
    const struct {
        VECTOR3 host, eme;
    } cases[] = {
        {{1, 0, 0}, {1, 0, 0}},                                                   // the equinox
        {{0, 1, 0}, {0, -std::sin(kObliquity), std::cos(kObliquity)}},             // ecliptic north
        {{0, 0, 1}, {0, std::cos(kObliquity), std::sin(kObliquity)}},              // ecliptic longitude 90
    };
    for (const auto& c : cases) {
        const VECTOR3 e = analysis::eme2000_from_host(c.host);
        EXPECT_NEAR(e.x, c.eme.x, 1e-15);
        EXPECT_NEAR(e.y, c.eme.y, 1e-15);
        EXPECT_NEAR(e.z, c.eme.z, 1e-15);
    }
    const VECTOR3 f = analysis::earth_fixed_from_host({1, 2, 3});  // y to the pole in the host
    EXPECT_EQ(f.x, 1);
    EXPECT_EQ(f.y, 3);
    EXPECT_EQ(f.z, 2);
}

TEST(Exchange, OrbitEphemerisMessageHoldsTheHostsStates) {
    const DefaultRun run(600);
    std::ifstream in(run.out / "focus.oem");
    ASSERT_TRUE(in.good());
    std::map<std::string, std::string> header;
    int lines = 0;
    double last = -1;
    bool data = false;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line.rfind("COMMENT", 0) == 0) continue;
        if (line == "META_START" || line == "META_STOP") {
            header[line] = "yes";
            data = line == "META_STOP";
            continue;
        }
        if (!data) {
            const std::size_t eq = line.find(" = ");
            ASSERT_NE(eq, std::string::npos) << line;
            header[line.substr(0, eq)] = line.substr(eq + 3);
            continue;
        }
        std::istringstream fields(line);
        std::string epoch;
        double km[6];
        fields >> epoch >> km[0] >> km[1] >> km[2] >> km[3] >> km[4] >> km[5];
        ASSERT_FALSE(fields.fail()) << line;
        const double t = seconds_of(epoch, run.start_mjd);
        EXPECT_GT(t, last) << "epochs increase";
        last = t;
        const auto it = run.states.find(t);
        ASSERT_NE(it, run.states.end()) << "no step at " << t;
        const VECTOR3 p = eme2000(it->second.pos), v = eme2000(it->second.vel);
        EXPECT_NEAR(km[0] * 1000, p.x, 1.0);
        EXPECT_NEAR(km[1] * 1000, p.y, 1.0);
        EXPECT_NEAR(km[2] * 1000, p.z, 1.0);
        EXPECT_NEAR(km[3] * 1000, v.x, 1e-3);
        EXPECT_NEAR(km[4] * 1000, v.y, 1e-3);
        EXPECT_NEAR(km[5] * 1000, v.z, 1e-3);
        ++lines;
    }
    EXPECT_EQ(lines, 11) << "every 60 s from 0, and the end";
    EXPECT_EQ(last, 600);
    const std::map<std::string, std::string> want = {
        {"CCSDS_OEM_VERS", "2.0"}, {"ORIGINATOR", "ORVENET"},  {"OBJECT_NAME", "Kestrel"}, {"OBJECT_ID", "Kestrel"},
        {"CENTER_NAME", "EARTH"},  {"REF_FRAME", "EME2000"},  {"TIME_SYSTEM", "UTC"},     {"META_START", "yes"},
        {"META_STOP", "yes"}};
    for (const auto& [key, value] : want) EXPECT_EQ(header[key], value) << key;
    for (const char* key : {"CREATION_DATE", "START_TIME", "STOP_TIME"}) EXPECT_FALSE(header[key].empty()) << key;
    EXPECT_EQ(seconds_of(header["START_TIME"], run.start_mjd), 0);
    EXPECT_EQ(seconds_of(header["STOP_TIME"], run.start_mjd), 600);
}

TEST(Exchange, CzmlShowsTheNetworkTheTrackAndTheLinks) {
    const DefaultRun run(900);
    std::ifstream in(run.out / "run.czml");
    const nlohmann::json doc = nlohmann::json::parse(in);
    ASSERT_TRUE(doc.is_array());
    EXPECT_EQ(doc[0]["id"], "document");
    int vessels = 0, links = 0;
    const nlohmann::json* focus = nullptr;
    for (const auto& p : doc) {
        const std::string id = p["id"];
        if (p.contains("position")) ++vessels;
        if (id == "focus/Kestrel") focus = &p;
        if (id.rfind("link/", 0) == 0) {
            ++links;
            const auto& refs = p["polyline"]["positions"]["references"];
            EXPECT_EQ(refs[0], "focus/Kestrel#position");
            const std::string target = std::string(refs[1]).substr(0, std::string(refs[1]).find('#'));
            EXPECT_TRUE(std::any_of(doc.begin(), doc.end(), [&](const auto& q) { return q["id"] == target; })) << target;
        }
    }
    EXPECT_EQ(vessels, 15 + 9 + 3 + 1) << "the default network and the focus vessel";
    EXPECT_GT(links, 2);
    ASSERT_NE(focus, nullptr);
    const auto& position = (*focus)["position"];
    EXPECT_EQ(position["referenceFrame"], "FIXED");
    EXPECT_EQ(position["interpolationAlgorithm"], "LAGRANGE");
    const std::vector<double> c = position["cartesian"];
    const int degree = position["interpolationDegree"];
    // Between the samples, as a viewer draws the track: within 100 m of the host.
    for (double t : {90.0, 437.0, 871.0}) {
        SCOPED_TRACE(t);
        const VECTOR3 drawn = lagrange(c, t, degree + 1);
        const VECTOR3 host = analysis::earth_fixed_from_host(run.states.at(t).fixed);
        EXPECT_LT(sim::length(sim::operator-(drawn, host)), 100.0);
    }
}
