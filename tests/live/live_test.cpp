// The live server's protocol, spoken by a WebSocket client to orvenet-sim --serve, and the
// checks of a page's messages on their own.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>
#include <thread>

#include "../runner/run_process.h"
#include "apps/orvenet-sim/live/protocol.h"
#include "live_client.h"

namespace livetest {
namespace {

namespace fs = std::filesystem;

class Live : public ::testing::Test {
protected:
    void SetUp() override {
        out_ = fs::temp_directory_path() /
               ("orv-live-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                std::to_string(getpid()));
        fs::remove_all(out_);
        server_.emplace(out_);
    }
    void TearDown() override {
        // Ctrl-C ends the run cleanly: exit 0, the outputs written, no contract violation.
        EXPECT_EQ(server_->stop(), 0) << server_->output();
        EXPECT_NE(server_->output().find("contract violations 0"), std::string::npos) << server_->output();
        EXPECT_TRUE(fs::exists(out_ / "readouts.csv"));
        EXPECT_TRUE(fs::exists(out_ / "final.scn"));
        fs::remove_all(out_);
    }
    Server& server() { return *server_; }

    fs::path out_;
    std::optional<Server> server_;
};

TEST_F(Live, HelloThenStateWithTheScenarioItsCommandsAndFocus) {
    Client c(server());
    const json hello = c.next();
    EXPECT_EQ(hello["type"], "hello");
    EXPECT_NE(std::find(hello["scenarios"].begin(), hello["scenarios"].end(), "default"), hello["scenarios"].end());
    EXPECT_EQ(hello["step"], 1.0);
    const json f = c.frame();
    EXPECT_EQ(f["scenario"], "default.scn");
    EXPECT_EQ(f["focus"], "Kestrel");
    EXPECT_EQ(f["commands"], json::array({"Orvenet"}));
    EXPECT_TRUE(f["windows"].empty());
    EXPECT_EQ(f["warp"], 1.0);
    EXPECT_FALSE(f["utc"].get<std::string>().empty());
    // Real time at 1x: the clock moves.
    const double t0 = f["time"];
    c.frame_where([&](const json& g) { return g["time"].get<double>() >= t0 + 1; }, 5);
}

// The user's path: the command opens the controller, clicks on its picture press its
// buttons, time warp makes the network serve.
// The page draws the Earth with the plug-in's own sphere, as the server gives it.
TEST_F(Live, ThePageGetsTheHostsNumbersFromTheServer) {
    const auto res = get(server(), "/host.js");
    EXPECT_EQ(res.result(), http::status::ok);
    EXPECT_EQ(res[http::field::content_type], "text/javascript; charset=utf-8");
    EXPECT_NE(res.body().find("export const EARTH_RADIUS = 6371010;"), std::string::npos) << res.body();
}

TEST_F(Live, ACommandAndClicksOnTheDialogsPictureDriveTheNetwork) {
    Client c(server());
    EXPECT_EQ(c.act({{"action", "command"}, {"label", "Orvenet"}})["ok"], true);
    json f = c.frame_where([](const json& g) { return !window_id(g, "Orvenet Controller").empty(); });
    const std::string controller = window_id(f, "Orvenet Controller");
    for (const char* button : {"Generate Network", "Enable Track", "MAP"}) {
        const auto [x, y] = control_centre(f, "Orvenet Controller", button);
        EXPECT_EQ(c.act({{"action", "click"}, {"window", controller}, {"x", x}, {"y", y}})["ok"], true) << button;
    }
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 1000}})["ok"], true);
    f = c.frame_where([](const json& g) {
        const json& r = g["readouts"];
        return !r.is_null() && r["relay"] != "N/A" && !r["relay"].get<std::string>().empty() && g["warp"] == 1000.0;
    });
    EXPECT_FALSE(window_id(f, "MAP").empty());
    EXPECT_NE(f["readouts"]["relay_strength"].get<std::string>().find('%'), std::string::npos);
    // The pictures: PNG bytes of the size the frame gives.
    const auto png = get(server(), "/window/" + window_id(f, "MAP") + ".png");
    EXPECT_EQ(png.result(), http::status::ok);
    EXPECT_EQ(png.body().substr(1, 3), "PNG");
    // The close box closes the map.
    const json map = *std::find_if(f["windows"].begin(), f["windows"].end(), [](const json& w) { return w["caption"] == "MAP"; });
    const int cx = (map["close"][0].get<int>() + map["close"][2].get<int>()) / 2, cy = (map["close"][1].get<int>() + map["close"][3].get<int>()) / 2;
    EXPECT_EQ(c.act({{"action", "click"}, {"window", map["id"]}, {"x", cx}, {"y", cy}})["ok"], true);
    c.frame_where([](const json& g) { return window_id(g, "MAP").empty(); });
    // Focus, pause, a stale window.
    EXPECT_EQ(c.act({{"action", "focus"}, {"vessel", "Nowhere"}})["error"], "no vessel \"Nowhere\"");
    EXPECT_EQ(c.act({{"action", "pause"}, {"paused", true}})["ok"], true);
    f = c.frame_where([](const json& g) { return g["paused"] == true; });
    EXPECT_EQ(c.act({{"action", "click"}, {"window", map["id"]}, {"x", cx}, {"y", cy}})["error"], "no such window");
    // The downloads, made by the host between two steps.
    const auto contacts = get(server(), "/download/contacts.csv");
    EXPECT_EQ(contacts.body().rfind("focus,vessel,kind,acquisition_s,acquisition_utc,loss_s,loss_utc,duration_s,signal_s,open_at_end,volume_bits,least_margin_db\n", 0), 0u);
    EXPECT_NE(contacts.body().find(",relay,"), std::string::npos);
    EXPECT_EQ(get(server(), "/download/state.scn").body().rfind("BEGIN_DESC", 0), 0u);
    const std::string readouts = get(server(), "/download/readouts.csv").body();
    EXPECT_EQ(readouts.rfind("time_s,mjd,focus", 0), 0u);
    EXPECT_EQ(readouts.back(), '\n') << "whole rows only";
    EXPECT_GT(std::count(readouts.begin(), readouts.end(), '\n'), 3);
}

