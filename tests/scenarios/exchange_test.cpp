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

// Converted from degrees to radians; both the hand rotation below and the expected cases of the
// frame test use this angle, so analysis::eme2000_from_host is checked against the same tilt.
constexpr double kObliquity = 23.4392911 * M_PI / 180;  // the host's ecliptic of J2000

// One sample of a vessel at one simulation time, all relative to Earth's centre; `fixed` is `pos`
// taken through tmul with Earth's rotation, and the CZML test compares the file's track against
// it.
struct HostState {
    VECTOR3 pos, vel;  // from Earth's centre, the host's global axes
    VECTOR3 fixed;     // the host's Earth-fixed axes
};

// EME2000 by hand: y and z swap (the host's axes are left-handed, y to ecliptic north),
// then the ecliptic tilts back onto the equator.
VECTOR3 eme2000(const VECTOR3& h) {
    // Swapping y and z turns the left-handed host axes right-handed; the next line rotates about x
    // by the obliquity. For host (0, 1, 0) the swap gives (0, 0, 1) and the rotation (0, -sin e,
    // cos e), the ecliptic pole in EME2000.
    const double x = h.x, y = h.z, z = h.y;
    return {x, y * std::cos(kObliquity) - z * std::sin(kObliquity), y * std::sin(kObliquity) + z * std::cos(kObliquity)};
}

// A run of `scenario` (the bundled default unless given as text) with the set-up, then
// `session`.
struct DefaultRun {
    // The process id keeps concurrent test processes out of each other's directories; the
    // destructor removes this directory after the constructor has moved `out` into its "run"
    // subdirectory.
    fs::path out = fs::temp_directory_path() / ("orv-exchange-" + std::to_string(::getpid()));
    // Keyed by the exact simulation time, so the tests look states up with times from seconds_of,
    // which rounds to the microsecond to land on the same doubles.
    std::map<double, HostState> states;                          // the focus vessel after every step
    // A mark and a step at the same time write the same key, so the later snapshot replaces the
    // earlier one.
    std::map<std::string, std::map<double, HostState>> vessels;  // every vessel, at every step and mark
    double start_mjd = 0;

    // The session is a single run command for the given number of seconds, after the shared
    // set-up.
    explicit DefaultRun(double seconds) : DefaultRun("run " + std::to_string(seconds) + "\n") {}
    explicit DefaultRun(const std::string& session, const std::string& scenario_text = {}) {
        fs::create_directories(out);
        fs::path scenario = fs::path(ORV_DATA_DIR) / "Scenarios" / "default.scn";
        // Given scenario text goes to a file inside `out`, which is why the directories are
        // created first.
        if (!scenario_text.empty()) {
            scenario = out / "input.scn";
            // The unnamed stream is flushed and closed at the end of this statement, before
            // load_scenario reads the file.
            std::ofstream(scenario) << scenario_text;
        }
        sim::Simulator s(ORV_DATA_DIR);
        // An EXPECT records a failed plug-in load but lets construction go on to run the scenario.
        EXPECT_NE(s.load_plugin("Kavrin"), nullptr);
        s.load_scenario(scenario);
        runner::Recorder recorder(s, out / "run", 0);
        std::ostringstream quiet;
        // Both console streams go to `quiet`, which is printed only when a command or the
        // recorder's finish fails.
        runner::Console console(s, 1.0, quiet, quiet);
        // Snapshots every vessel relative to Earth at the current time; the focus vessel's state
        // also goes into `states`.
        auto look = [&] {
            const sim::Object& earth = *s.object(s.body(sim::BodyId::Earth));
            for (OBJHANDLE h : s.vessel_handles()) {
                const sim::Vessel& v = *s.vessel(h);
                const VECTOR3 pos = sim::operator-(v.global_pos, s.global_pos(earth));
                const HostState state{pos, sim::operator-(v.global_vel, s.global_vel(earth)),
                                      sim::tmul(s.rotation(earth), pos)};
                vessels[v.name()][s.sim_time()] = state;
                if (h == s.focus()) states[s.sim_time()] = state;
            }
        };
        // Marking before the snapshot gives every mark time a recorded state to compare the files
        // against.
        console.before_steps = [&] {
            recorder.mark();
            look();
        };
        console.after_step = [&](double, double) {
            recorder.sample();
            look();
        };
        // Records the state at the starting time, before any command runs.
        look();
        std::istringstream commands(runner_test::kSetUp + session);
        EXPECT_EQ(console.run(commands, ""), runner::CommandResult::Ok) << quiet.str();
        // Read before finish so the start date is known for converting the files' epochs.
        start_mjd = recorder.start_mjd();
        EXPECT_TRUE(recorder.finish(quiet)) << quiet.str();
        // From here `out` names the directory holding the recorder's files, which the tests open.
        out /= "run";
    }
    // `out` now ends in "run", so its parent is the per-process directory created above.
    ~DefaultRun() { fs::remove_all(out.parent_path()); }
};

