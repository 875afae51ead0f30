// Contacts as the runner reports them: derived from the readouts, and for one station
// on the equator as long as the horizon geometry says.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "apps/orvenet-sim/recorder.h"
#include "analysis/visibility.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

using analysis::Contact;
using analysis::ReadoutRow;

namespace {

ReadoutRow row(double t, const std::string& station, const std::string& relay) {
    ReadoutRow r;
    r.time = t;
    r.station = station;
    r.relay = relay;
    return r;
}

}  // namespace

// Times keep the millisecond at any magnitude, never in exponent form, and a duration is
// the difference of the two times as written.
TEST(Contacts, TimesKeepTheirPrecisionAtAnyMagnitude) {
    const struct {
        double seconds;
        const char* text;
    } times[] = {{0, "0"}, {299, "299"}, {0.5, "0.5"}, {100000.5, "100000.5"}, {1000953, "1000953"},
                 {31536000.25, "31536000.25"}, {3.6e11, "360000000000"}, {1e-9, "0"}, {-1e-9, "0"}, {NAN, "-"}};
    for (const auto& k : times) EXPECT_EQ(analysis::seconds_text(k.seconds), k.text) << k.seconds;
    const std::vector<Contact> contacts = {{"TDRS-3", "relay", 999944, 1000953, false, "Kestrel", 1009, {}},
                                           {"TDRS-8", "relay", 31536000, 31536033, true, "Kestrel", 0, {}, 2376000, -0.254},
                                           {"Antigua", "station", 100000.5, 100001, false, "Probe 1", 0.5, {}},
                                           {"A, \"quoted\"", "station", 0.1 + 0.2, 0.6, false, "B,C", 0.3, {}}};
    EXPECT_EQ(analysis::contacts_csv_text(contacts, 61385.0),
              "focus,vessel,kind,acquisition_s,acquisition_utc,loss_s,loss_utc,duration_s,signal_s,open_at_end,volume_bits,"
              "least_margin_db\n"
              "Kestrel,TDRS-3,relay,999944,2026-12-22 13:45:44.000,1000953,2026-12-22 14:02:33.000,1009,1009,no,,\n"
              "Kestrel,TDRS-8,relay,31536000,2027-12-11 00:00:00.000,31536033,2027-12-11 00:00:33.000,33,0,yes,2376000,-0.25\n"
              "Probe 1,Antigua,station,100000.5,2026-12-12 03:46:40.500,100001,2026-12-12 03:46:41.000,0.5,0.5,no,,\n"
              "\"B,C\",\"A, \"\"quoted\"\"\",station,0.3,2026-12-11 00:00:00.300,0.6,2026-12-11 00:00:00.600,0.3,0.3,no,,\n");
}

TEST(Contacts, DerivedFromTheReadouts) {
    const std::vector<ReadoutRow> rows = {
        row(1, "", ""),          row(2, "N/A", "N/A"),    row(3, "Bermuda", "TDRS-3"), row(4, "Bermuda", "TDRS-3"),
        row(5, "Antigua", "TDRS-3"), row(6, "N/A", "TDRS-6"), row(7, "Bermuda", "TDRS-6"),
    };
    const std::vector<Contact> c = analysis::derive_contacts(rows);
    ASSERT_EQ(c.size(), 5u);
    struct Want {
        const char* vessel;
        double aos, los;
        bool open;
    } want[] = {{"Bermuda", 3, 5, false}, {"TDRS-3", 3, 6, false}, {"Antigua", 5, 6, false},
                {"TDRS-6", 6, 7, true},   {"Bermuda", 7, 7, true}};
    for (std::size_t i = 0; i < c.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(c[i].vessel, want[i].vessel);
        EXPECT_EQ(c[i].acquisition, want[i].aos);
        EXPECT_EQ(c[i].loss, want[i].los);
        EXPECT_EQ(c[i].open_at_end, want[i].open);
    }
    EXPECT_EQ(analysis::csv_field("plain"), "plain");
    EXPECT_EQ(analysis::csv_field("a,\"b\""), "\"a,\"\"b\"\"\"");
}

