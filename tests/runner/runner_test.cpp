// The runner as a user starts it: arguments, exit codes and the console language.
#include "run_process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using namespace runner_test;

// A run with an out folder of this test process's own unless the arguments give one: a
// run holds its out folder, so tests running side by side must not share the default.
Result run(const std::string& args) {
    if (args.find("--out") != std::string::npos || args.find("--replay") != std::string::npos)
        return shell(kRunner + " " + args);
    const auto out = std::filesystem::temp_directory_path() / ("orv-runner-out-" + std::to_string(::getpid()));
    return shell(kRunner + " " + args + " --out " + out.string());
}

std::string scratch(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("orv-runner-" + std::to_string(::getpid()) + "-" + name);
    std::ofstream(path) << text;
    return path.string();
}

}  // namespace

TEST(Runner, ExitCodesNameWhatIsWrong) {
    const std::string bad_scenario = scratch("bad.scn", "BEGIN_SHIPS\nNoColonHere\nEND_SHIPS\n");
    const std::string unknown = scratch("unknown.txt", "run 1\nfly to the moon\n");
    const std::string quit_at_once = scratch("quit.txt", "quit\n");
    struct Case {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--help", 0, "Exit codes"},
        {"--dt -1", 2, "--dt"},
        {"--no-such-flag", 2, "--no-such-flag"},
        {"no-such-scenario", 3, "bundled: default"},
        {"--session /nonexistent/session.txt", 3, "bundled: default"},
        {"--session no-such-session", 3, "bundled: default"},
        {"--root /nonexistent/root", 3, "--root"},
        {bad_scenario, 4, bad_scenario + ":2"},
        {"--session " + unknown, 5, "unknown command \"fly\""},
        {"--module NoSuchPlugin", 3, "NoSuchPlugin"},
        {"--replay /nonexistent/out", 3, "no run.czml"},
        {"--replay /tmp --serve nonsense", 2, "--serve"},
        // No step run: the summary still names the scenario's focus.
        {"--session " + quit_at_once, 0, "Network vessels for Kestrel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

// --replay serves a run's own run.czml, opened once: never a link (out of the folder or
// not), never a FIFO it would wait on; and it refuses the options of a run.
TEST(Runner, ReplayServesOnlyARunsOwnFile) {
    Scratch s("replay");
    const std::filesystem::path outside = s.dir / "elsewhere.czml", link = s.dir / "link", fifo = s.dir / "fifo";
    std::ofstream(outside) << "[]";
    std::filesystem::create_directories(link);
    std::filesystem::create_symlink(outside, link / "run.czml");
    std::filesystem::create_directories(fifo);
    ASSERT_EQ(::mkfifo((fifo / "run.czml").c_str(), 0600), 0);
    const struct {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--replay " + link.string(), 3, "is a link"},
        {"--replay " + (link / "run.czml").string(), 3, "is a link"},
        {"--replay " + fifo.string(), 3, "not a regular file"},
        {"--replay " + s.dir.string() + " --dt 5", 2, "not --dt"},
        {"--replay " + s.dir.string() + " --out x", 2, "not --out"},
        {"--replay " + s.dir.string() + " default", 2, "not a scenario"},
        {"--replay " + s.dir.string() + " --predict 2", 2, "not --predict"},
        {"--replay ''", 2, "must name a run's out folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = shell("timeout 20 " + kRunner + " " + c.args);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
}

TEST(Runner, SessionRunsSavesAndQuits) {
    const std::string saved = scratch("saved.scn", "");
    const std::string session =
        scratch("session.txt", "# a comment\nwindows\nrun 10\nfocus Kestrel\nsave " + saved + "\nquit\nrun 99999\n");
    const Result r = run("default --session " + session);
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("no open windows"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("simulation time 10 s"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("contract violations 0"), std::string::npos) << r.output;
    std::ifstream in(saved);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Kestrel:CrewCapsule"), std::string::npos) << text;
}

TEST(Runner, QuotedArgumentsAndBadOnes) {
    const std::string session = scratch("quotes.txt", "focus \"No Such Vessel\"\n");
    const Result r = run("--session " + session);
    EXPECT_EQ(r.code, 5);
    EXPECT_NE(r.output.find("no vessel \"No Such Vessel\""), std::string::npos) << r.output;
    const std::string open_quote = scratch("open.txt", "focus \"Kestrel\n");
    EXPECT_EQ(run("--session " + open_quote).code, 5);
}

// The report of a run: the console lists the visibility windows as they come, and the
// run leaves its pictures, visibility.csv and report.html beside the other outputs.
TEST(Runner, VisibilityFromTheConsoleAndTheReportFiles) {
    const Scratch out("report");
    const std::string session = scratch("visibility.txt",
                                        "visibility\n" + kGenerate + "run 600\nvisibility\n");
    const Result r = run("default --session " + session + " --out " + out.dir.string());
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_NE(r.output.find("no visibility windows yet"), std::string::npos) << r.output;
    // Antigua rises over the horizon of the default orbit after about a minute.
    EXPECT_NE(r.output.find("Antigua             ground station      2026-12-11 00:01:05."), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("TDRS-3"), std::string::npos) << r.output;
    // A window open since the start is marked, and its AOS still stands apart from its LOS.
    EXPECT_NE(r.output.find("00:00:00.000* 2026-12-11"), std::string::npos) << r.output;
    std::ifstream csv(out.dir / "visibility.csv");
    const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nKestrel,Antigua,ground station,65."), std::string::npos) << text;
    for (const char* f : {"timeline.png", "signal.png", "report.html"})
        EXPECT_GT(std::filesystem::file_size(out.dir / f), 1000u) << f;
}

// The analysis looks at the simulation before the first step and at a focus change, not
// only after each step: what is in sight at the start opens at 0, and what the new focus
// vessel sees opens at the switch itself.
TEST(Runner, VisibilityBeginsAtTheStartAndAtTheFocusChange) {
    const Scratch out("from-the-start");
    const std::string session = scratch("from-the-start.txt",
                                        kSetUp + "run 60\nfocus TDRS-3\nrun 60\n");
    const Result r = run("default --session " + session + " --map-every 0 --out " + out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream csv(out.dir / "visibility.csv");
    const std::string text((std::istreambuf_iterator<char>(csv)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\nKestrel,TDRS-3,relay,0.000,2026-12-11 00:00:00.000,60.000,"), std::string::npos) << text;
    EXPECT_NE(text.find("\nTDRS-3,Bermuda,ground station,60.000,2026-12-11 00:01:00.000,120.000,"), std::string::npos) << text;
    EXPECT_EQ(text.find(",1.000,2026-12-11 00:00:01.000,"), std::string::npos) << text;
    EXPECT_EQ(text.find(",61.000,2026-12-11 00:01:01.000,"), std::string::npos) << text;
    // The summary has a section per focus vessel; contacts.csv names the one served.
    EXPECT_NE(r.output.find("Network vessels for Kestrel"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("Network vessels for TDRS-3"), std::string::npos) << r.output;
    std::ifstream contacts(out.dir / "contacts.csv");
    const std::string rows((std::istreambuf_iterator<char>(contacts)), std::istreambuf_iterator<char>());
    EXPECT_EQ(rows.rfind("focus,vessel,kind,", 0), 0u) << rows;
}

// The out folder's size limit bounds the whole folder: the map snapshots stop first,
// then readouts.csv's rows, then the exchange files' samples (all but the one at the
// end); each says so in the manifest and the summary, and the findings are whole:
// contacts.csv and visibility.csv are those of a run without a limit.
TEST(Runner, TheSizeLimitBoundsTheWholeFolderAndKeepsTheFindings) {
    const Scratch limited("max-out"), free("max-out-free");
    const std::string session = scratch("max-out.txt", kSetUp + "press \"Orvenet Controller\" MAP\nrun 20000\n");
    const Result r = run("default --session " + session + " --map-every 300 --max-out 1M --out " + limited.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    for (const char* note : {"map snapshots stopped at simulation time ", "readouts.csv stopped at simulation time "})
        EXPECT_NE(r.output.find(note), std::string::npos) << note << "\n" << r.output;
    ASSERT_EQ(run("default --session " + session + " --map-every 0 --out " + free.dir.string()).code, 0);
    auto text = [](const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::uintmax_t total = 0;
    int snapshots = 0;
    for (const auto& e : std::filesystem::directory_iterator(limited.dir)) {
        total += e.file_size();
        snapshots += e.path().filename().string().rfind("map-0", 0) == 0;
    }
    EXPECT_LE(total, 1024u * 1024u) << "the whole folder within the limit";
    EXPECT_LT(snapshots, 66) << "of a snapshot every 300 s";
    const std::string readouts = text(limited.dir / "readouts.csv");
    EXPECT_GT(readouts.size(), 100000u) << "it filled its share";
    EXPECT_EQ(readouts.back(), '\n') << "whole rows";
    EXPECT_NE(text(limited.dir / "manifest.txt").find("readouts.csv stopped at simulation time "), std::string::npos);
    for (const char* f : {"contacts.csv", "visibility.csv"}) EXPECT_TRUE(text(limited.dir / f) == text(free.dir / f)) << f;
    // The exchange files end where the run did.
    const std::string czml = text(limited.dir / "run.czml");
    EXPECT_NE(czml.find("T05:33:20.000000Z"), std::string::npos) << "no sample at 20000 s";
    for (const char* bad : {"0", "-5M", "12X", "100K", "1e30G", "M"}) {
        const Result b = run(std::string("--until 1 --max-out ") + bad + " --out " + limited.dir.string());
        EXPECT_EQ(b.code, 2) << bad;
        EXPECT_NE(b.output.find("--max-out must be a size"), std::string::npos) << b.output;
    }
}

// A landed vessel in focus sits at the surface, its altitude a hair either side of zero
// from step to step: readouts.csv writes it as 0.0 every time, never as -0.0.
TEST(Runner, ALandedFocusIsAtAltitudeZeroWithoutASign) {
    const Scratch out("landed");
    const std::string session = scratch("landed.txt",
                                        kGenerate + "run 1\nfocus Ascension\nrun 60\n");
    const Result r = run("default --session " + session + " --map-every 0 --out " + out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    std::ifstream csv(out.dir / "readouts.csv");
    int rows = 0;
    for (std::string line; std::getline(csv, line);) {
        // time_s,mjd,focus,altitude_m,...: none of the first four holds a comma.
        std::istringstream fields(line);
        std::string time, mjd, focus, altitude;
        std::getline(fields, time, ',');
        std::getline(fields, mjd, ',');
        std::getline(fields, focus, ',');
        std::getline(fields, altitude, ',');
        if (focus != "Ascension") continue;
        EXPECT_EQ(altitude, "0.0") << line;
        ++rows;
    }
    EXPECT_EQ(rows, 60);
}

// A step longer than the map snapshots' default interval sets the interval, rather than
// failing on an option the user never gave; given outright, a shorter one still fails.
TEST(Runner, ALongStepSetsTheMapInterval) {
    const Scratch out("long-step");
    const std::string session = scratch("long-step.txt",
                                        "command Orvenet\npress \"Orvenet Controller\" MAP\nrun 7200\n");
    const Result r = run("default --dt 3600 --quiet --session " + session + " --out " + out.dir.string());
    EXPECT_EQ(r.code, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(out.dir / "map-003600.png")) << r.output;
    EXPECT_TRUE(std::filesystem::exists(out.dir / "map-007200.png")) << r.output;
    const Result shorter = run("default --dt 3600 --map-every 600 --no-session --out " + out.dir.string());
    EXPECT_EQ(shorter.code, 2) << shorter.output;
    EXPECT_NE(shorter.output.find("--map-every"), std::string::npos) << shorter.output;
}

// --predict: predicted.csv, made when the run first steps (after the bundled session's
// set-up), holds every window the run then closes, to the millisecond; bad horizons are
// refused.
TEST(Runner, ThePredictionHoldsTheWindowsTheRunThenCloses) {
    const Scratch out("predict");
    const Result r = run("default --predict 2 --map-every 0 --out " + out.dir.string());
    ASSERT_EQ(r.code, 0) << r.output;
    auto rows = [](const std::filesystem::path& file) {
        std::ifstream in(file);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            if (!line.starts_with("#")) out.push_back(line);
        return out;
    };
    const std::vector<std::string> predicted = rows(out.dir / "predicted.csv"), found = rows(out.dir / "visibility.csv");
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(predicted.front(), found.front() + ",volume_bits,max_rate_bps") << "visibility.csv's columns, and the volumes";
    std::size_t closed = 0;
    auto field = [](const std::string& row, int n) {
        std::stringstream in(row);
        std::string f;
        for (int i = 0; i <= n; ++i) std::getline(in, f, ',');
        return f;
    };
    for (const std::string& row : found)
        if (field(row, 9) == "yes") {  // los_crossing: the window closed in the run
            ++closed;
            const auto same = [&](const std::string& p) {
                return field(p, 1) == field(row, 1) && field(p, 8) == field(row, 8) && field(p, 9) == "yes" &&
                       std::abs(std::stod(field(p, 3)) - std::stod(field(row, 3))) <= 0.0015 &&
                       std::abs(std::stod(field(p, 5)) - std::stod(field(row, 5))) <= 0.0015;
            };
            EXPECT_NE(std::find_if(predicted.begin() + 1, predicted.end(), same), predicted.end()) << row;
        }
    EXPECT_GT(closed, 10u);
    // The summary (and the report) compares the prediction with what then happened.
    const std::string all = std::to_string(closed);
    EXPECT_NE(r.output.find("Prediction made at 0 s for 7200 s: " + all + " of the " + all +
                            " windows the run closed within it came as predicted"),
              std::string::npos) << r.output;
    EXPECT_NE(r.output.find("0 predicted windows did not come."), std::string::npos) << r.output;
    // And the network's predicted choice with the contacts its readouts then showed.
    const std::size_t choice = r.output.find("predicted choice: ");
    ASSERT_NE(choice, std::string::npos) << r.output;
    int matched = -1, began = -2;
    ASSERT_EQ(std::sscanf(r.output.c_str() + choice, "predicted choice: %d of the %d contacts", &matched, &began), 2);
    EXPECT_EQ(matched, began);
    EXPECT_GT(began, 5);
    EXPECT_NE(r.output.find("0 predicted contacts did not come."), std::string::npos) << r.output;
    // A focus change the prediction could not know of: what was predicted for Kestrel
    // after it did not come.
    const Scratch changed("predict-focus");
    const std::string focus = scratch("predict-focus.txt",
                                      kSetUp + "run 1000\nfocus Bermuda\nrun 4000\n");
    const Result f = run("default --predict 2 --map-every 0 --session " + focus + " --out " + changed.dir.string());
    ASSERT_EQ(f.code, 0) << f.output;
    const std::size_t line = f.output.find("Prediction made at 0 s for 7200 s: ");
    ASSERT_NE(line, std::string::npos) << f.output;
    EXPECT_EQ(f.output.find(" 0 predicted windows did not come.", line), std::string::npos) << f.output.substr(line, 200);
    // The console's `predict`: the passes to come, from now; a bad horizon fails the session.
    const std::string session = scratch("predict.txt",
                                        kGenerate + "run 100\npredict 1.5\npredict 0\n");
    const Result c = run("default --session " + session + " --out " + out.dir.string());
    EXPECT_EQ(c.code, 5) << c.output;  // the session failed
    EXPECT_NE(c.output.find("predicted at 2026-12-11 00:01:40 UTC for 1:30:00 of Kestrel"), std::string::npos) << c.output;
    EXPECT_NE(c.output.find("Bermuda             ground station      2026-12-11 00:04:09.976  0:02:30"), std::string::npos)
        << c.output;
    EXPECT_NE(c.output.find("next hand-over: Antigua to Bermuda at 2026-12-11 00:08:27.048 UTC (in 0:06:47)\n"
                            "next gap with no station: from 2026-12-11 00:14:10.072 UTC (in 0:12:30), until "
                            "2026-12-11 00:59:42.627 UTC (0:45:33 long)"),
              std::string::npos) << c.output;
    EXPECT_NE(c.output.find("predict: \"0\" is not a number of hours"), std::string::npos) << c.output;
    for (const char* bad : {"-1", "x", "9000", "nan"}) {
        const Result b = run(std::string("--until 1 --predict ") + bad + " --out " + out.dir.string());
        EXPECT_EQ(b.code, 2) << bad;
        EXPECT_NE(b.output.find("--predict must be a number of hours"), std::string::npos) << b.output;
    }
}