// "YYYY-MM-DDThh:mm:ss.ssssss" as seconds of simulation time, to the microsecond.
double seconds_of(const std::string& iso, double start_mjd) {
    // Takes the calendar part as UTC through timegm; 40587 is the MJD of the Unix epoch, so
    // `whole` counts seconds since the start of the starting day.
    std::tm tm{};
    std::istringstream in(iso);
    in >> std::get_time(&tm, "%Y-%m-%dT%H:%M:%S");
    // The text from index 19 is the fraction with its dot, such as ".720416"; the text must carry
    // one, as std::stod throws on an empty string.
    const double frac = std::stod(iso.substr(19));
    const double day = std::floor(start_mjd);
    const double whole = double(timegm(&tm)) - (day - 40587.0) * 86400.0;
    // Subtracts the start's offset into its day. For start_mjd 61385.00000833814814815 that offset
    // is 0.720416 s, so "…T00:00:00.720416" gives 0.
    return std::round((whole + frac - (start_mjd - day) * 86400.0) * 1e6) / 1e6;
}

// Lagrange interpolation through the `n` samples nearest `t` of [t, x, y, z, ...].
VECTOR3 lagrange(const std::vector<double>& c, double t, int n) {
    // `c` holds flat [t, x, y, z] records, so each sample takes four entries and its time is at 4
    // * index.
    const std::size_t count = c.size() / 4;
    std::size_t first = 0;
    while (first + 1 < count && c[4 * (first + 1)] < t) ++first;
    // Moves the start back so the window straddles t: with samples at 0, 60, 120 s… and n = 8, t =
    // 437 stops the scan at index 7 (420 s), and the window becomes indices 4 to 11, four samples
    // either side.
    first = first >= std::size_t(n / 2) ? first - std::size_t(n / 2) + 1 : 0;
    // Near the end the window is clamped to the last n samples; `count` must be at least n, or the
    // unsigned subtraction wraps.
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

// Compares the library's frame turn with hand-worked unit vectors, and its Earth-fixed conversion
// with a plain y/z swap.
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
    // Exact equality holds because a swap involves no arithmetic.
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
        // Blank and COMMENT lines are ignored both in the header and among the data.
        if (line.empty() || line.rfind("COMMENT", 0) == 0) continue;
        if (line == "META_START" || line == "META_STOP") {
            header[line] = "yes";
            // Only META_STOP switches to data, so every key = value line up to it, inside the
            // metadata block or before it, is collected into `header`.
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
        // The fields are kilometres and kilometres per second, scaled by 1000 below to compare
        // with the host's metres.
        fields >> epoch >> km[0] >> km[1] >> km[2] >> km[3] >> km[4] >> km[5];
        ASSERT_FALSE(fields.fail()) << line;
        const double t = seconds_of(epoch, run.start_mjd);
        EXPECT_GT(t, last) << "epochs increase";
        last = t;
        // Every epoch must be a time at which the focus vessel was recorded, exactly.
        const auto it = run.states.find(t);
        ASSERT_NE(it, run.states.end()) << "no step at " << t;
        // The expected values come from this file's own rotation, not from the library's.
        const VECTOR3 p = eme2000(it->second.pos), v = eme2000(it->second.vel);
        EXPECT_NEAR(km[0] * 1000, p.x, 1.0);
        EXPECT_NEAR(km[1] * 1000, p.y, 1.0);
        EXPECT_NEAR(km[2] * 1000, p.z, 1.0);
        EXPECT_NEAR(km[3] * 1000, v.x, 1e-3);
        EXPECT_NEAR(km[4] * 1000, v.y, 1e-3);
        EXPECT_NEAR(km[5] * 1000, v.z, 1e-3);
        ++lines;
    }
    // Steps every 60 s from 0 to 600 s give eleven lines.
    EXPECT_EQ(lines, 11) << "every 60 s from 0, and the end";
    EXPECT_EQ(last, 600);
    const std::map<std::string, std::string> want = {
        {"CCSDS_OEM_VERS", "2.0"}, {"ORIGINATOR", "ORVENET"},  {"OBJECT_NAME", "Kestrel"}, {"OBJECT_ID", "Kestrel"},
        {"CENTER_NAME", "EARTH"},  {"REF_FRAME", "EME2000"},  {"TIME_SYSTEM", "UTC"},     {"META_START", "yes"},
        {"META_STOP", "yes"}};
    for (const auto& [key, value] : want) EXPECT_EQ(header[key], value) << key;
    // These are written by the tool at run time, so only their presence is required.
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
        // Counts every packet with a position, whatever its id.
        if (p.contains("position")) ++vessels;
        if (id == "focus/Kestrel") focus = &p;
        if (id.rfind("link/", 0) == 0) {
            ++links;
            const auto& refs = p["polyline"]["positions"]["references"];
            EXPECT_EQ(refs[0], "focus/Kestrel#position");
            // The second reference names a packet followed by "#position"; the text before '#'
            // must be the id of a packet in the document.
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
    // The degree from the file decides the sample count: degree + 1 points fit a polynomial of
    // that degree.
    const std::vector<double> c = position["cartesian"];
    const int degree = position["interpolationDegree"];
    // Between the samples, as a viewer draws the track: within 100 m of the host.
    for (double t : {90.0, 437.0, 871.0}) {
        SCOPED_TRACE(t);
        const VECTOR3 drawn = lagrange(c, t, degree + 1);
        // at() throws unless a state was recorded at exactly t, so each checked time must be a
        // step of the run.
        const VECTOR3 host = analysis::earth_fixed_from_host(run.states.at(t).fixed);
        EXPECT_LT(sim::length(sim::operator-(drawn, host)), 100.0);
    }
}

// The files' edges: a run that starts 0.720416 s into its day and in which the focus
// moves from one capsule to another at 630 s, ending on a 60 s mark.
TEST(Exchange, TheFilesHoldAtTheirEdges) {
    // The date's fraction puts the start 0.720416 s into its day; the two capsules start on
    // opposite sides of Earth with mirrored velocities.
    const std::string scenario =
        "BEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 61385.00000833814814815\nEND_ENVIRONMENT\n"
        "BEGIN_FOCUS\n  Ship Kestrel\nEND_FOCUS\nBEGIN_SHIPS\n"
        "Kestrel:CrewCapsule\n  STATUS Orbiting Earth\n  RPOS 6791010.0 0.0 0.0\n"
        "  RVEL 0.000000 3615.715751 6754.399329\nEND\n"
        "Swift:CrewCapsule\n  STATUS Orbiting Earth\n  RPOS -6791010.0 0.0 0.0\n"
        "  RVEL 0.000000 -3615.715751 -6754.399329\nEND\nEND_SHIPS\n";
    // 630 s on Kestrel, then 570 s on Swift, ending at 1200 s, a multiple of 60.
    const DefaultRun run("run 630\nfocus Swift\nrun 570\n", scenario);

    // One object per OEM, each ending or starting at the change, stamped to the microsecond.
    EXPECT_FALSE(fs::exists(run.out / "focus.oem")) << "two vessels in one OEM";
    const struct {
        const char* file;
        const char* vessel;
        double from, to;
    } oems[] = {{"focus-Kestrel.oem", "Kestrel", 0, 630}, {"focus-Swift.oem", "Swift", 630, 1200}};
    for (const auto& k : oems) {
        SCOPED_TRACE(k.file);
        std::ifstream in(run.out / k.file);
        ASSERT_TRUE(in.good());
        std::map<std::string, std::string> header;
        double last = -1;
        for (std::string line; std::getline(in, line);) {
            // META_ lines are skipped here, so every key = value line lands in the header and
            // every other line is read as data.
            if (line.empty() || line.rfind("COMMENT", 0) == 0 || line.rfind("META_", 0) == 0) continue;
            if (const std::size_t eq = line.find(" = "); eq != std::string::npos) {
                if (line.rfind("OBJECT_NAME", 0) == 0) {
                    EXPECT_EQ(line.substr(eq + 3), k.vessel);
                }
                header[line.substr(0, eq)] = line.substr(eq + 3);
                continue;
            }
            std::istringstream fields(line);
            std::string epoch;
            double km[3];
            fields >> epoch >> km[0] >> km[1] >> km[2];
            // Ends as the time of the file's last data line, which must equal the file's stop.
            last = seconds_of(epoch, run.start_mjd);
            const auto& states = run.vessels.at(k.vessel);
            const auto it = states.find(last);
            ASSERT_NE(it, states.end()) << "no state at " << last;
            // Only the x coordinate is compared here; the full states were checked in the OEM
            // test.
            EXPECT_NEAR(km[0] * 1000, eme2000(it->second.pos).x, 1.0) << epoch;
        }
        // Both files keep the start's sub-second part, since Swift's file begins 630 s later than
        // Kestrel's in the same day.
        EXPECT_EQ(header["START_TIME"].substr(19), ".720416") << header["START_TIME"];
        EXPECT_EQ(seconds_of(header["START_TIME"], run.start_mjd), k.from);
        EXPECT_EQ(seconds_of(header["STOP_TIME"], run.start_mjd), k.to);
        EXPECT_EQ(last, k.to);
    }

    // run.czml: no sample time twice in any track, the tracks end at the change, and a
    // link shows only while its focus vessel's track does.
    std::ifstream in(run.out / "run.czml");
    const nlohmann::json doc = nlohmann::json::parse(in);
    // Filled from the focus packets' availability, keyed by the name after "focus/".
    std::map<std::string, std::vector<std::pair<double, double>>> shown;  // focus vessel: its intervals
    // An availability text is "start/stop" in ISO times, split at the slash and turned into run
    // seconds.
    auto interval = [&](const std::string& text) {
        const std::size_t slash = text.find('/');
        return std::pair{seconds_of(text.substr(0, slash), run.start_mjd), seconds_of(text.substr(slash + 1), run.start_mjd)};
    };
    int tracks = 0;
    for (const auto& p : doc) {
        const std::string id = p["id"];
        if (id.rfind("focus/", 0) == 0)
            for (const auto& a : p["availability"]) shown[id.substr(6)].push_back(interval(a));
        // Only sampled tracks, with a position carrying an epoch, are counted and checked.
        if (!p.contains("position") || !p["position"].contains("epoch")) continue;
        ++tracks;
        // Every track's times count from the run's start, which is why Swift's first sample reads
        // 630.
        EXPECT_EQ(seconds_of(p["position"]["epoch"], run.start_mjd), 0) << id;
        const std::vector<double> c = p["position"]["cartesian"];
        // Sample times must strictly increase; a time repeated at the focus change would fail
        // here.
        for (std::size_t i = 4; i < c.size(); i += 4) EXPECT_LT(c[i - 4], c[i]) << id << ": a sample time repeated";
        if (id == "focus/Kestrel") {
            EXPECT_EQ(c[c.size() - 4], 630);
        } else if (id == "focus/Swift") {
            EXPECT_EQ(c[0], 630);
        }
    }
    EXPECT_EQ(tracks, 9 + 2) << "the relays and the two capsules";
    ASSERT_EQ(shown["Kestrel"].size(), 1u);
    EXPECT_EQ(shown["Kestrel"][0], std::pair(0.0, 630.0));
    int links = 0;
    for (const auto& p : doc) {
        const std::string id = p["id"];
        if (id.rfind("link/", 0) != 0) continue;
        ++links;
        const std::string ref = p["polyline"]["positions"]["references"][0];
        // Cuts "focus/" (six characters) and everything from '#': "focus/Swift#position" gives
        // "Swift".
        const std::string focus = ref.substr(6, ref.find('#') - 6);
        const auto [from, to] = interval(p["availability"]);
        // Each link's interval must lie inside one shown interval of its focus vessel.
        EXPECT_TRUE(std::any_of(shown[focus].begin(), shown[focus].end(),
                                [&](const auto& s) { return s.first <= from && to <= s.second; }))
            << id << " of " << focus << " outlasts its track: " << p["availability"];
    }
    EXPECT_GT(links, 2);
}