// A contact belongs to one focus vessel: the same station serving on after a focus change
// is a new contact. ended_since() gives those that ended after the ones a view has, the last of them at most.
TEST(Contacts, AFocusChangeEndsEveryContactAndTheLatestAreAtHand) {
    auto focused = [](double t, const char* focus, const std::string& station, const std::string& relay) {
        ReadoutRow r = row(t, station, relay);
        r.focus = focus;
        return r;
    };
    analysis::ContactTracker tracker;
    for (const ReadoutRow& r : {focused(0, "Kestrel", "Bermuda", "TDRS-3"), focused(1, "Kestrel", "Bermuda", "TDRS-3"),
                                focused(2, "Probe", "Bermuda", "TDRS-3"), focused(3, "Probe", "N/A", "TDRS-3"),
                                focused(4, "Probe", "Antigua", "TDRS-3")})
        tracker.add(r);
    const std::vector<Contact> all = tracker.contacts();
    ASSERT_EQ(all.size(), 5u);
    const struct {
        const char* focus;
        const char* vessel;
        double aos, los;
    } want[] = {{"Kestrel", "Bermuda", 0, 2}, {"Kestrel", "TDRS-3", 0, 2}, {"Probe", "Bermuda", 2, 3},
                {"Probe", "TDRS-3", 2, 4}, {"Probe", "Antigua", 4, 4}};
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(all[i].focus, want[i].focus);
        EXPECT_EQ(all[i].vessel, want[i].vessel);
        EXPECT_EQ(all[i].acquisition, want[i].aos);
        EXPECT_EQ(all[i].loss, want[i].los);
    }
    EXPECT_EQ(tracker.count(), 5u);
    EXPECT_EQ(tracker.ended(), 3u);
    std::size_t from = 0;
    std::vector<Contact> ended = tracker.ended_since(from, 2);
    ASSERT_EQ(ended.size(), 2u) << "the last two that ended";
    EXPECT_EQ(ended[0].focus, "Kestrel");
    EXPECT_EQ(ended[1].vessel, "Bermuda");
    EXPECT_EQ(ended[1].focus, "Probe");
    EXPECT_EQ(from, 3u);
    EXPECT_TRUE(tracker.ended_since(from, 2).empty()) << "nothing new";
    from = 1;
    EXPECT_EQ(tracker.ended_since(from, 5).size(), 2u);
    EXPECT_EQ(tracker.open().size(), 2u);
}

// A contact through a dead link (0.00 %, the Moon in the way) is a contact without signal:
// its seconds with signal are those after rows showing a strength above zero.
TEST(Contacts, SecondsWithSignalLeaveOutADeadLink) {
    auto rowWith = [](double t, const char* station, const char* strength) {
        ReadoutRow r = row(t, station, "N/A");
        r.focus = "Probe";
        r.station_strength = strength;
        r.read_numbers();
        return r;
    };
    analysis::ContactTracker tracker;
    for (const ReadoutRow& r : {rowWith(0, "DSS-43 Canberra", "12.00%"), rowWith(10, "DSS-43 Canberra", "0.00%"),
                                rowWith(20, "DSS-43 Canberra", "0.00%"), rowWith(30, "DSS-43 Canberra", "11.00%"),
                                rowWith(40, "DSS-63 Madrid", "0.00%"), rowWith(50, "N/A", "N/A")})
        tracker.add(r);
    const std::vector<Contact> c = tracker.contacts();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].loss - c[0].acquisition, 40);
    EXPECT_EQ(c[0].signal, 20) << "0 to 10 and 30 to 40";
    EXPECT_EQ(c[1].vessel, "DSS-63 Madrid");
    EXPECT_EQ(c[1].signal, 0) << "dead all along";
    // The dead stretches, for the timelines: what the seconds with signal leave out.
    using Stretches = std::vector<std::pair<double, double>>;
    EXPECT_EQ(c[0].dead, (Stretches{{10, 30}}));
    EXPECT_EQ(c[1].dead, (Stretches{{40, 50}}));
    // A stretch still dead at the last row ends there, in an open contact too.
    tracker.add(rowWith(60, "DSS-63 Madrid", "0.00%"));
    tracker.add(rowWith(70, "DSS-63 Madrid", "0.00%"));
    EXPECT_EQ(tracker.contacts().back().dead, (Stretches{{60, 70}}));
}

