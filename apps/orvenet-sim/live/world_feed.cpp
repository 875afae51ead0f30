/*
 * Builds the page's world view from the simulator, turning host global positions into Earth-fixed
 * ones by taking Earth's position away and turning the result with Earth's rotation. track()
 * gathers the focus vessel's places between frames; fill() hands them to the World with the
 * network vessels, Sun, Moon and focus, and keeps the last point so the next frame's track joins
 * on.
 */
#include "world_feed.h"

#include <utility>

#include "analysis/exchange.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace live {

namespace {

// A global position on right-handed Earth-fixed axes.
VECTOR3 earth_fixed(const sim::Simulator& sim, const VECTOR3& global) {
    const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
    return analysis::earth_fixed_from_host(sim::tmul(sim.rotation(earth), sim::operator-(global, sim.global_pos(earth))));
}

}  // namespace

void WorldFeed::track(const sim::Simulator& sim, double stretch, bool always) {
    const sim::Vessel* f = sim.vessel(sim.focus());
    if (!f) return;
    const double t = sim.sim_time();
    // A new focus vessel starts a new track, so places of two vessels are never joined.
    if (f->name() != track_focus_) {
        track_.clear();
        track_focus_ = f->name();
    } else if (!always && !track_.empty() && t - track_.back().time < stretch) {
        return;
    }
    // Times must strictly increase, so a second call at the same moment, such as fill's own after
    // a track call, adds nothing.
    if (!track_.empty() && t <= track_.back().time) return;
    track_.push_back({t, earth_fixed(sim, f->global_pos)});
}

void WorldFeed::fill(const sim::Simulator& sim, const std::vector<analysis::VisibilityAnalysis::Target>& targets,
                     std::uint64_t run, World& w, bool with_network) {
    // Handles are found again when the vessel epoch or run changes or the target list changes
    // length; handles_[i] stays paired with targets[i].
    if (epoch_ != sim.vessel_epoch() || run_ != run || handles_.size() != targets.size()) {
        handles_.clear();
        for (const auto& t : targets) handles_.push_back(sim.find_object(t.name));
        epoch_ = sim.vessel_epoch();
        run_ = run;
    }
    const sim::Object& earth = *sim.object(sim.body(sim::BodyId::Earth));
    const MATRIX3& turn = sim.rotation(earth);
    const VECTOR3& centre = sim.global_pos(earth);
    auto fixed = [&](const VECTOR3& global) { return earth_fixed(sim, global); };
    auto direction = [&](const VECTOR3& global_dir) { return analysis::earth_fixed_from_host(sim::tmul(turn, global_dir)); };
    w.known = true;
    // The Sun sits at the global origin, so its direction from Earth is the reversed Earth centre,
    // turned as a direction without any shift.
    w.sun = direction(sim::normalised(sim::operator-(VECTOR3{0, 0, 0}, centre)));
    w.moon = fixed(sim.global_pos(*sim.object(sim.body(sim::BodyId::Moon))));
    w.network.clear();
    w.has_network = with_network;
    for (std::size_t i = 0; i < targets.size() && with_network; ++i) {
        const sim::Vessel* v = sim.vessel(handles_[i]);
        if (!v) continue;
        WorldVessel out{targets[i].name, analysis::kind_name(targets[i].kind), fixed(v->global_pos)};
        if (targets[i].kind == analysis::NetworkKind::Relay) {
            const MATRIX3& a = sim.rotation(*v);
            out.has_axis = true;
            // A relay's axis is the third column of its rotation, turned into Earth-fixed axes.
            out.axis = direction({a.m13, a.m23, a.m33});
        }
        w.network.push_back(std::move(out));
    }
    const sim::Vessel* f = sim.vessel(sim.focus());
    w.has_focus = f != nullptr;
    if (f) w.focus = {f->name(), "focus", fixed(f->global_pos)};
    track(sim, 0, true);  // the frame's own moment last
    w.track = std::move(track_);
    track_.clear();
    // The track is handed to the frame whole, and its last point becomes the next frame's first.
    if (!w.track.empty()) track_.push_back(w.track.back());  // the next frame's starts where this one ended
}

}  // namespace live
