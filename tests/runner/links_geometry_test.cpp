// links.csv's geometry against an independent computation from the host's own states: a
// capsule in low orbit with a ground station, a deep-space station and a relay of the
// network's lists, flown by the stand-in host at 0.1 s steps. Path loss from the range,
// Doppler from the range's central difference over the steps, the Sun's angle by the law
// of cosines over the three distances.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/link_config.h"
#include "analysis/links.h"
#include "analysis/visibility.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

using namespace analysis;
using sim::operator-;

namespace {

constexpr double kC = 299792458.0;

std::filesystem::path write_scenario() {
    const auto file = std::filesystem::temp_directory_path() / ("orv-links-geometry-" + std::to_string(::getpid()) + ".scn");
    std::ofstream(file) << "BEGIN_DESC\nEND_DESC\n\nBEGIN_ENVIRONMENT\n  System Sol\n  Date MJD 61385.0\nEND_ENVIRONMENT\n\n"
                           "BEGIN_FOCUS\n  Ship Kestrel\nEND_FOCUS\n\nBEGIN_SHIPS\n"
                           "Kestrel:CrewCapsule\n  STATUS Orbiting Earth\n  RPOS 6791010.0 0.0 0.0\n"
                           "  RVEL 0.0 3615.715751 6754.399329\nEND\n"
                           "Merritt Island:PlainTestClass\n  STATUS Landed Earth\n  POS -80.6934 28.5081\n  HEADING 0\nEND\n"
                           "White Sands:PlainTestClass\n  STATUS Landed Earth\n  POS -106.6086 32.5010\n  HEADING 0\nEND\n"
                           "DSS-63 Madrid:PlainTestClass\n  STATUS Landed Earth\n  POS -4.2480 40.4312\n  HEADING 0\nEND\n"
                           "TDRS-3:PlainTestClass\n  STATUS Orbiting Earth\n  RPOS 27700000 0 31800000\n"
                           "  RVEL -2318.0 0 2019.0\nEND\n"
                           "END_SHIPS\n";
    return file;
}

// The angle at b between a and c, by the law of cosines, degrees.
double corner_deg(const VECTOR3& a, const VECTOR3& b, const VECTOR3& c) {
    const double ab = sim::length(a - b), cb = sim::length(c - b), ac = sim::length(a - c);
    return std::acos(std::clamp((ab * ab + cb * cb - ac * ac) / (2 * ab * cb), -1.0, 1.0)) * 180 / M_PI;
}

}  // namespace

TEST(LinksGeometry, PathLossDopplerAndTheSunAgreeWithTheHostsStates) {
    const auto scenario = write_scenario();
    sim::Simulator sim(ORV_DATA_DIR);
    sim.load_scenario(scenario);
    std::filesystem::remove(scenario);
    NetworkWatch watch(sim);
    const auto& targets = watch.analysis().targets();
    LinkWatch links(std::make_shared<const LinkConfig>(load_link_config(link_config_path(ORV_DATA_DIR), targets)), targets,
                    watch.analysis().bodies(), ORV_DATA_DIR);
    auto index = [&](const std::string& name) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].name == name) return i;
        ADD_FAILURE() << name;
        return std::size_t(0);
    };

    // Three samples at a time: the middle one's budget against the ranges either side.
    const double dt = 0.1;
    std::vector<NetworkSample> samples(3);
    int checked = 0;
    double worst_loss = 0, worst_doppler = 0, worst_sun = 0;
    for (int step = 0; step < 1200; ++step) {
        sim.step(dt);
        std::rotate(samples.begin(), samples.begin() + 1, samples.end());
        watch.gather(samples[2]);
        if (step < 2) continue;
        // Every 100th step the middle sample's links, with each network vessel serving in
        // turn (the budget is worked out whether or not the vessel is in sight).
        if (step % 100 != 0) continue;
        for (const char* station : {"Merritt Island", "DSS-63 Madrid"}) {
            LinkWatch fresh(links.shared_config(), targets, watch.analysis().bodies(), ORV_DATA_DIR);
            ReadoutRow row;
            row.station = station;
            row.relay = "TDRS-3";
            std::vector<LinkBudget> out;
            ServedLinks served;
            fresh.add(samples[1], row, false, out, served);
            ASSERT_EQ(out.size(), 3u);  // the station, the relay and its feeder
            for (const LinkBudget& b : out) {
                // Transmitter and receiver of the row, from the host's states.
                auto at = [&](const NetworkSample& s, const std::string& name) { return s.states[index(name)].pos; };
                const bool feeder = b.kind == LinkKind::Feeder;
                auto tx = [&](const NetworkSample& s) { return feeder ? at(s, "TDRS-3") : s.focus_state.pos; };
                auto range = [&](const NetworkSample& s) { return sim::length(at(s, b.target) - tx(s)); };
                const double r = range(samples[1]);
                const double loss = 20 * std::log10(4 * M_PI * r * b.freq_hz / kC);
                const double rate = (range(samples[2]) - range(samples[0])) / (2 * dt);
                const double doppler = -b.freq_hz * rate / kC;
                const double sun = corner_deg(samples[1].bodies[1].pos, at(samples[1], b.target), tx(samples[1]));
                EXPECT_NEAR(b.fspl_db, loss, 0.01) << b.target;
                EXPECT_NEAR(b.doppler_hz, doppler, 1) << b.target;
                EXPECT_NEAR(b.sun_deg, sun, 0.01) << b.target;
                worst_loss = std::max(worst_loss, std::abs(b.fspl_db - loss));
                worst_doppler = std::max(worst_doppler, std::abs(b.doppler_hz - doppler));
                worst_sun = std::max(worst_sun, std::abs(b.sun_deg - sun));
                ++checked;
            }
        }
    }
    EXPECT_EQ(checked, 66);
    std::printf("largest differences: path loss %.2e dB, Doppler %.2e Hz, Sun %.2e degrees\n", worst_loss, worst_doppler,
                worst_sun);
}