// The readouts come from the controller's controls by id; where a dialog repeats an id
// (the plug-in's never does), the first control of that id is the one read.
TEST(Contacts, ReadoutsComeFromTheFirstControlOfEachId) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orv-first-id-" + std::to_string(::getpid()));
    fs::create_directories(root);
    {
        sim::Simulator s(root);
        const DWORD text = WS_CHILD | WS_VISIBLE, radio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
        const ControlTemplate repeated[] = {
            {1008, ControlKind::StaticText, "Bermuda", 0, 0, 40, 10, text, 0},
            {1008, ControlKind::StaticText, "Antigua", 0, 10, 40, 10, text, 0},
            {1001, ControlKind::StaticText, "87.25%", 0, 20, 40, 10, text, 0},
            {1016, ControlKind::RadioButton, "High Gain", 0, 30, 40, 10, radio, 0},
            {1016, ControlKind::StaticText, "not the antenna", 0, 40, 40, 10, text, 0},
            {1010, ControlKind::StaticText, "0.120 s", 0, 50, 40, 10, text, 0},
            {1010, ControlKind::StaticText, "9.999 s", 0, 60, 40, 10, text, 0},
        };
        const DialogTemplate tpl = {101, WS_POPUP | WS_CAPTION, 0, "Orvenet Controller", "MS Sans Serif", 8,
                                    0,   0,                     200, 100, repeated, 7};
        const HWND dialog = s.windows().open_dialog(nullptr, 101, tpl, nullptr, nullptr);
        ASSERT_NE(dialog, nullptr);
        CheckRadioButton(dialog, 1016, 1016, 1016);
        ReadoutRow r;
        r.relay = "left over";
        runner::read_readouts(s, r);
        EXPECT_EQ(r.station, "Bermuda");
        EXPECT_EQ(r.station_strength, "87.25%");
        EXPECT_EQ(r.station_lag, "");
        EXPECT_EQ(r.relay, "");
        EXPECT_EQ(r.relay_lag, "0.120 s");
        EXPECT_EQ(r.antenna, "High Gain");
    }
    fs::remove_all(root);
}

