/*
 * Takes a PNG snapshot of the map window each time a step reaches the next due simulation time,
 * and stops taking them for the rest of the run once `room` says the folder cannot fit another the
 * size of the last. Sizes and the stop time are atomics, so other threads can read them, and
 * `note()` reports the stop.
 */
#include "map_snapshots.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "analysis/formats.h"
#include "out_folder.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace runner {

void MapSnapshots::after_step(sim::Simulator& sim, OutFolder& folder,
                              const std::function<bool(std::uintmax_t)>& room) {
    const double now = sim.sim_time();
    // The 1e-9 slack lets a step that lands a hair early through, e.g. now 9.9999999999 with next_
    // 10.
    if (now + 1e-9 < next_) return;
    char name[64];
    // Simulation time rounded to whole seconds and zero-padded to six digits: now 42.6 gives
    // map-000043.png.
    std::snprintf(name, sizeof name, "map-%06.0f.png", now);
    // The snapshots go first when the folder fills.
    if (std::isnan(stopped_at_.load()) && !room(last_bytes())) stopped_at_.store(now);
    if (std::isnan(stopped_at_.load())) take(sim, folder, name);
    // The next multiple of `every` after now, however many were skipped.
    next_ += every_ * std::max(1.0, std::floor((now + 1e-9 - next_) / every_) + 1);
}

void MapSnapshots::take(sim::Simulator& sim, OutFolder& folder, const std::string& name) {
    const HWND window = sim.windows().find_window(kMapCaption);
    // No open window means no snapshot, and after_step still advances next_, so that time is
    // skipped, not retried.
    if (!window) return;
    std::string error;
    if (sim.windows().snapshot(window, folder / name, &error)) {
        folder.written(folder / name);
        std::error_code ec;
        const std::uintmax_t bytes = std::filesystem::file_size(folder / name, ec);
        // When the size cannot be read, nothing is counted and last_bytes keeps the earlier
        // snapshot's size for the room check.
        if (!ec) {
            bytes_.fetch_add(bytes);
            last_bytes_.store(bytes);
        }
    } else {
        folder.fail(folder / name, error);
    }
}

std::string MapSnapshots::note() const {
    const double t = stopped_at_.load();
    if (std::isnan(t)) return {};
    return "map snapshots stopped at simulation time " + analysis::seconds_text(t) +
           " s: the out folder reached half its size limit (--max-out)";
}

}  // namespace runner
