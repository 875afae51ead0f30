// The link configuration's reader on any bytes: a text is refused with a LinkConfigError
// or accepted whole, and an accepted one gives every network vessel a budget without a
// crash or a rate it did not configure.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/link_budget.h"
#include "analysis/link_config.h"

namespace {

// One target of each network kind plus a second ground station. They are passed to the parser, so
// an accepted config holds one receiver for each.
const std::vector<analysis::VisibilityAnalysis::Target> kTargets = {
    {"Merritt Island", analysis::NetworkKind::GroundStation, 28.5},
    {"White Sands", analysis::NetworkKind::GroundStation, 32.5},
    {"TDRS-3", analysis::NetworkKind::Relay, 0},
    {"DSS-43 Canberra", analysis::NetworkKind::DeepSpaceStation, -35.4},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    analysis::LinkConfig config;
    try {
        // The bytes are copied with their size, so embedded zero bytes reach the parser.
        config = analysis::parse_link_config(std::string(reinterpret_cast<const char*>(data), size), "fuzz.cfg", kTargets);
    } catch (const analysis::LinkConfigError&) {
        return 0;
    }
    // Any accepted text must give exactly one receiver per target.
    if (config.receivers.size() != kTargets.size()) std::abort();
    const double r = 6371010;
    // Target states in metres and m/s, matched by index to kTargets. The ground sites sit on
    // Earth's radius moving at 465 m/s, and the relay sits at 4.2e7 m.
    const std::vector<analysis::StateVector> states = {
        {{r, 0, 0}, {0, 465, 0}}, {{0, r, 0}, {-465, 0, 0}}, {{4.2e7, 0, 0}, {0, 3070, 0}}, {{-r, 0, 0}, {0, -465, 0}}};
    const std::vector<analysis::StateVector> bodies = {{{0, 0, 3.8e8}, {}}, {{0, 1.5e11, 0}, {}}};
    // Names and radii in metres for the two bodies whose positions are given just above.
    const std::vector<analysis::VisibilityAnalysis::Body> shapes = {{"Moon", 1737400}, {"Sun", 6.957e8}};
    const analysis::LinkConfig& c = config;
    // Both the default class and the CrewCapsule class are budgeted, each with omni and with high
    // gain.
    for (const analysis::VesselLinkClass* vessel : {&c.default_class, &c.vessel("CrewCapsule")}) {
        for (bool high_gain : {false, true}) {
            analysis::LinkMoment m;
            // The focus is about 1000 km out along x, with its antenna pointing back along -x.
            m.focus = {{r + 1e6, 1e5, 1e5}, {0, 7000, 0}};
            m.targets = states;
            m.bodies = bodies;
            m.body_shapes = shapes;
            m.high_gain = high_gain;
            m.antenna_dir = {-1, 0, 0};
            m.vessel = vessel;
            for (std::size_t i = 0; i < kTargets.size(); ++i) {
                std::vector<analysis::LinkBudget> out;
                analysis::budget_link(config, kTargets, i, m, out);
                for (const analysis::LinkBudget& b : out) {
                    // A negative rate, or an Up link whose rate is not positive, aborts the run. A
                    // NaN rate fails the test because !(NaN > 0) is true.
                    if (b.rate_bps < 0 || (b.state == analysis::LinkState::Up && !(b.rate_bps > 0))) std::abort();
                }
            }
        }
    }
    return 0;
}