TEST(Contacts, EquatorialPassMatchesTheHorizonGeometry) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orv-contacts-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto write = [&](const std::string& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    write("config/Orvenet/Zeravivadad.cfg", "N = 1\nFOCUS = TRUE\nBase 1 = Equator\nLong 1 = 0\nLat 1 = 0\nHdg 1 = 0\n");
    write("config/Orvenet/TDRS.cfg", "N = 0\n");
    write("config/Orvenet/DSN.cfg", "N = 0\n");
    write("Config/Vessels/Groundpost.cfg", "Module = Groundpost\n");
    write("Config/Vessels/Relvana.cfg", "Module = Relvana\n");
    sim::reset_contract_violations();
    std::vector<ReadoutRow> rows;
    {
        sim::Simulator s(root);
        ASSERT_NE(s.load_plugin("Kavrin"), nullptr);
        const OBJHANDLE earth = s.body(sim::BodyId::Earth);
        MATRIX3 R;
        oapiGetRotationMatrix(earth, &R);
        // A circular, prograde, equatorial orbit starting 90 degrees west of the station.
        const double r = 6371010.0 + 1000e3, v = std::sqrt(sim::kEarthGM / r);
        const double lng = -M_PI / 2;
        VesselCreateStatus st{};
        st.version = 2;
        st.rbody = earth;
        st.rpos = sim::mul(R, VECTOR3{r * std::cos(lng), 0, r * std::sin(lng)});
        st.rvel = sim::mul(R, VECTOR3{-v * std::sin(lng), 0, v * std::cos(lng)});
        ASSERT_TRUE(s.set_focus(s.create_vessel("Equatorial", "Plain", st)));
        ASSERT_TRUE(s.run_command("Orvenet"));
        const HWND controller = s.windows().find_window("Orvenet Controller");
        ASSERT_TRUE(s.windows().press(controller, "Generate Network"));
        ASSERT_TRUE(s.windows().press(controller, "Enable Track"));
        analysis::NetworkWatch watch(s);
        const double period = 2 * M_PI * std::sqrt(r * r * r / sim::kEarthGM);
        for (int i = 0; i < int(period * 0.6); ++i) {
            s.step(1.0);
            rows.push_back(runner::read_readouts(s));
            watch.sample();
        }
        const double omega_orbit = 2 * M_PI / period, omega_earth = 7.2921158553e-5;
        const double expected = 2 * std::acos(6371010.0 / r) / (omega_orbit - omega_earth);
        const std::vector<Contact> c = analysis::derive_contacts(rows);
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(c[0].vessel, "Equator");
        EXPECT_FALSE(c[0].open_at_end);
        EXPECT_NEAR(c[0].loss - c[0].acquisition, expected, 2.0);
        // The analysis finds acquisition and loss between the steps: the vessel starts 90
        // degrees behind the station and closes on it at the difference of the rates.
        const std::vector<analysis::VisibilityWindow> w = watch.analysis().windows();
        ASSERT_EQ(w.size(), 1u);
        EXPECT_EQ(w[0].vessel, "Equator");
        const double rel = omega_orbit - omega_earth, half = std::acos(6371010.0 / r);
        EXPECT_NEAR(w[0].aos, (M_PI / 2 - half) / rel, 0.010);
        EXPECT_NEAR(w[0].los, (M_PI / 2 + half) / rel, 0.010);
        EXPECT_TRUE(w[0].aos_crossing && w[0].los_crossing);
        // The served contact lies inside the window, to the step.
        EXPECT_LE(w[0].aos, c[0].acquisition);
        EXPECT_GT(w[0].aos, c[0].acquisition - 1.0);
        EXPECT_LE(c[0].loss - 1.0, w[0].los);
        EXPECT_GT(c[0].loss, w[0].los);

        // A row read again into the same storage keeps nothing of the last reading: with
        // the controller closed it is the row a fresh reading gives.
        ReadoutRow reused;
        runner::read_readouts(s, reused);
        EXPECT_FALSE(reused.station.empty());
        EXPECT_FALSE(reused.station_lag.empty());
        oapiCloseDialog(controller);
        runner::read_readouts(s, reused);
        const ReadoutRow fresh = runner::read_readouts(s);
        const auto fields = [](const ReadoutRow& r) {
            return std::tie(r.time, r.mjd, r.focus, r.altitude, r.band, r.antenna, r.station, r.station_strength,
                            r.station_lag, r.relay, r.relay_strength, r.relay_lag);
        };
        EXPECT_TRUE(fields(reused) == fields(fresh));
        EXPECT_TRUE(fresh.station.empty() && fresh.station_lag.empty() && fresh.relay.empty());
    }
    EXPECT_EQ(sim::contract_violations(), 0u);
    fs::remove_all(root);
}