// A page loads a bundled scenario: the run so far ends with its outputs written, the new
// one runs with its set-up done and writes into a folder of its own.
TEST_F(Live, LoadingABundledScenarioEndsTheRunAndStartsAnotherBesideIt) {
    Client c(server());
    const json before = c.frame();
    EXPECT_EQ(c.act({{"action", "load"}, {"scenario", "gto"}})["ok"], true);
    const json f = c.frame_where([&](const json& g) { return g["run"] != before["run"]; });
    EXPECT_EQ(f["scenario"], "gto.scn");
    EXPECT_FALSE(window_id(f, "Orvenet Controller").empty()) << "the set-up of gto.session ran";
    EXPECT_TRUE(fs::exists(out_ / "contacts.csv")) << "the first run's outputs";
    EXPECT_TRUE(fs::exists(out_ / "run-2" / "readouts.csv"));
    EXPECT_TRUE(fs::exists(out_ / "manifest.txt"));
    EXPECT_EQ(get(server(), "/download/state.scn").body().find("Kestrel"), std::string::npos);
}

// The world view's network after a load of the same scenario: the new simulator's vessels
// have other handles but may have the old run's epoch, and must still be found.
TEST(LiveLoad, TheWorldViewShowsTheNetworkOfARunLoadedAgain) {
    runner_test::Scratch scratch("live-load-world");
    const fs::path out = scratch.dir / "live";
    Server server(out, {"default", "--serve", "127.0.0.1:0", "--out", out.string(), "--quiet"});
    Client c(server);
    auto network = [](const json& f) { return f["world"].is_object() && f["world"]["network"].is_array(); };
    const json before = c.frame_where(network);
    const std::size_t vessels = before["world"]["network"].size();
    ASSERT_GT(vessels, 20u);
    EXPECT_EQ(c.act({{"action", "load"}, {"scenario", "default"}})["ok"], true);
    const json after = c.frame_where([&](const json& f) { return f["run"] != before["run"] && network(f); });
    EXPECT_EQ(after["world"]["network"].size(), vessels);
    c.close();
    EXPECT_EQ(server.stop(), 0) << server.output();
}

