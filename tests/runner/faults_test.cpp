// The runner under bad input and faults, as a hostile user would try it: bad numbers,
// folders where files belong, full and unwritable disks, its own outputs as input,
// Ctrl-C. Every case says what it must answer and which files it must leave alone.
#include "run_process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using namespace runner_test;

// Folder holding the scenario files the cases copy from, taken from the ORV_DATA_DIR macro.
const std::string kData = ORV_DATA_DIR;

// Reads the whole file as bytes; a missing or unreadable file gives an empty string, so a snapshot
// of such a file compares as empty.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const fs::path& p, const std::string& text) {
    // Parent folders are made first, so a case can write straight into "out/..." before any run
    // has created it.
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// The prefix that runs a command as a user who cannot read or write what root made
// private ("" when the tests do not run as root: chmod already binds them).
std::string as_unprivileged() { return ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : ""; }

// Runs --help through the prefix; exit code 0 shows the prefix tool exists here and the lowered
// user can start the runner at all.
bool unprivileged_runner_works() { return shell(as_unprivileged() + kRunner + " --help").code == 0; }

std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that itself contains `from` is
    // not replaced again; e.g. "{dir}/s.txt" with "/tmp/x" becomes "/tmp/x/s.txt".
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// Bad numbers and impossible runs are refused in plain words before anything runs.
TEST(RunnerFaults, BadNumbersAreRefusedInPlainWords) {
    // Each session file holds one bad "run" value: too long, not a number, and negative.
    Scratch s("numbers");
    write(s.dir / "long.txt", "run 1e12\n");
    write(s.dir / "nan.txt", "run nan\n");
    write(s.dir / "tiny.txt", "run -1\n");
    // One refusal: the extra arguments, the exit code expected, and a piece of text the output
    // must contain.
    struct Case {
        std::string args;
        int code;
        std::string says;
    } cases[] = {
        {"--dt nan", 2, "--dt must be a positive number of seconds"},
        {"--dt 0", 2, "--dt must be a positive number of seconds"},
        {"--dt -1", 2, "--dt must be a positive number of seconds"},
        {"--dt inf", 2, "--dt must be a positive number of seconds"},
        {"--dt 1e-300", 2, "--dt must be a positive number of seconds from 0.001 to 3600"},
        {"--dt 1s", 2, "(not \"1s\")"},
        {"--until nan", 2, "--until must be a number of seconds"},
        {"--until 1e17", 2, "a run may take at most 100000000"},
        {"--map-every 1e-300", 2, "--map-every must be 0 or a number of seconds no shorter than the step"},
        {"--map-every -5", 2, "--map-every must be"},
        {"--session " + (s.dir / "long.txt").string(), 5, "a run may take at most 100000000"},
        {"--session " + (s.dir / "nan.txt").string(), 5, "run must be a number of seconds"},
        {"--session " + (s.dir / "tiny.txt").string(), 5, "run must be a number of seconds, 0 or more"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        // Every case gets its own --out under the scratch folder, so a refusal can be told apart
        // from a failure to write outputs.
        const Result r = shell(kRunner + " --quiet --out " + (s.dir / "out").string() + " " + c.args);
        EXPECT_EQ(r.code, c.code) << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // "1797693" are the leading digits of the largest double; a message must state the real
        // limit, not that value.
        EXPECT_EQ(r.output.find("1797693"), std::string::npos) << "no 309-digit limits in messages";
    }
}

// Each case: files set up in a scratch folder ({dir} in the arguments), the answer,
// the files that must come through byte for byte, and those that must (not) exist.
TEST(RunnerFaults, FilesAreNeverLostOrMisreported) {
    // A known-good scenario, copied into the cases that need a valid network as input.
    const std::string good_scenario = read_file(kData + "/Scenarios/default.scn");
    struct Case {
        std::string name;
        // Builds the case's files inside the fresh scratch folder it is given.
        std::function<void(const fs::path&)> setup;
        std::string args;
        int code;
        std::vector<std::string> says;
        std::vector<std::string> untouched;  // relative to {dir}
        // `present` lists paths that must exist after the run, `absent` those that must not.
        std::vector<std::string> present, absent;
    } cases[] = {
        {"save to a full device",
         [](const fs::path& d) { write(d / "s.txt", "save /dev/full\n"); },
         "--session {dir}/s.txt --out {dir}/out", 5, {"cannot save /dev/full: No space left on device"}, {}, {}, {}},
        {"save into a folder",
         [](const fs::path& d) {
             write(d / "s.txt", "save {dir}\n");
             // The placeholder in the session is replaced by the scratch folder's own path, so the
             // save target is a directory.
             write(d / "s.txt", replace_all(read_file(d / "s.txt"), "{dir}", d.string()));
         },
         "--session {dir}/s.txt --out {dir}/out", 5, {"is a folder"}, {}, {}, {}},
        {"readouts.csv is a folder: the start is refused and the earlier run's files stay",
         [](const fs::path& d) {
             // readouts.csv is made a non-empty folder; the case expects the folder and its child
             // to survive and the earlier files to stay byte for byte.
             fs::create_directories(d / "out/readouts.csv/keep");
             write(d / "out/contacts.csv", "earlier\n");
             write(d / "out/manifest.txt", "earlier\n");
         },
         "--until 3 --out {dir}/out", 6, {"readouts.csv is there and is not a file"},
         {"out/contacts.csv", "out/manifest.txt"}, {"out/readouts.csv/keep"}, {}},
        {"a killed run's temporary files are removed, the user's kept",
         [](const fs::path& d) {
             // Dot-named files left in out; the case expects each of these five to be gone after a
             // run that succeeds.
             for (const char* f : {".readouts.csv.Ab12Cd", ".map-000600.png.x1Y2z3", ".orvenet-sim.reserve",
                                   ".orvenet-sim.probe.q9W8e7", ".manifest.txt.000000"})
                 write(d / "out" / f, "old");
             // Same dotted shape, but not one of the run's output names: it must come through
             // unchanged.
             write(d / "out/.notes.txt.abcdef", "mine");
         },
         "--until 3 --map-every 0 --out {dir}/out", 0, {"manifest.txt"}, {"out/.notes.txt.abcdef"}, {"out/readouts.csv"},
         {"out/.readouts.csv.Ab12Cd", "out/.map-000600.png.x1Y2z3", "out/.orvenet-sim.reserve",
          "out/.orvenet-sim.probe.q9W8e7", "out/.manifest.txt.000000"}},
        {"host.log is a folder",
         [](const fs::path& d) { fs::create_directories(d / "out/host.log"); },
         "--until 3 --out {dir}/out", 6, {"Files NOT written", "host.log: is a folder", "some outputs could not be written"},
         {}, {"out/readouts.csv", "out/final.scn", "out/manifest.txt"}, {}},
        {"the out folder is a file",
         [](const fs::path& d) { write(d / "out", "mine"); },
         "--until 3 --out {dir}/out/sub", 6, {"cannot create the folder"}, {"out"}, {}, {}},
        {"a saved network from the out folder is the input",
         [&](const fs::path& d) { write(d / "out/final.scn", good_scenario); },
         "{dir}/out/final.scn --until 3 --out {dir}/out", 0, {"is the scenario this run started from", "final-2.scn"},
         {"out/final.scn"}, {"out/final-2.scn", "out/readouts.csv"}, {}},
        {"the input survives a failing session",
         [&](const fs::path& d) {
             write(d / "out/final.scn", good_scenario);
             // The session first runs, then fails on an unknown command; the scenario it started
             // from must stay as it was and no final-2.scn may appear.
             write(d / "s.txt", "run 2\nno-such-command\n");
         },
         "{dir}/out/final.scn --session {dir}/s.txt --out {dir}/out", 5, {"unknown command"}, {"out/final.scn"},
         {"out/final-2.scn"}, {}},
        {"an earlier run's files are removed, the user's kept",
         [](const fs::path& d) {
             // Outputs from an earlier run; the case expects map-000600.png, map-final.png,
             // controller.png and the leftover report to be gone, while contacts.csv and final.scn
             // are present again after the new run.
             for (const char* f : {"map-000600.png", "map-final.png", "controller.png", "contacts.csv", "final.scn",
                                   ".orvenet-sim.old.report.html"})  // the last left by a run that did not end
                 write(d / "out" / f, "old");
             // Files the run did not make, even ones shaped like a map name, must be kept.
             write(d / "out/notes.txt", "mine");
             write(d / "out/map-old.png", "mine");
             // A folder named like a map output must be left in place.
             fs::create_directories(d / "out/map-000700.png");
         },
         "--until 3 --map-every 0 --out {dir}/out", 0, {"manifest.txt"}, {"out/notes.txt", "out/map-old.png"},
         {"out/map-000700.png", "out/contacts.csv", "out/final.scn"},
         {"out/map-000600.png", "out/map-final.png", "out/controller.png", "out/.orvenet-sim.old.report.html",
          "out/.orvenet-sim.old.controller.png"}},
        {"a session that is a folder",
         [](const fs::path& d) { fs::create_directories(d / "folder"); },
         "--session {dir}/folder --out {dir}/out", 3, {"is a folder"}, {}, {}, {"out"}},
        {"a scenario that is a folder",
         [](const fs::path& d) { fs::create_directories(d / "folder"); },
         "{dir}/folder --out {dir}/out", 3, {"is a folder"}, {}, {}, {"out"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh scratch folder per case, so no case sees another's files.
        Scratch s("files");
        c.setup(s.dir);
        std::map<std::string, std::string> before;
        // Snapshot taken before the run, to compare byte for byte afterwards.
        for (const std::string& f : c.untouched) before[f] = read_file(s.dir / f);
        const Result r = shell(kRunner + " --quiet " + replace_all(c.args, "{dir}", s.dir.string()));
        EXPECT_EQ(r.code, c.code) << r.output;
        for (const std::string& w : c.says) EXPECT_NE(r.output.find(w), std::string::npos) << w << "\n" << r.output;
        for (const std::string& f : c.untouched) EXPECT_EQ(read_file(s.dir / f), before[f]) << f;
        for (const std::string& f : c.present) EXPECT_TRUE(fs::exists(s.dir / f)) << f;
        for (const std::string& f : c.absent) EXPECT_FALSE(fs::exists(s.dir / f)) << f;
        // "Files written:" names only what is on the disk.
        const std::size_t listed = r.output.find("Files written:\n");
        if (listed != std::string::npos) {
            // 15 is the length of "Files written:\n"; reading starts on the first listed line.
            std::istringstream lines(r.output.substr(listed + 15));
            // Listed lines start with two spaces; the loop stops at the first line that does not,
            // and each name must be a regular file on disk.
            for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;)
                EXPECT_TRUE(fs::is_regular_file(line.substr(2))) << line;
        }
    }
}

// Files the user running the program may not read or write, as another user would meet
// them: the answer is "missing file" or "not written", never success or "malformed".
TEST(RunnerFaults, UnreadableInputAndUnwritableOutput) {
    // Without a working lowered user the permission checks would prove nothing, so the test is
    // skipped.
    if (!unprivileged_runner_works()) GTEST_SKIP() << "the runner cannot be started as an unprivileged user here";
    Scratch s("perms");
    write(s.dir / "private.scn", read_file(kData + "/Scenarios/default.scn"));
    // Mode 0600: only the owner may read or write the scenario.
    fs::permissions(s.dir / "private.scn", fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(s.dir / "locked");
    // Mode 0755: other users may enter and list the folder but not create files in it, so the
    // runner's outputs must fail with "Permission denied" and leave it empty.
    fs::permissions(s.dir / "locked", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec);
    fs::create_directories(s.dir / "open");
    // Mode 0777, so in the first run only the unreadable scenario can fail.
    fs::permissions(s.dir / "open", fs::perms::all);
    const std::string run = as_unprivileged() + kRunner + " --quiet ";

    // Exit code 3 and "cannot be read" are expected, not a parse error.
    Result r = shell(run + (s.dir / "private.scn").string() + " --until 1 --out " + (s.dir / "open").string());
    EXPECT_EQ(r.code, 3) << r.output;
    EXPECT_NE(r.output.find("cannot be read"), std::string::npos) << r.output;

    // No scenario is given; only the locked out folder can fail, with code 6.
    r = shell(run + "--until 1 --out " + (s.dir / "locked").string());
    EXPECT_EQ(r.code, 6) << r.output;
    EXPECT_NE(r.output.find("Permission denied"), std::string::npos) << r.output;
    EXPECT_TRUE(fs::is_empty(s.dir / "locked"));
}

// A disk that fills up while the run goes on: readouts.csv ends with a whole row, the
// loss is named, and the manifest says how the run ended, never "running".
TEST(RunnerFaults, AFullDiskLeavesTheOutFolderTellingTheTruth) {
    Scratch s("tmpfs");
    const fs::path disk = s.dir / "disk";
    fs::create_directories(disk);
    // A trial mount in a throwaway namespace; if it fails, the real run could not have a 1 MiB
    // disk either.
    if (shell("unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs " + disk.string() + "' 2>/dev/null").code != 0)
        GTEST_SKIP() << "no mount namespace here (unshare -m and a tmpfs need root)";
    // The tmpfs lives as long as the run's namespace: what the run left is copied out.
    const Result r = shell("unshare -m sh -c 'mount -t tmpfs -o size=1m tmpfs " + disk.string() + " && " + kRunner +
                           " --quiet --until 30000 --out " + (disk / "out").string() + "; code=$?; cp -r " +
                           (disk / "out").string() + " " + (s.dir / "left").string() + "; exit $code'");
    EXPECT_EQ(r.code, 6) << r.output;
    EXPECT_NE(r.output.find("readouts.csv: the rows from simulation time "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("No space left on device"), std::string::npos) << r.output;
    const std::string manifest = read_file(s.dir / "left/manifest.txt");
    EXPECT_EQ(manifest.find("status: running"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("status: complete, some outputs not written"), std::string::npos) << manifest;
    const std::string csv = read_file(s.dir / "left/readouts.csv");
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n') << "the last row is whole";
    // More than 1000 lines show rows were written before the disk filled, not that the file was
    // cut at the start.
    EXPECT_GT(std::count(csv.begin(), csv.end(), '\n'), 1000);
}

// A disk that fills up half-way through a save keeps the old file whole.
TEST(RunnerFaults, FullDiskDuringTheRunIsReportedAndKeepsOldFiles) {
    Scratch s("full");
    // The session generates a network and saves it over good.scn, which grows past the file size
    // limit.
    write(s.dir / "good.scn", read_file(kData + "/Scenarios/default.scn"));
    write(s.dir / "s.txt", "command Orvenet\npress \"Orvenet Controller\" \"Generate Network\"\nsave " +
                               (s.dir / "good.scn").string() + "\n");
    // Taken before the run: the failed save must leave these exact bytes.
    const std::string before = read_file(s.dir / "good.scn");
    // Files may grow to 4 KiB: the saved network (27 vessels more) does not fit.
    const Result r = shell("bash -c 'trap \"\" XFSZ; ulimit -f 4; exec " + kRunner + " --quiet --session " +
                           (s.dir / "s.txt").string() + " --out " + (s.dir / "out").string() + "'");
    // The session failed and so did outputs: "not written" wins (6), each file named.
    EXPECT_EQ(r.code, 6) << r.output;
    // Both writes fail: the run's own final.scn and the session's save over good.scn.
    EXPECT_NE(r.output.find("final.scn: File too large"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("cannot save " + (s.dir / "good.scn").string() + ": File too large"), std::string::npos)
        << r.output;
    EXPECT_EQ(read_file(s.dir / "good.scn"), before);
    // A save that was given up must not leave a temporary ".good.scn.*" file in the folder.
    for (const auto& e : fs::directory_iterator(s.dir))
        EXPECT_EQ(e.path().filename().string().find(".good.scn."), std::string::npos) << "temporary file left behind";
}

// Ctrl-C (or SIGTERM) stops a run that would take hours, and the run still leaves its
// outputs; a year's prediction under way is cut short, and predicted.csv says so.
TEST(RunnerFaults, CtrlCEndsTheRunCleanlyWithTheOutputsSoFar) {
    Scratch s("sigint");
    write(s.dir / "setup.session", kSetUp + "run 1e7\n");
    // `predicting` also checks that predicted.csv and the output mark the prediction as cut short.
    const struct {
        const char* name;
        int signal;
        std::vector<std::string> args;
        bool predicting;
    } cases[] = {
        {"Ctrl-C", SIGINT, {"--until", "1e7"}, false},
        {"Ctrl-C in a year's prediction", SIGINT, {"--session", (s.dir / "setup.session").string(), "--predict", "8760"}, true},
        {"SIGTERM in a year's prediction", SIGTERM, {"--session", (s.dir / "setup.session").string(), "--predict", "8760"}, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const fs::path out = s.dir / "out";
        // Cleared before each case, so the files checked are this case's own.
        fs::remove_all(out);
        std::vector<std::string> args = {kRunner, "--quiet", "--out", out.string()};
        args.insert(args.end(), k.args.begin(), k.args.end());
        // A direct fork and exec keep the child's pid, so the test can signal the runner itself
        // rather than a shell.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string log = (s.dir / "stdout.txt").string();
            // Standard output and error both go to one log file, which the parent reads after the
            // child has exited.
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            std::vector<char*> argv;
            // Pointers into the child's copy of `args`, valid until execv replaces the process.
            for (auto& a : args) argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(kRunner.c_str(), argv.data());
            ::_exit(127);
        }
        // Wait until the run is under way: its readouts have rows past the header.
        std::error_code ec;
        auto csv_size = [&] {
            // The error_code form does not throw while readouts.csv does not exist yet; the lambda
            // then reports 0.
            const std::uintmax_t n = fs::file_size(out / "readouts.csv", ec);
            return ec ? 0 : n;
        };
        // Polls every 50 ms, at most 1200 times (60 s), until readouts.csv reaches 100000 bytes;
        // the signal is sent even if that size never comes.
        for (int i = 0; i < 1200 && csv_size() < 100000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ::kill(pid, k.signal);
        int status = 0;
        // The signal is sent only once, so waitpid blocks until the runner exits.
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The runner must exit by itself; being killed by the signal's default action fails here.
        ASSERT_TRUE(WIFEXITED(status));
        const std::string said = read_file(s.dir / "stdout.txt");
        // Both SIGINT and SIGTERM are expected to end with exit code 130.
        EXPECT_EQ(WEXITSTATUS(status), 130) << said;
        EXPECT_NE(said.find("stopped at simulation time"), std::string::npos);
        for (const char* f : {"readouts.csv", "contacts.csv", "final.scn", "host.log", "manifest.txt"})
            EXPECT_TRUE(fs::is_regular_file(out / f)) << f;
        // The manifest must record the interruption, not a running or complete state.
        EXPECT_NE(read_file(out / "manifest.txt").find("status: interrupted"), std::string::npos);
        const std::string csv = read_file(out / "readouts.csv");
        EXPECT_EQ(csv.back(), '\n') << "the last row is whole";
        // Only the prediction cases write predicted.csv, so its note is checked only for them.
        if (k.predicting) {
            EXPECT_NE(read_file(out / "predicted.csv").find("\n# Cut short: the run ended before the prediction did"),
                      std::string::npos);
            EXPECT_NE(said.find("(cut short: "), std::string::npos) << said;
        }
    }
}