// The watch follows a network vessel by name: deleted, it has no state (its window ends
// there); made anew under the same name elsewhere, the new vessel's state is the one used.
TEST(Contacts, WatchFollowsAVesselMadeAnewUnderItsName) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("orv-watch-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "config/Orvenet");
    std::ofstream(root / "config/Orvenet/Zeravivadad.cfg") << "N = 0\n";
    std::ofstream(root / "config/Orvenet/TDRS.cfg") << "N = 1\nSat 1 = Beacon\n";
    std::ofstream(root / "config/Orvenet/DSN.cfg") << "N = 0\n";
    {
        sim::Simulator s(root);
        const OBJHANDLE earth = s.body(sim::BodyId::Earth);
        auto orbiting = [&](double x, double z) {
            VesselCreateStatus st{};
            st.version = 2;
            st.rbody = earth;
            st.rpos = {x, 0, z};
            st.rvel = {0, 0, 0};
            return st;
        };
        const double r = 4.2e7;
        ASSERT_TRUE(s.set_focus(s.create_vessel("Probe", "Plain", orbiting(r, 0))));
        OBJHANDLE beacon = s.create_vessel("Beacon", "Plain", orbiting(0, r));  // clear of Earth
        analysis::NetworkWatch watch(s);
        s.step(1.0);
        watch.sample();
        ASSERT_TRUE(s.request_deletion(beacon));
        s.step(1.0);
        watch.sample();
        // The same name on the other side, in sight again.
        beacon = s.create_vessel("Beacon", "Plain", orbiting(0, -r));
        ASSERT_NE(beacon, nullptr);
        s.step(1.0);
        watch.sample();
        const std::vector<analysis::VisibilityWindow> w = watch.analysis().windows();
        ASSERT_EQ(w.size(), 2u);
        EXPECT_EQ(w[0].vessel, "Beacon");
        EXPECT_EQ(w[0].aos, 1.0);
        EXPECT_EQ(w[0].los, 1.0);  // gone at the next sample
        EXPECT_FALSE(w[0].los_crossing);
        EXPECT_EQ(w[1].aos, 3.0);
        EXPECT_FALSE(w[1].aos_crossing);
        EXPECT_NEAR(w[1].min_range, r * std::sqrt(2.0), 1e3);
    }
    fs::remove_all(root);
}

// write_fixed's fast path (where it takes a value) and append_number write what to_chars
// writes, character for character: values of every magnitude, both signs, near rounding
// ties and at them, each number of decimals.
TEST(Formats, FixedNotationTheFastWayIsTheSame) {
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return double(state >> 11) / double(1ULL << 53);
    };
    std::vector<double> values = {0, -0.0, 0.5, 1.5, 2.5, -0.5, 0.125, 0.00005, 0.00015, -0.00005, 1e-7, -1e-7,
                                  999999.9995, 12345.67895, 1e9, 1e12, -3.14159265, 36471914.6, 2287500000.0,
                                  14000000000.0, 4503599627370495.5, 9007199254740991.0, 9007199254740992.0,
                                  -2251799813685248.5, 1e17};
    for (int i = 0; i < 200000; ++i) {
        const double magnitude = std::pow(10.0, next() * 21 - 5);
        const double v = (next() < 0.5 ? -1 : 1) * magnitude * next();
        values.push_back(v);
        values.push_back(std::round(v * 1e4) / 1e4 + 0.00005);  // near a tie at four decimals
    }
    for (const double v : values)
        for (int d = 0; d <= 6; ++d) {
            std::string fast, slow;
            char quick[analysis::kFixedFastMax];
            if (char* written = analysis::write_fixed(quick, v, d)) fast.assign(quick, written);
            else analysis::append_number(fast, v, std::chars_format::fixed, d);
            char buf[400];
            char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, d).ptr;
            slow.assign(buf, end);
            if (slow.find_first_not_of("-0.") == std::string::npos && slow[0] == '-') slow.erase(0, 1);
            ASSERT_EQ(fast, slow) << v << " at " << d << " decimals";
            std::string number;
            analysis::append_number(number, v, std::chars_format::fixed, d);
            ASSERT_EQ(number, slow) << v << " at " << d << " decimals";
        }
}