// A scenario loaded from the page starts exactly as a run of its own: nothing of the run
// before (the plug-in's antenna mode, its windows) leaks into it, and its files are those
// of a batch run over the same steps, byte for byte.
TEST(LiveLoad, AScenarioLoadedAfterAnotherRunsAsABatchRunOfItsOwn) {
    runner_test::Scratch scratch("live-load-fresh");
    const fs::path out = scratch.dir / "live";
    Server server(out, {"highgain", "--serve", "127.0.0.1:0", "--out", out.string(), "--quiet"});
    Client c(server);
    c.frame_where([](const json& f) { return !f["readouts"].is_null() && f["readouts"]["antenna"] == "High Gain"; });
    EXPECT_EQ(c.act({{"action", "pause"}, {"paused", true}})["ok"], true);
    const json before = c.frame();
    EXPECT_EQ(c.act({{"action", "load"}, {"scenario", "default"}})["ok"], true);
    c.frame_where([&](const json& f) { return f["run"] != before["run"]; });
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 100}})["ok"], true);
    EXPECT_EQ(c.act({{"action", "pause"}, {"paused", false}})["ok"], true);
    c.frame_where([](const json& f) { return f["steps"].get<long long>() >= 400; });
    EXPECT_EQ(c.act({{"action", "pause"}, {"paused", true}})["ok"], true);
    const json last = c.frame_where([](const json& f) { return f["paused"] == true; });
    EXPECT_EQ(last["readouts"]["antenna"], "Omni");
    const long long steps = last["steps"];
    c.close();
    ASSERT_EQ(server.stop(), 0) << server.output();

    // The same steps in batch: the default set-up, then the steps the live run took.
    std::ifstream bundled(fs::path(ORV_DATA_DIR) / "Scenarios" / "default.session");
    std::ofstream session(scratch.dir / "same.session");
    for (std::string line; std::getline(bundled, line);)
        if (!line.starts_with("run ")) session << line << "\n";
    session << "run " << steps << "\n";
    session.close();
    const fs::path batch = scratch.dir / "batch";
    const auto r = runner_test::shell(kRunner + " default --session " + (scratch.dir / "same.session").string() +
                                      " --quiet --out " + batch.string());
    ASSERT_EQ(r.code, 0) << r.output;
    auto text = [](const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    for (const char* file : {"readouts.csv", "contacts.csv", "visibility.csv"}) {
        const std::string live = text(out / "run-2" / file), alone = text(batch / file);
        EXPECT_GT(live.size(), 100u) << file;
        EXPECT_TRUE(live == alone) << file << " differs from a batch run's";
    }
}

// The ground station windows of a run's visibility.csv: vessel, AOS and LOS (s), for those
// that opened and closed within [from, to]. (The page's passes are those the band lets
// serve: ground stations for a vessel below the deep-space floor.)
std::vector<std::tuple<std::string, double, double>> closed_station_windows(const fs::path& csv, double from, double to) {
    std::vector<std::tuple<std::string, double, double>> out;
    std::ifstream in(csv);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#' || line.starts_with("focus,")) continue;
        std::vector<std::string> f;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ',');) f.push_back(field);
        if (f.size() < 10 || f[2] != "ground station" || f[8] != "yes" || f[9] != "yes") continue;
        const double aos = std::stod(f[3]), los = std::stod(f[5]);
        if (aos > from && los <= to) out.emplace_back(f[1], aos, los);
    }
    return out;
}

// Every such window is among the prediction's passes, AOS and LOS within 10 ms.
void expect_predicted(const json& prediction, const std::vector<std::tuple<std::string, double, double>>& found) {
    for (const auto& [vessel, aos, los] : found) {
        bool matched = false;
        for (const json& p : prediction["passes"])
            matched = matched || (p[0] == vessel && std::abs(p[2].get<double>() - aos) <= 0.010 &&
                                  std::abs(p[3].get<double>() - los) <= 0.010);
        EXPECT_TRUE(matched) << vessel << " " << aos << " to " << los << " was not predicted";
    }
}

