// Predictions against what then happens: the windows predicted from a scenario's start
// are the windows its run then finds, where nothing but free flight moves the vessels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <chrono>
#include <sstream>
#include <thread>

#include "../runner/run_process.h"
#include "analysis/prediction.h"
#include "apps/orvenet-sim/console.h"
#include "apps/orvenet-sim/recorder.h"
#include "sim/simulator.h"

namespace fs = std::filesystem;

namespace {

// The windows a bundled scenario's run finds over `seconds` after its set-up, and those
// predicted after the set-up for the same span.
struct Compared {
    std::vector<analysis::VisibilityWindow> found, predicted;
    analysis::Prediction prediction;
    std::vector<analysis::Contact> contacts;  // the network's choice, as the run's readouts show it
    double end = 0;
};

Compared run_and_predict(const std::string& name, double seconds, const std::string& more_setup = "") {
    Compared out;
    const fs::path dir = fs::temp_directory_path() / ("orv-predict-" + name + "-" + std::to_string(::getpid()));
    {
        sim::Simulator s(ORV_DATA_DIR);
        EXPECT_NE(s.load_plugin("Kavrin"), nullptr);
        s.load_scenario(fs::path(ORV_DATA_DIR) / "Scenarios" / (name + ".scn"));
        runner::Recorder recorder(s, dir, 0);
        std::ostringstream quiet;
        runner::Console console(s, 1.0, quiet, quiet);
        console.before_steps = [&] { recorder.mark(); };
        console.after_step = [&](double, double) { recorder.sample(); };
        std::istringstream setup(runner_test::kSetUp + more_setup);
        EXPECT_EQ(console.run(setup, ""), runner::CommandResult::Ok) << quiet.str();
        const analysis::Prediction p = analysis::predict(analysis::premise_of(s, recorder.analysis(), 1.0), seconds);
        EXPECT_FALSE(p.cancelled);
        EXPECT_EQ(p.to, s.sim_time() + seconds);
        out.predicted = p.windows;
        out.prediction = p;
        std::istringstream run("run " + std::to_string(int(seconds)) + "\n");
        EXPECT_EQ(console.run(run, ""), runner::CommandResult::Ok) << quiet.str();
        out.found = recorder.visibility();
        out.contacts = recorder.contacts();
        out.end = s.sim_time();
        EXPECT_TRUE(recorder.finish(quiet)) << quiet.str();
    }
    fs::remove_all(dir);
    return out;
}

TEST(Prediction, TheWindowsPredictedAtTheStartAreThoseTheRunFinds) {
    const struct {
        const char* scenario;
        double seconds;
    } cases[] = {{"default", 5570}, {"gto", 21600}, {"lunar", 7100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        Compared r = run_and_predict(c.scenario, c.seconds);
        ASSERT_FALSE(r.found.empty());
        // Windows that open together may come in either order: each vessel's in turn.
        for (auto* list : {&r.found, &r.predicted})
            std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
                return a.vessel != b.vessel ? a.vessel < b.vessel : a.aos < b.aos;
            });
        ASSERT_EQ(r.predicted.size(), r.found.size());
        for (std::size_t i = 0; i < r.found.size(); ++i) {
            const auto &f = r.found[i], &p = r.predicted[i];
            SCOPED_TRACE(f.vessel + " at " + std::to_string(f.aos));
            EXPECT_EQ(p.vessel, f.vessel);
            EXPECT_EQ(p.focus, f.focus);
            EXPECT_NEAR(p.aos, f.aos, 0.010);
            EXPECT_NEAR(p.los, f.los, 0.010);
            EXPECT_EQ(p.aos_crossing, f.aos_crossing);
            EXPECT_EQ(p.los_crossing, f.los_crossing);
            EXPECT_NEAR(p.min_range, f.min_range, 1.0);
            if (!std::isnan(f.max_elevation)) {
                EXPECT_NEAR(p.max_elevation, f.max_elevation, 1e-3);
            }
        }
        // The network's choice: every contact the run's readouts show began and ended at
        // the first step after the predicted change.
        const analysis::ServingCheck served = analysis::check_serving(r.prediction, r.contacts, r.end, 1.0);
        EXPECT_GE(served.closed, 2u);
        EXPECT_EQ(served.matched, served.closed);
        EXPECT_EQ(served.unexpected, 0u);
        // In lunar the Moon hides Earth: the controller's readouts drop to 0.00 % (its
        // rule judges the line to Earth's centre, so before a station's window closes)
        // exactly over the steps the prediction foretold.
        if (std::string(c.scenario) == "lunar") {
            std::set<std::pair<double, double>> shown;
            for (const analysis::Contact& k : r.contacts)
                for (const auto& d : k.dead) shown.insert(d);
            std::set<std::pair<double, double>> foretold;
            for (const auto& l : r.prediction.signal_lost) {
                EXPECT_FALSE(l.from_start);
                EXPECT_FALSE(l.open_at_end);
                foretold.insert({r.prediction.step_after(l.from), r.prediction.step_after(l.to)});
            }
            EXPECT_FALSE(foretold.empty());
            EXPECT_EQ(foretold, shown);
        }
    }
}

