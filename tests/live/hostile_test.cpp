// The live server against hostile and careless clients: floods, slow and stalled
// clients, foreign host names, a second run on the same folder. Each case attacks a
// running server (the default scenario with its set-up done: the controller and the map
// open) while a page of the user's watches; after the attack the page must still be
// served at once and the simulation's clock must still move.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>

#include "../runner/run_process.h"
#include "live_client.h"

namespace livetest {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A raw connection to the server, for what no well-behaved client sends.
class Raw {
public:
    explicit Raw(unsigned short port) : socket_(ioc_) {
        socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        const timeval tv{10, 0};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    void send(const std::string& bytes) { net::write(socket_, net::buffer(bytes)); }
    // Everything until the server closes (or the read times out).
    std::string read_all() {
        std::string out;
        char buf[65536];
        beast::error_code ec;
        for (;;) {
            const std::size_t n = socket_.read_some(net::buffer(buf), ec);
            if (ec) break;
            out.append(buf, n);
        }
        return out;
    }
    // Whether the server closed the connection within `wait`.
    bool closed_within(std::chrono::seconds wait) {
        const timeval tv{wait.count(), 0};
        setsockopt(socket_.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        char c;
        beast::error_code ec;
        socket_.read_some(net::buffer(&c, 1), ec);
        return ec == net::error::eof || ec == net::error::connection_reset;
    }
    tcp::socket& socket() { return socket_; }

private:
    net::io_context ioc_;
    tcp::socket socket_;
};

std::string request(const std::string& method, const std::string& target, const std::string& host, bool close = true) {
    return method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + (close ? "Connection: close\r\n" : "") + "\r\n";
}

// The status line's code of each response in `text`, where responses follow each other.
int status_of(const std::string& text) { return text.size() > 12 ? std::stoi(text.substr(9, 3)) : 0; }

// A page of the user's, and the checks that it is served and the clock moves.
struct Watcher {
    Client page;
    explicit Watcher(const Server& server) : page(server) {}
    // The page's action is answered, and the clock moves, within seconds: bounds that
    // hold on a slow machine (sanitizers, other work) and still catch a stall of the
    // clock behind a load or a prediction (those took 20 s and more).
    void expect_served(const std::string& what) {
        SCOPED_TRACE(what);
        const auto asked = Clock::now();
        const json reply = page.act({{"action", "warp"}, {"factor", 100}});
        EXPECT_EQ(reply["ok"], true) << reply.dump();
        EXPECT_LT(Clock::now() - asked, 10s) << "the page's action waited";
        const double t0 = page.next_frame()["time"];
        EXPECT_NO_THROW(page.frame_where([&](const json& f) { return f["time"].get<double>() >= t0 + 50; }, 15))
            << "the clock stands";
    }
};

class Hostile : public ::testing::Test {
protected:
    void SetUp() override {
        // A thousand connections need a thousand descriptors here.
        rlimit r{};
        getrlimit(RLIMIT_NOFILE, &r);
        r.rlim_cur = std::min<rlim_t>(r.rlim_max, 8192);
        setrlimit(RLIMIT_NOFILE, &r);
        out_ = scratch_.dir / "out";
    }
    // The default scenario with its set-up, served at `address` (loopback by default).
    void start(std::vector<std::string> extra = {}, const fs::path& cwd = {}, const std::string& address = "127.0.0.1:0",
               const std::vector<std::string>& wrapper = {}) {
        std::vector<std::string> args = {"default", "--serve", address, "--out", out_.string(), "--quiet"};
        args.insert(args.end(), extra.begin(), extra.end());
        server_.emplace(out_, args, cwd, wrapper);
        watcher_.emplace(*server_);
        frame_ = watcher_->page.frame_where([](const json& f) { return !window_id(f, "Orvenet Controller").empty(); });
    }
    void TearDown() override {
        if (!server_) return;
        watcher_.reset();
        EXPECT_EQ(server_->stop(), 0) << server_->output();
        EXPECT_NE(server_->output().find("contract violations 0"), std::string::npos) << server_->output();
    }
    // The run with its out folder on a small file system of its own (4 MiB, in a mount
    // namespace of the run's); false where none can be made here.
    bool start_on_a_small_disk() {
        const fs::path disk = scratch_.dir / "disk";
        fs::create_directories(disk);
        const std::string mount = "mount -t tmpfs -o size=4m tmpfs " + disk.string();
        if (runner_test::shell("unshare -m sh -c '" + mount + "' 2>/dev/null").code != 0) return false;
        out_ = disk / "out";
        start({}, {}, "127.0.0.1:0", {"unshare", "-m", "sh", "-c", mount + " && exec \"$@\"", "sh"});
        return true;
    }
    // Fills that file system from outside, through the run's own view of it; the filler.
    fs::path fill_the_disk() {
        const fs::path filler = "/proc/" + std::to_string(server().pid()) + "/root" + (out_ / "filler").string();
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(64 * 1024, 'x');
        while (fill.write(block.data(), std::streamsize(block.size()))) {}
        return filler;
    }
    Server& server() { return *server_; }
    Watcher& watcher() { return *watcher_; }

    runner_test::Scratch scratch_{std::string("hostile-") + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path out_;
    std::optional<Server> server_;
    std::optional<Watcher> watcher_;
    json frame_;
};

// A message box is modal: clicking its owner's button again and again leaves one box.
TEST_F(Hostile, ClicksOnAWindowWaitingForItsMessageBoxAreRefused) {
    start();
    const std::string controller = window_id(frame_, "Orvenet Controller");
    const auto [x, y] = control_centre(frame_, "Orvenet Controller", "Check cfg filename");
    Client attacker(server());
    constexpr int kClicks = 300, kBurst = 30;  // bursts within what a page may have waiting
    int ok = 0, refused = 0;
    for (int burst = 0; burst < kClicks; burst += kBurst) {
        for (int i = burst + 1; i <= burst + kBurst; ++i)
            attacker.send({{"action", "click"}, {"window", controller}, {"x", x}, {"y", y}, {"id", i}});
        for (int i = burst + 1; i <= burst + kBurst; ++i) {
            const json r = attacker.reply(i);
            if (r["ok"] == true) ++ok;
            else if (r["error"] == "the window waits for its message box to be dismissed") ++refused;
        }
    }
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(refused, kClicks - 1);
    const json f = watcher().page.frame_where([](const json& g) { return g["windows"].size() == 3; });
    std::string box;
    for (const json& w : f["windows"])
        if (w["caption"] != "Orvenet Controller" && w["caption"] != "MAP") box = w["id"];
    ASSERT_FALSE(box.empty());
    // Dismissed, the box gives the controller back.
    const auto [ox, oy] = control_centre(f, f["windows"][2]["caption"], "OK");
    EXPECT_EQ(attacker.act({{"action", "click"}, {"window", box}, {"x", ox}, {"y", oy}})["ok"], true);
    EXPECT_EQ(attacker.act({{"action", "click"}, {"window", controller}, {"x", x}, {"y", y}})["ok"], true);
    watcher().expect_served("after the clicks");
}

// Pages that flood `load`: one load waits at a time (a newer one replaces it), the other
// pages' actions go on, and Ctrl-C drops what waits.
TEST_F(Hostile, ALoadFloodRunsAFewLoadsAndEachRunLogsItsOwnLines) {
    start();
    std::vector<std::unique_ptr<Client>> pages;
    for (int p = 0; p < 4; ++p) pages.push_back(std::make_unique<Client>(server()));
    for (int i = 1; i <= 60; ++i)
        for (auto& p : pages) p->send({{"action", "load"}, {"scenario", i % 2 ? "gto" : "default"}, {"id", i}});
    int replaced = 0;
    for (auto& p : pages)
        for (int i = 1; i <= 60; ++i)
            if (p->reply(i)["error"] == "replaced by a newer load") ++replaced;
    EXPECT_GE(replaced, 200) << "of 240 loads";
    watcher().expect_served("after the load flood");
    int runs = 0;
    for (const auto& e : fs::directory_iterator(out_)) runs += e.path().filename().string().starts_with("run-");
    EXPECT_LE(runs, 10);
    // A flood then Ctrl-C at once: what waits is dropped, not run.
    for (int i = 61; i <= 120; ++i)
        for (auto& p : pages) p->send({{"action", "load"}, {"scenario", "gto"}, {"id", i}});
    pages.clear();
    watcher_.reset();
    EXPECT_EQ(server().stop(), 0) << server().output();
    int after = 0;
    for (const auto& e : fs::directory_iterator(out_)) after += e.path().filename().string().starts_with("run-");
    EXPECT_LE(after, runs + 2);
    // Each run's host.log has its own lines: one scenario loaded, not every run's so far.
    for (const fs::path& log : {out_ / "host.log", out_ / ("run-" + std::to_string(after + 1)) / "host.log"}) {
        std::ifstream in(log);
        ASSERT_TRUE(in) << log;
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        std::size_t loads = 0;
        for (std::size_t at = text.find("scenario loaded:"); at != std::string::npos; at = text.find("scenario loaded:", at + 1)) ++loads;
        EXPECT_EQ(loads, 1u) << log;
    }
    server_.reset();
}

// Six pages flooding `focus` cannot refuse another page's actions or a download.
TEST_F(Hostile, APageThatFloodsCannotRefuseAnothers) {
    start();
    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    std::vector<std::thread> flooders;
    for (int p = 0; p < 6; ++p)
        flooders.emplace_back([&] {
            Client c(server());
            // Its replies read and thrown away beside the stream (two threads must not use
            // the stream at once); dropped for not reading them fast enough: a flooder's lot.
            std::thread drain([&] {
                while (!stop && c.discard_raw()) {
                }
            });
            try {
                while (!stop) {
                    c.send({{"action", "focus"}, {"vessel", "Kestrel"}});
                    ++sent;
                }
            } catch (const std::exception&) {
            }
            beast::error_code ec;
            c.socket().shutdown(tcp::socket::shutdown_both, ec);
            drain.join();
        });
    for (const auto until = Clock::now() + 10s; sent < 3000 && Clock::now() < until;) std::this_thread::sleep_for(10ms);
    int ok = 0;
    for (int i = 0; i < 40; ++i) ok += watcher().page.act({{"action", "focus"}, {"vessel", "Kestrel"}})["ok"] == true;
    EXPECT_EQ(ok, 40);
    EXPECT_EQ(get(server(), "/download/contacts.csv").result(), http::status::ok);
    watcher().expect_served("during the flood");
    stop = true;
    for (auto& t : flooders) t.join();
    EXPECT_GT(sent.load(), 3000);
}

// A thousand connections that send a byte of a request and wait cannot lock the page
// out: the oldest give way, and each is closed within seconds anyway.
TEST_F(Hostile, AThousandHalfRequestsLeaveThePageLoading) {
    start();
    std::vector<std::unique_ptr<Raw>> slow;
    int connected = 0;
    for (int i = 0; i < 1000; ++i) {
        try {
            slow.push_back(std::make_unique<Raw>(server().port()));
            slow.back()->send("G");
            ++connected;
        } catch (const std::exception&) {
        }
    }
    EXPECT_EQ(connected, 1000);
    const auto asked = Clock::now();
    EXPECT_EQ(get(server(), "/").result(), http::status::ok);
    EXPECT_EQ(get(server(), "/app.js").result(), http::status::ok);
    Client page(server());
    EXPECT_EQ(page.next()["type"], "hello");
    EXPECT_LT(Clock::now() - asked, 1s);
    watcher().expect_served("with a thousand half requests");
    // The last of them, never pushed out, is closed for its silence.
    EXPECT_TRUE(slow.back()->closed_within(10s));
}

// On every address, a Host header must name this machine: DNS rebinding gets nothing.
TEST_F(Hostile, EveryAddressChecksTheHostHeader) {
    // 0.0.0.0: every interface, the user's own choice; other names still refused.
    start({"--allow-host", "orvenet.example"}, {}, "0.0.0.0:0");
    const std::string port = std::to_string(server().port());
    char hostname[256] = {};
    gethostname(hostname, sizeof hostname - 1);
    const struct {
        std::string host;
        int status;
    } cases[] = {
        {"attacker.example:" + port, 403},
        {"ATTACKER.example:" + port, 403},
        {"127.0.0.1.attacker.example:" + port, 403},
        {"127.0.0.1:" + std::to_string(server().port() ^ 1), 403},  // another port
        {"", 403},
        {"127.0.0.1:" + port, 200},
        {"localhost:" + port, 200},
        {"LocalHost:" + port, 200},
        {"[::1]:" + port, 200},
        {std::string(hostname) + ":" + port, 200},
        {"orvenet.example:" + port, 200},  // --allow-host
    };
    for (const auto& k : cases) {
        Raw raw(server().port());
        raw.send(request("GET", "/", k.host));
        EXPECT_EQ(status_of(raw.read_all()), k.status) << k.host;
    }
    // A rebinding page's WebSocket (its own Host and Origin) is refused; its pause not obeyed.
    Raw ws(server().port());
    ws.send("GET /ws HTTP/1.1\r\nHost: attacker.example:" + port +
            "\r\nOrigin: http://attacker.example:" + port +
            "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
            "Sec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_EQ(status_of(ws.read_all()), 403);
    watcher().expect_served("after the rebinding attempts");
}

// A run never costs another its files: a second instance refuses, whatever the mode,
// and the first one's readouts.csv stays the same file, growing.
TEST_F(Hostile, ASecondRunOnTheSameFolderChangesNothing) {
    start();
    watcher().page.frame_where([](const json& f) { return f["steps"].get<long long>() >= 3; });
    struct stat before{};
    ASSERT_EQ(stat((out_ / "readouts.csv").c_str(), &before), 0);
    const std::string pid = std::to_string(server().pid());
    const std::string in_use = "error: the out folder " + out_.string() + " is in use by another run (pid " + pid;
    const struct {
        std::string name, args;
        int code;
        std::string says;
    } cases[] = {
        {"serve on the same port", "--serve 127.0.0.1:" + std::to_string(server().port()), 7, "Address already in use"},
        {"serve elsewhere", "--serve 127.0.0.1:0", 8, in_use},
        {"batch", "--until 10", 8, in_use},
        {"a session", "--session default", 8, in_use},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const auto r = runner_test::shell(runner_test::kRunner + " " + k.args + " --quiet --out " + out_.string());
        EXPECT_EQ(r.code, k.code) << r.output;
        EXPECT_NE(r.output.find(k.says), std::string::npos) << r.output;
        struct stat now{};
        ASSERT_EQ(stat((out_ / "readouts.csv").c_str(), &now), 0);
        EXPECT_EQ(now.st_ino, before.st_ino);
        EXPECT_GE(now.st_size, before.st_size);
    }
    watcher().expect_served("after the refused runs");
    watcher_.reset();
    EXPECT_EQ(server().stop(), 0);
    std::ifstream in(out_ / "readouts.csv");
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 50);
    server_.reset();
    // Once the first run has ended, the folder is free again.
    EXPECT_EQ(runner_test::shell(runner_test::kRunner + " --until 2 --quiet --out " + out_.string()).code, 0);
}

// A download that takes longer than the write timeout as a whole, read steadily, arrives
// whole, in whole rows.
TEST_F(Hostile, ALongDownloadReadSteadilyArrivesWhole) {
    start();
    EXPECT_EQ(watcher().page.act({{"action", "warp"}, {"factor", 100000}})["ok"], true);
    // Rows enough (about 25 MB) that the server's writing outlasts the write timeout at the
    // pace read below, beyond what the system's buffers take at once.
    watcher().page.frame_where([](const json& f) { return f["steps"].get<long long>() >= 250000; }, 600);
    EXPECT_EQ(watcher().page.act({{"action", "pause"}, {"paused", true}})["ok"], true);
    Raw raw(server().port());
    raw.socket().set_option(net::socket_base::receive_buffer_size(16 * 1024));
    raw.send(request("GET", "/download/readouts.csv", server().host()));
    std::string got;
    char buf[16 * 1024];
    const auto begun = Clock::now();
    beast::error_code ec;
    for (;;) {
        const std::size_t n = raw.socket().read_some(net::buffer(buf), ec);
        if (ec) break;
        got.append(buf, n);
        std::this_thread::sleep_for(20ms);  // about 800 KB/s
    }
    const std::string body = got.substr(got.find("\r\n\r\n") + 4);
    const std::size_t length = std::stoul(got.substr(got.find("Content-Length: ") + 16));
    EXPECT_GT(Clock::now() - begun, 20s) << "a test of nothing: it was quicker than the write timeout";
    EXPECT_EQ(body.size(), length);
    EXPECT_EQ(body.back(), '\n');
    // The watching page, which read nothing meanwhile, was dropped: a new one goes on.
    watcher_.emplace(server());
    EXPECT_EQ(watcher().page.act({{"action", "pause"}, {"paused", false}})["ok"], true);
}

// A load whose new folder cannot take the run's files is refused with the reason, and
// the run goes on as if it had not been asked: a file where the folder belongs, a folder
// where its manifest belongs, a full disk.
TEST_F(Hostile, ALoadWhoseFolderCannotBeUsedLeavesTheRunGoing) {
    const struct {
        const char* name;
        std::function<void(const fs::path& out)> obstacle;
        const char* reason;
    } cases[] = {
        {"a file named run-2", [](const fs::path& out) { std::ofstream(out / "run-2") << "mine\n"; }, "run-2"},
        {"a folder named run-2/manifest.txt", [](const fs::path& out) { fs::create_directories(out / "run-2" / "manifest.txt"); },
         "manifest.txt is there and is not a file"},
    };
    start();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        k.obstacle(out_);
        const json before = watcher().page.frame();
        const json reply = watcher().page.act({{"action", "load"}, {"scenario", "gto"}});
        EXPECT_EQ(reply["ok"], false);
        EXPECT_NE(reply["error"].get<std::string>().find(k.reason), std::string::npos) << reply.dump();
        EXPECT_EQ(watcher().page.frame()["run"], before["run"]);
        watcher().expect_served(k.name);
        fs::remove_all(out_ / "run-2");
    }
    // The folder freed, the load goes ahead.
    const json before = watcher().page.frame();
    EXPECT_EQ(watcher().page.act({{"action", "load"}, {"scenario", "gto"}})["ok"], true);
    EXPECT_EQ(watcher().page.frame_where([&](const json& f) { return f["run"] != before["run"]; })["scenario"], "gto.scn");
}

TEST_F(Hostile, ALoadOnAFullDiskLeavesTheRunGoing) {
    if (!start_on_a_small_disk()) GTEST_SKIP() << "no mount namespace here (unshare -m and a tmpfs need root)";
    const fs::path filler = fill_the_disk();
    const json before = watcher().page.frame();
    const json reply = watcher().page.act({{"action", "load"}, {"scenario", "gto"}});
    fs::remove(filler);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply["error"].get<std::string>().find("No space left on device"), std::string::npos) << reply.dump();
    EXPECT_EQ(watcher().page.frame()["run"], before["run"]);
    watcher().expect_served("after the refused load");
}

// A disk that fills up while a page watches: the page (and the log) says so at once, the
// rows wait in memory, and when room returns they are written and readouts.csv is whole.
TEST_F(Hostile, AFullDiskIsToldAtOnceAndNothingIsLostWhenRoomReturns) {
    if (!start_on_a_small_disk()) GTEST_SKIP() << "no mount namespace here (unshare -m and a tmpfs need root)";
    const fs::path filler = fill_the_disk();
    EXPECT_EQ(watcher().page.act({{"action", "warp"}, {"factor", 1000}})["ok"], true);
    const json full = watcher().page.frame_where([](const json& f) {
        return f["readouts_note"].get<std::string>().find("no room on the disk") != std::string::npos;
    });
    EXPECT_NE(full["readouts_note"].get<std::string>().find("written when room returns"), std::string::npos);
    fs::remove(filler);
    watcher().page.frame_where([](const json& f) { return f["readouts_note"].get<std::string>().empty(); });
    EXPECT_EQ(watcher().page.act({{"action", "pause"}, {"paused", true}})["ok"], true);
    const long long steps = watcher().page.next_frame()["steps"];
    // Every row up to the pause, whole: none was lost while the disk was full.
    const std::string csv = get(server(), "/download/readouts.csv").body();
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(csv.back(), '\n');
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), steps + 1) << "a row a step and the header";
    watcher_.reset();
    EXPECT_EQ(server().stop(), 0) << server().output();
    EXPECT_NE(server().output().find("warning: no room on the disk"), std::string::npos) << server().output();
    EXPECT_NE(server().output().find("contract violations 0"), std::string::npos) << server().output();
    server_.reset();  // stopped here
}