// The page's prediction is made again when the focus vessel changes and when a scenario
// is loaded, and then holds: the station windows the run goes on to find are those it
// predicted, to 10 ms.
TEST(LivePrediction, RemadeAfterAFocusChangeAndALoadItHoldsAgain) {
    runner_test::Scratch scratch("live-prediction");
    const fs::path out = scratch.dir / "live";
    Server server(out, {"default", "--serve", "127.0.0.1:0", "--out", out.string(), "--quiet"});
    Client c(server);
    auto holds_for = [&](const std::string& focus, std::uint64_t other) {
        return [&c, focus, other](const json& f) {
            return f["prediction"] != 0 && f["prediction"] != other && f["focus"] == focus && !c.prediction().is_null() &&
                   c.prediction()["number"] == f["prediction"] && c.prediction()["focus"] == focus;
        };
    };
    const json first = c.frame_where(holds_for("Kestrel", 0));
    EXPECT_FALSE(first["next"].is_null());
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 10000}})["ok"], true);
    EXPECT_EQ(c.act({{"action", "focus"}, {"vessel", "TDRS-3"}})["ok"], true);
    const json relay = c.frame_where(holds_for("TDRS-3", first["prediction"]));
    // A station standing still has no orbit: no period, no track, the whole horizon.
    EXPECT_EQ(c.act({{"action", "focus"}, {"vessel", "Kourou"}})["ok"], true);
    const json kourou = c.frame_where(holds_for("Kourou", relay["prediction"]));
    EXPECT_TRUE(c.prediction()["period"].is_null()) << c.prediction()["period"];
    EXPECT_EQ(c.prediction()["landed"], true);
    EXPECT_TRUE(c.prediction()["track"].empty());
    EXPECT_EQ(c.prediction()["until"].get<double>() - c.prediction()["from"].get<double>(), 86400);
    EXPECT_EQ(c.act({{"action", "focus"}, {"vessel", "Kestrel"}})["ok"], true);
    c.frame_where(holds_for("Kestrel", kourou["prediction"]));
    const json kestrel = c.prediction();
    const double from = kestrel["from"];
    const json before_load = c.frame_where([&](const json& f) { return f["time"].get<double>() > from + 12000; }, 60);

    EXPECT_EQ(c.act({{"action", "load"}, {"scenario", "gto"}})["ok"], true);
    c.frame_where([&](const json& f) { return f["run"] != before_load["run"] && holds_for("Ascender", 0)(f); }, 60);
    const json gto = c.prediction();
    // Below the deep-space floor the band lets ground stations alone serve: the passes
    // hold no deep-space station's window, though the analysis finds them.
    for (const json& p : gto["passes"]) EXPECT_EQ(p[1], "ground station") << p[0];
    // Made again as the run uses it up (half a day at a time), it holds all along.
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 100000}})["ok"], true);
    int without = 0;
    c.frame_where([&](const json& f) {
        without += f["prediction"] == 0;
        return f["time"].get<double>() > gto["from"].get<double>() + 150000;
    }, 90);
    EXPECT_EQ(without, 0) << "frames without a prediction while it was made again";
    c.close();
    ASSERT_EQ(server.stop(), 0) << server.output();

    const auto kestrel_found = closed_station_windows(out / "visibility.csv", from, kestrel["until"]);
    EXPECT_GE(kestrel_found.size(), 5u);
    expect_predicted(kestrel, kestrel_found);
    const auto gto_found = closed_station_windows(out / "run-2" / "visibility.csv", gto["from"], gto["until"]);
    EXPECT_GE(gto_found.size(), 3u);
    expect_predicted(gto, gto_found);
}