// A ground station in focus is never its own station: the prediction's choice skips it as
// the plug-in's searches do, so every contact it foretells comes.
TEST(Prediction, AStationInFocusIsNotItsOwnStation) {
    Compared r = run_and_predict("default", 20000, "focus Kourou\n");
    EXPECT_EQ(r.prediction.focus, "Kourou");
    for (const analysis::Contact& c : r.prediction.serving) EXPECT_NE(c.vessel, "Kourou") << c.kind << " " << c.acquisition;
    for (const analysis::VisibilityWindow& w : r.prediction.windows) EXPECT_NE(w.vessel, "Kourou");
    EXPECT_FALSE(r.prediction.serving.empty());  // another station, a relay
    const analysis::ServingCheck served = analysis::check_serving(r.prediction, r.contacts, r.end, 1.0);
    EXPECT_EQ(served.matched, served.closed);
    EXPECT_EQ(served.unexpected, 0u);
}

// What comes next, from a prediction's choice of stations as of a given time: A serves
// from 0 to 100 and hands over to B, which serves until 200; C serves from 300 on, to the
// prediction's end at 1000.
TEST(Prediction, NextEventsFollowTheChainOfStations) {
    analysis::Prediction p;
    p.from = 0;
    p.to = 1000;
    auto contact = [](const char* vessel, const char* kind, double from, double to, bool open = false) {
        analysis::Contact c;
        c.vessel = vessel;
        c.kind = kind;
        c.acquisition = from;
        c.loss = to;
        c.open_at_end = open;
        return c;
    };
    p.serving = {contact("A", "station", 0, 100), contact("R", "relay", 0, 1000, true), contact("B", "station", 100, 200),
                 contact("C", "station", 300, 1000, true)};
    const double none = NAN;
    const struct {
        double now;
        double contact, handover, gap_from, gap_to;
        const char* station;
    } cases[] = {
        {0, 100, 100, 200, 300, "B"},    // A serves; B follows without a gap, then a gap
        {150, 300, none, 200, 300, "C"}, // B serves, the gap comes after it
        {250, 300, none, 200, 300, "C"}, // in the gap
        {400, none, none, none, none, ""},  // C serves to the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now);
        const analysis::NextEvents e = analysis::next_events(p, c.now);
        auto same = [](double a, double b) { return std::isnan(a) ? std::isnan(b) : a == b; };
        EXPECT_TRUE(same(e.contact, c.contact)) << e.contact;
        EXPECT_EQ(e.contact_station, c.station);
        EXPECT_TRUE(same(e.handover, c.handover)) << e.handover;
        EXPECT_TRUE(same(e.gap_from, c.gap_from)) << e.gap_from;
        EXPECT_TRUE(same(e.gap_to, c.gap_to)) << e.gap_to;
    }
    EXPECT_EQ(analysis::next_events(p, 0).handover_from, "A");
    EXPECT_EQ(analysis::next_events(p, 0).handover_to, "B");
}

}  // namespace

namespace {

// A new request cancels the prediction under way: the latest one is the one asked for
// last, whatever the first would have taken.
TEST(Prediction, ANewRequestCancelsTheOneUnderWay) {
    analysis::PredictionPremise p;
    p.start_mjd = 61385;
    p.focus = "Probe";
    p.focus_mover.x = {7e6, 0, 0, 0, 0, 7546};
    analysis::Predictor predictor;
    p.tag = 1;
    predictor.request(p, runner::kMaxPredictHours * 3600);  // a year: far longer than the test
    p.tag = 2;
    predictor.request(p, 600);
    for (int i = 0; i < 2000 && predictor.busy(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_FALSE(predictor.busy());
    const auto latest = predictor.latest();
    ASSERT_TRUE(latest);
    EXPECT_EQ(latest->tag, 2u);
    EXPECT_EQ(latest->to, 600);
    EXPECT_FALSE(latest->cancelled);
}

}  // namespace
