// Predictions against what then happens: the windows predicted from a scenario's start
// are the windows its run then finds, where nothing but free flight moves the vessels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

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
};

Compared run_and_predict(const std::string& name, double seconds) {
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
        std::istringstream setup("command Orvenet\npress \"Orvenet Controller\" \"Generate Network\"\n"
                                 "press \"Orvenet Controller\" \"Enable Track\"\n");
        EXPECT_EQ(console.run(setup, ""), runner::CommandResult::Ok) << quiet.str();
        const analysis::Prediction p = analysis::predict(analysis::premise_of(s, recorder.analysis(), 1.0), seconds);
        EXPECT_FALSE(p.cancelled);
        EXPECT_EQ(p.to, s.sim_time() + seconds);
        out.predicted = p.windows;
        std::istringstream run("run " + std::to_string(int(seconds)) + "\n");
        EXPECT_EQ(console.run(run, ""), runner::CommandResult::Ok) << quiet.str();
        out.found = recorder.visibility();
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
    }
}

}  // namespace