// Every bad message gets an error reply and changes nothing.
TEST_F(Live, BadMessagesAreRefusedAndChangeNothing) {
    Client c(server());
    const json before = c.frame();
    const std::string oversized = R"({"action":"command","label":")" + std::string(20000, 'x') + "\"}";
    const struct {
        std::string text, error;
    } cases[] = {
        {"not json", "not JSON"},
        {"[1,2]", "a message must be a JSON object"},
        {R"({"action":"explode"})", "unknown action"},
        {R"({"action":"warp","factor":7})", "factor must be 1, 10, 100, 1000, 10000 or 100000"},
        {R"({"action":"warp","factor":100,"extra":1})", "unknown field \"extra\" for warp"},
        {R"({"action":"pause","paused":"yes"})", "paused must be true or false"},
        {R"({"action":"click","window":"1","x":"a","y":2})", "x must be a whole number of pixels"},
        {R"({"action":"click","window":"../1","x":1,"y":2})", "window must be a window id"},
        {R"({"action":"load","scenario":"../../etc/passwd"})", "no bundled scenario \"../../etc/passwd\""},
        {R"({"action":"focus","vessel":""})", "vessel must be 1 to 255 bytes"},
        {R"({"action":"command","label":"No Such"})", "no custom command \"No Such\""},
        {oversized, "message too large (at most 16384 bytes)"},
    };
    for (const auto& k : cases) {
        c.send_text(k.text);
        json r;
        do r = c.next();
        while (r["type"] != "reply");
        EXPECT_EQ(r["ok"], false) << k.text.substr(0, 80);
        EXPECT_EQ(r["error"], k.error) << k.text.substr(0, 80);
    }
    const json after = c.frame();
    for (const char* key : {"warp", "paused", "focus", "windows", "scenario", "run"}) EXPECT_EQ(after[key], before[key]) << key;
    // A foreign page cannot open the WebSocket, nor name another host.
    EXPECT_THROW(Client(server(), "http://evil.example"), boost::system::system_error);
    EXPECT_EQ(get(server(), "/", "evil.example:" + std::to_string(server().port())).result(), http::status::forbidden);
    // Nothing a client sends can write a file; only GET and HEAD are answered.
    EXPECT_EQ(get(server(), "/download/state.scn", "", http::verb::put).result(), http::status::method_not_allowed);
    EXPECT_EQ(get(server(), "/../../etc/passwd").result(), http::status::not_found);
    EXPECT_EQ(get(server(), "/").result(), http::status::ok);
    // The globe library's folder gives its own files, nothing outside it.
    const auto library = get(server(), "/vendor/cesium/Cesium.js");
    EXPECT_EQ(library.result(), http::status::ok);
    EXPECT_EQ(library[http::field::content_type], "text/javascript; charset=utf-8");
    for (const char* outside : {"/vendor/cesium/../../package.json", "/vendor/cesium/..%2f..%2fpackage.json",
                                "/vendor/cesium//etc/passwd", "/vendor/cesium/.hidden", "/vendor/cesium/",
                                "/vendor/cesium/Assets/../../../../app.js", "/vendor/cesium/Widgets"})
        EXPECT_EQ(get(server(), outside).result(), http::status::not_found) << outside;
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 10}})["ok"], true) << "the connection still works";
}

// Clients that come and go in a crowd, and one that never reads, leave the simulation at
// its pace.
TEST_F(Live, ACrowdOfClientsAndOneThatNeverReadsLeaveTheSimulationAtItsPace) {
    Client c(server());
    EXPECT_EQ(c.act({{"action", "warp"}, {"factor", 100}})["ok"], true);
    Client stalled(server());  // never reads again
    std::vector<std::thread> crowd;
    std::atomic<int> connected{0};
    for (int i = 0; i < 50; ++i)
        crowd.emplace_back([&] {
            try {
                Client k(server());
                k.next();
                ++connected;
            } catch (const std::exception&) {
                // More than the server takes at once are refused: that is their lot.
            }
        });
    for (auto& t : crowd) t.join();
    EXPECT_GE(connected.load(), 40);
    // The simulation goes on: 300 s of simulation time, 3 s at 100x (the bound is only
    // there so that a stalled host fails the test instead of hanging it).
    const json f0 = c.frame();
    const json f1 = c.frame_where([&](const json& g) { return g["time"].get<double>() >= f0["time"].get<double>() + 300; }, 30);
    EXPECT_EQ(f1["warp"], 100.0);
    EXPECT_EQ(f1["violations"], 0);
}

