/*
 * Collects the focus vessel's and the network's samples into analysis::ExchangeFiles as the run
 * steps, then writes one OEM per focus vessel and run.czml at the end. sample() is called every
 * step: it returns early when no sample is due or the out folder has no room, and it records when
 * the samples stopped. It hands each position to files_ twice, as given and through sim::tmul with
 * Earth's rotation matrix. write() only reads the folder and returns each file with an error text,
 * so record() can name the files in the folder afterwards.
 */
#include "exchange_output.h"

#include "analysis/formats.h"
#include "out_folder.h"
#include "sim/core/vecmath.h"
#include "sim/simulator.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// Keeps only each target's name and kind, in the targets' order, as the network list ExchangeFiles
// is built with.
std::vector<analysis::ExchangeFiles::NetworkVessel> network_of(
    const std::vector<analysis::VisibilityAnalysis::Target>& targets) {
    std::vector<analysis::ExchangeFiles::NetworkVessel> network;
    for (const auto& t : targets) network.push_back({t.name, t.kind});
    return network;
}

}  // namespace

ExchangeOutput::ExchangeOutput(const fs::path& spool, const std::vector<analysis::VisibilityAnalysis::Target>& targets)
    : files_(spool, network_of(targets)) {}

void ExchangeOutput::sample(const sim::Simulator& sim, const analysis::NetworkSample& s, bool always,
                            const std::function<bool()>& room) {
    // With no focus vessel there is nothing to sample. Otherwise a sample is taken when files_
    // says one is due for this time and focus, or when `always` forces the end's sample.
    if (s.focus.empty() || !(always || files_.due(s.time, s.focus))) return;
    // At the limit the samples stop, all but the last one at the end: the files still
    // end where the run did.
    if (!always && (!std::isnan(stopped_at_.load()) || !room())) {
        // Only the first stop time is kept. Once stopped_at_ is set, the short-circuit skips
        // room(), so later samples return here without asking again.
        if (std::isnan(stopped_at_.load())) stopped_at_.store(s.time);
        return;
    }
    const sim::Object& earth_body = *sim.object(sim.body(sim::BodyId::Earth));
    const MATRIX3& earth = sim.rotation(earth_body);
    // The focus moved on: the vessel that had it ends its stretch where it stands now.
    if (const std::string& before = files_.last_focus(); !before.empty() && before != s.focus)
        if (const sim::Vessel* v = sim.vessel(sim.find_object(before))) {
            // The former focus vessel's state is taken relative to Earth's centre, so its stretch
            // gets a last point at this same time before the new focus is added. If that vessel is
            // gone, its stretch ends at its previous sample.
            const analysis::StateVector was{sim::operator-(v->global_pos, sim.global_pos(earth_body)),
                                            sim::operator-(v->global_vel, sim.global_vel(earth_body))};
            files_.add_focus(s.time, before, was, sim::tmul(earth, was.pos));
        }
    files_.add_focus(s.time, s.focus, s.focus_state, sim::tmul(earth, s.focus_state.pos));
    // fixed_ is reused from sample to sample. It is resized to this sample's network and every
    // entry is rewritten, so an absent vessel becomes nullopt rather than keeping an old place.
    fixed_.resize(s.states.size());
    for (std::size_t i = 0; i < s.states.size(); ++i)
        fixed_[i] = s.present[i] ? std::optional(sim::tmul(earth, s.states[i].pos)) : std::nullopt;
    files_.add_network(s.time, fixed_);
}

std::vector<ExchangeOutput::Written> ExchangeOutput::write(
    const OutFolder& folder, double start_mjd, double t0, double t1, const std::string& scenario,
    const std::function<bool(const std::function<bool(const analysis::Contact&)>&)>& contacts) {
    std::vector<Written> out;
    std::string error;
    // The creation time is the folder's start stamp with its last character cut off.
    const std::string created = folder.started().substr(0, folder.started().size() - 1);  // without the "Z"
    // An OEM describes one object: a file per focus vessel.
    const std::vector<std::string>& vessels = files_.focus_vessels();
    const std::vector<std::string> names = analysis::oem_file_names(vessels);
    for (std::size_t i = 0; i < vessels.size(); ++i) {
        const fs::path oem = folder / names[i];
        error.clear();
        // A failure that left no error text is given "not written", so an empty error in a Written
        // always means the file was written.
        if (!files_.write_oem(oem, vessels[i], start_mjd, created,
                              "Orvenet run of " + scenario + ": " + vessels[i] +
                                  " while it had the focus, as the host moved it, sampled every " +
                                  analysis::seconds_text(analysis::ExchangeFiles::kStep) + " s of simulation time",
                              error) &&
            error.empty())
            error = "not written";
        // Every focus vessel gets an entry whether its file was written or not, and run.czml comes
        // last.
        out.push_back({oem, error});
    }
    const fs::path czml = folder / "run.czml";
    error.clear();
    if (!files_.write_czml(czml, start_mjd, t0, t1, "Orvenet run: " + scenario, contacts, error) && error.empty())
        error = "not written";
    out.push_back({czml, error});
    return out;
}

// Each file goes into the folder as written, or as failed with its error.
void ExchangeOutput::record(OutFolder& folder, const std::vector<Written>& written) {
    for (const Written& w : written)
        if (w.error.empty()) folder.written(w.file);
        else folder.fail(w.file, w.error);
}

}  // namespace runner
