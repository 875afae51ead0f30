// The live page's world view: the network vessels, the focus vessel with its track since
// the last frame, the Sun and the Moon, on right-handed Earth-fixed axes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/visibility.h"
#include "exchange.h"

namespace sim {
class Simulator;
}

namespace live {

class WorldFeed {
public:
    // The focus vessel's place, when `stretch` seconds of simulation time have passed
    // since the last one kept (or `always`).
    void track(const sim::Simulator& sim, double stretch, bool always);
    // The world as it stands, the network vessels only `with_network`. `targets` are the
    // network's vessels; `run` changes with each run (a loaded scenario's new simulator
    // starts its vessel epochs again, so its vessels are looked up afresh).
    void fill(const sim::Simulator& sim, const std::vector<analysis::VisibilityAnalysis::Target>& targets,
              std::uint64_t run, World& w, bool with_network);

private:
    std::vector<OBJHANDLE> handles_;  // the network vessels, as of epoch_ in run_
    std::uint64_t epoch_ = UINT64_MAX, run_ = 0;
    std::vector<World::TrackPoint> track_;  // since the last frame
    std::string track_focus_;
};

}  // namespace live