// Where the page cannot be served, the run says why and exits 7 (2 for an address that
// is not one) before it touches the out folder.
TEST(Serve, AnAddressInUseOrMalformedIsRefusedInPlainWords) {
    net::io_context ioc;
    tcp::acceptor taken(ioc, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0));
    const std::string port = std::to_string(taken.local_endpoint().port());
    const fs::path out = fs::temp_directory_path() / ("orv-serve-refused-" + std::to_string(getpid()));
    const auto busy = runner_test::shell(kRunner + " --serve 127.0.0.1:" + port + " --quiet --out " + out.string());
    EXPECT_EQ(busy.code, 7) << busy.output;
    EXPECT_NE(busy.output.find("error: --serve: cannot listen on 127.0.0.1:" + port + ": Address already in use"), std::string::npos)
        << busy.output;
    EXPECT_FALSE(fs::exists(out)) << "the address comes first: nothing is written";
    for (const char* bad : {"nonsense:x", "127.0.0.1:70000", ":80"}) {
        const auto r = runner_test::shell(kRunner + " --serve " + bad + " --out " + out.string());
        EXPECT_EQ(r.code, 2) << bad;
        EXPECT_NE(r.output.find("--serve must be [ADDRESS:]PORT"), std::string::npos) << r.output;
    }
    fs::remove_all(out);
}

// A page's message as an action, or the reason it is refused.
TEST(Protocol, MessagesBecomeActionsOnlyWhenWhole) {
    const std::vector<std::string> scenarios = {"default", "gto"};
    const live::ParsedMessage click = live::parse_message(R"({"action":"click","window":"72057594037927937","x":10,"y":-3,"id":4})", scenarios);
    ASSERT_TRUE(click.action);
    EXPECT_EQ(click.action->kind, live::Action::Kind::Click);
    EXPECT_EQ(click.action->window, 72057594037927937u);
    EXPECT_EQ(click.action->y, -3);
    EXPECT_EQ(click.id, 4);
    const live::ParsedMessage load = live::parse_message(R"({"action":"load","scenario":"gto"})", scenarios);
    ASSERT_TRUE(load.action);
    EXPECT_EQ(load.action->text, "gto");
    EXPECT_FALSE(load.id);
    const live::ParsedMessage ack = live::parse_message(R"({"ack":12})", scenarios);
    EXPECT_FALSE(ack.action);
    EXPECT_EQ(ack.ack, 12u);
    const struct {
        const char* text;
        const char* error;
    } refused[] = {
        {R"({"action":"click","window":"1","x":1})", "click needs \"y\""},
        {R"({"action":"click","window":"1","x":1,"y":200000})", "y must be a whole number of pixels"},
        {R"({"action":"click","window":"18446744073709551616","x":1,"y":1})", "window must be a window id"},
        {R"({"action":"warp","factor":1e400})", "not JSON"},
        {R"({"action":"command","label":"a\u0001b"})", "label must not hold control characters"},
        {R"({"action":"load","scenario":"default.scn"})", "no bundled scenario \"default.scn\""},
        {R"({"id":1.5,"action":"pause","paused":true})", "id must be a whole number from -2^53 to 2^53"},
        // Numbers past the signed 64-bit range are refused, never wrapped into small ones.
        {R"({"action":"click","window":"1","x":18446744073709551615,"y":1})", "x must be a whole number of pixels"},
        {R"({"action":"click","window":"1","x":1,"y":9223372036854775808})", "y must be a whole number of pixels"},
        {R"({"id":9223372036854775807,"action":"pause","paused":true})", "id must be a whole number from -2^53 to 2^53"},
        {R"({"id":-9223372036854775808,"action":"pause","paused":true})", "id must be a whole number from -2^53 to 2^53"},
        {R"({"id":18446744073709551615,"action":"pause","paused":true})", "id must be a whole number from -2^53 to 2^53"},
        {R"({"action":1})", "action missing"},
        {R"({"ack":-1})", "ack must be a state's seq"},
        {R"({"ack":"3"})", "ack must be a state's seq"},
        {R"({"ack":3,"id":1})", "action missing"},
    };
    for (const auto& k : refused) {
        const live::ParsedMessage m = live::parse_message(k.text, scenarios);
        EXPECT_FALSE(m.action) << k.text;
        EXPECT_EQ(m.error, k.error) << k.text;
    }
}

TEST(Protocol, UtcOfAModifiedJulianDate) {
    EXPECT_EQ(live::utc_text(51544.0), "2000-01-01 00:00:00");
    EXPECT_EQ(live::utc_text(61385.5 + 1.0 / 86400), "2026-12-11 12:00:01");
    EXPECT_EQ(live::utc_text(NAN), "");
}

}  // namespace
}  // namespace livetest
