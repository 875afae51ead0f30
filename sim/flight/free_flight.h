// Free flight: vessels moving under the point-mass gravity of Sun, Earth and Moon, a
// step at a time, and the steps to come worked out ahead on a thread of their own.
//
// A step is integrated in each vessel's reference body's non-rotating frame (so the
// body's own acceleration is taken off) with a fixed-step classical Runge-Kutta of 4th
// order: at 1 s steps its error on a low orbit is far below a metre per orbit.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "host/types.h"
#include "sim/bodies/ephemeris.h"

namespace sim {

// Position and velocity relative to the reference body, m and m/s.
using OrbitState = std::array<double, 6>;

struct Flight {
    OBJHANDLE vessel = nullptr;
    int ref = 1;  // reference body, as BodyId
    OrbitState x{};
};

// The bodies' global positions at a step's start, middle and end: [time][body].
using StepBodies = std::array<std::array<VECTOR3, 3>, 3>;

// One step of `dt` seconds for every flight, in place.
void fly(const StepBodies& bodies, double dt, std::vector<Flight>& flights);

// The bodies of the step of `dt` seconds from simulation time `t` of a run whose time 0
// is at `start_mjd`, at the dates a step of the simulation takes them.
StepBodies step_bodies(const Ephemeris& ephemeris, double start_mjd, double t, double dt);

// Landed vessels ride on their body: Earth spins (at its mean sidereal rate, for their
// velocity); the Moon keeps its face to Earth and a vessel on it moves with the Moon's
// frame (its slow turn neglected).
constexpr double kEarthSpinRate = 7.2921158553e-5;  // rad/s
// The place on a sphere of `radius` at longitude `lng` and latitude `lat` (radians), on
// the body's own axes.
VECTOR3 surface_point(double lng, double lat, double radius);
// The global position and velocity of a vessel standing at `local` (on its axes) on body
// `body` (as BodyId) of `bodies`.
void ride(const VECTOR3& local, int body, const BodyStates& bodies, VECTOR3& pos, VECTOR3& vel);

// What a step's free flight depends on besides the flights themselves.
struct StepKey {
    double dt = 0, start_mjd = 0, sim_time = 0;  // sim_time: at the step's start
};

// The coming steps of free flight, worked out on a thread of its own, up to kAhead steps
// ahead, on the guess that every step is as long as the last one and that nothing else
// moves the free vessels. A step takes its result from there when its flights are, bit
// for bit, the ones the thread started from (the same vessels in the same order,
// reference bodies and states) with the same length and date; the result is then the
// one the step would have worked out itself. Anything else (a vessel made, deleted,
// landed or set elsewhere, another step length or date) and the step works itself out
// and the thread starts again from there. The simulation never waits for the thread:
// when it is behind, the step works itself out and the thread goes on.
class FlightAhead {
public:
    static constexpr std::uint64_t kAhead = 256;

    FlightAhead();
    ~FlightAhead();
    FlightAhead(const FlightAhead&) = delete;
    FlightAhead& operator=(const FlightAhead&) = delete;

    // The step of `key` with `flights` as they are now: true with the results in
    // `flights` when the thread has them (it never waits for the thread).
    bool take(const StepKey& key, std::vector<Flight>& flights);
    // After a step worked out here: the thread goes on from its results, on the track it
    // had when it was only behind, on a new one otherwise.
    void resume(const StepKey& key, const std::vector<Flight>& flights);

    // Steps taken from the thread; worked out here while the thread was behind; and
    // tracks started (the first step, and each change).
    std::uint64_t taken() const { return taken_; }
    std::uint64_t worked_here() const { return worked_here_; }
    std::uint64_t restarts() const { return restarts_; }

private:
    void serve();
    void advance(const StepKey& key, const std::vector<Flight>& flights);
    void stop_thread_work();
    void wake();

    // The thread's track: where it starts, and the ring of the steps it worked out.
    struct Slot {
        std::vector<OrbitState> x;  // after the step
    };
    Ephemeris ephemeris_;  // the thread's own
    StepKey start_;        // the first step of the track
    std::vector<Flight> first_;
    std::vector<Slot> ring_;

    std::atomic<std::uint64_t> produced_{0}, consumed_{0};
    std::atomic<std::uint64_t> wake_at_{0};  // the thread sleeps until consumed_ reaches it
    std::atomic<std::uint64_t> track_{0};    // number of the last track given
    std::atomic<std::uint64_t> stop_asked_{0}, stop_done_{0};
    std::atomic<bool> quit_{false};
    std::atomic<bool> sleeping_{false};
    std::atomic<std::uint32_t> signal_{0};

    // The simulation thread's.
    bool track_given_ = false;         // the thread has a track (it may be working on it)
    double next_time_ = 0;             // the next step's start on the track
    std::vector<Flight> expected_;     // the flights the next step should find
    bool behind_ = false;              // take() found the thread behind
    std::uint64_t taken_ = 0, worked_here_ = 0, restarts_ = 0;

    std::thread thread_;
};

}  // namespace sim