// A page that stops reading for a while, then reads, is at most one state behind: the
// server sends a state only once the page acknowledged the one before.
TEST_F(Hostile, APageThatFallsBehindGetsTheLatestState) {
    start();
    Client page(server());
    auto next_state = [&] {
        for (;;)
            if (json m = page.next(); m["type"] == "state") return m;
    };
    const double before = next_state()["frame"]["time"];
    std::this_thread::sleep_for(8s);
    next_state();  // the one sent before the page stopped reading
    const double after = next_state()["frame"]["time"];
    EXPECT_GE(after - before, 7.0) << "the page was handed old states";
    // Without acknowledgements it gets no more states, and the run does not wait for it.
    page.acknowledge(false);
    next_state();
    watcher().expect_served("beside a page that acknowledges nothing");
}

// A load ends the run at once: its year's prediction cut short (predicted.csv says so),
// its outputs written beside the new run while the clock goes on.
TEST_F(Hostile, ALoadCutsAYearsPredictionShort) {
    start({"--predict", "8760"});
    const json before = watcher().page.frame();
    EXPECT_EQ(watcher().page.act({{"action", "load"}, {"scenario", "gto"}})["ok"], true);
    watcher().page.frame_where([&](const json& f) { return f["run"] != before["run"]; });
    watcher().expect_served("after the load");
    std::string manifest;
    for (int i = 0; i < 6000; ++i) {  // the old run's outputs, written meanwhile
        std::ifstream in(out_ / "manifest.txt");
        manifest.assign(std::istreambuf_iterator<char>(in), {});
        if (manifest.find("ended:") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_NE(manifest.find("status: complete"), std::string::npos) << manifest;
    std::ifstream in(out_ / "predicted.csv");
    const std::string predicted((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(predicted.find("# Cut short: the run ended before the prediction did"), std::string::npos)
        << predicted.substr(0, 400);
}

// A page loads bundled scenarios only, never a file or folder of the server's working
// folder that has a bundled scenario's name.
TEST_F(Hostile, ALoadNeverReadsTheWorkingFolder) {
    const fs::path cwd = scratch_.dir / "cwd";
    fs::create_directories(cwd / "gto");
    fs::copy_file(fs::path(ORV_DATA_DIR) / "Scenarios" / "gto.scn", cwd / "probe");
    start({}, cwd);
    const struct {
        const char* name;
        const char* file;
    } cases[] = {{"probe", "probe.scn"}, {"gto", "gto.scn"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const json before = watcher().page.frame();
        EXPECT_EQ(watcher().page.act({{"action", "load"}, {"scenario", k.name}})["ok"], true);
        const json f = watcher().page.frame_where([&](const json& g) { return g["run"] != before["run"]; });
        EXPECT_EQ(f["scenario"], k.file);
    }
}

// Smaller things: HEAD sends no body (so the next response on the connection is read
// right), numbers past 64 bits are refused, and a page that stops reading is not sent a
// backlog of stale states.
TEST_F(Hostile, HeadNumbersAndAStalledPage) {
    start();
    const std::string picture = "/window/" + window_id(frame_, "MAP") + ".png";
    for (const std::string& target : std::vector<std::string>{"/nope", "/download/contacts.csv", "/download/readouts.csv", picture, "/"}) {
        SCOPED_TRACE(target);
        Raw raw(server().port());
        raw.send(request("HEAD", target, server().host(), false) + request("GET", "/style.css", server().host()));
        const std::string text = raw.read_all();
        const std::size_t end = text.find("\r\n\r\n");
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(text.substr(end + 4, 12), "HTTP/1.1 200") << "the HEAD response carried a body";
    }
    Client page(server());
    for (const char* text : {R"({"action":"click","window":"1","x":18446744073709551615,"y":1,"id":1})",
                             R"({"action":"pause","paused":true,"id":-9223372036854775808})"}) {
        page.send_text(text);
        json r;
        do r = page.next();
        while (r["type"] != "reply");
        EXPECT_EQ(r["ok"], false) << text;
    }
    EXPECT_EQ(watcher().page.frame()["paused"], false);
    // A page that stops reading for 8 s at 100x.
    Client stalled(server(), "", 8 * 1024);
    stalled.next();
    stalled.frame();
    std::this_thread::sleep_for(8s);
    const std::uint64_t now = Client(server()).frame()["seq"];
    int stale = 0;
    std::size_t read = stalled.bytes_read(), backlog = 0, largest = 0;
    while (stalled.next_frame()["seq"].get<std::uint64_t>() < now) {
        ++stale;
        largest = std::max(largest, stalled.bytes_read() - read);
        backlog += stalled.bytes_read() - read;
        read = stalled.bytes_read();
    }
    // What the page's receive buffer holds, and a state or two from the server.
    int buffer = 0;
    socklen_t length = sizeof buffer;
    getsockopt(stalled.socket().native_handle(), SOL_SOCKET, SO_RCVBUF, &buffer, &length);
    EXPECT_LE(backlog, std::size_t(buffer) + 2 * largest)
        << stale << " stale states; of the last 8 s at 30 a second there were 240";
    watcher().expect_served("after the stalled page");
}

}  // namespace
}  // namespace livetest
