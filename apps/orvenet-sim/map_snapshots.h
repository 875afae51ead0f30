// The map window's snapshots as an output of the run: map-NNNNNN.png every so many
// seconds of simulation time while the window is open, the first output to stop when the
// out folder fills.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>

namespace sim {
class Simulator;
}

namespace runner {

class OutFolder;

// The plug-in's map window, by its caption.
inline constexpr const char* kMapCaption = "MAP";

class MapSnapshots {
public:
    // A snapshot every `every` seconds of simulation time from `now` on (0: none).
    MapSnapshots(double every, double now) : every_(every), next_(every > 0 ? now + every : INFINITY) {}

    // After a step: a snapshot when one is due. `room(bytes)` says whether the folder has
    // room for a snapshot of about that many bytes; once it has not, they stop.
    void after_step(sim::Simulator& sim, OutFolder& folder, const std::function<bool(std::uintmax_t)>& room);

    // All the snapshots' bytes, and the last one's (any thread).
    std::uintmax_t bytes() const { return bytes_.load(std::memory_order_relaxed); }
    std::uintmax_t last_bytes() const { return last_bytes_.load(std::memory_order_relaxed); }
    // Where they stopped for the size limit, and why; empty when they did not.
    std::string note() const;

private:
    void take(sim::Simulator& sim, OutFolder& folder, const std::string& name);

    double every_, next_;
    std::atomic<std::uintmax_t> bytes_{0}, last_bytes_{0};
    std::atomic<double> stopped_at_{NAN};
};

}  // namespace runner
