#include "sim/flight/free_flight.h"

#include <boost/numeric/odeint.hpp>
#include <cmath>
#include <bit>

#include "sim/core/vecmath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace sim {

namespace {

VECTOR3 gravity(const VECTOR3& at, const std::array<VECTOR3, 3>& pos, int skip = -1) {
    VECTOR3 a{0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        if (i == skip) continue;
        const VECTOR3 d = pos[i] - at;
        const double r2 = dot(d, d);
        if (r2 <= 0) continue;
        a += d * (kBodyGM[i] / (r2 * std::sqrt(r2)));
    }
    return a;
}

bool same_bits(const double* a, const double* b, std::size_t n) {
    // Bit patterns, so that -0 and 0 differ and a NaN equals itself.
    for (std::size_t i = 0; i < n; ++i)
        if (std::bit_cast<std::uint64_t>(a[i]) != std::bit_cast<std::uint64_t>(b[i])) return false;
    return true;
}

bool same_key(const StepKey& a, const StepKey& b) {
    return same_bits(&a.dt, &b.dt, 1) && same_bits(&a.start_mjd, &b.start_mjd, 1) && same_bits(&a.sim_time, &b.sim_time, 1);
}

bool same_flights(const std::vector<Flight>& a, const std::vector<Flight>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].vessel != b[i].vessel || a[i].ref != b[i].ref || !same_bits(a[i].x.data(), b[i].x.data(), a[i].x.size()))
            return false;
    return true;
}

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

}  // namespace

StepBodies step_bodies(const Ephemeris& ephemeris, double start_mjd, double t, double dt) {
    StepBodies b;
    VECTOR3 p[3];
    const double at[3] = {start_mjd + t / kSecondsPerDay, start_mjd + (t + 0.5 * dt) / kSecondsPerDay,
                          start_mjd + (t + dt) / kSecondsPerDay};
    for (int k = 0; k < 3; ++k) {
        ephemeris.positions(at[k], p);
        b[k] = {p[0], p[1], p[2]};
    }
    return b;
}

VECTOR3 surface_point(double lng, double lat, double radius) {
    const double c = std::cos(lat);
    return VECTOR3{c * std::cos(lng), std::sin(lat), c * std::sin(lng)} * radius;
}

void ride(const VECTOR3& local, int body, const BodyStates& bodies, VECTOR3& pos, VECTOR3& vel) {
    const MATRIX3& R = bodies.rot[body];
    const double spin = body == 1 ? kEarthSpinRate : 0.0;  // Earth
    const VECTOR3 local_vel = VECTOR3{-local.z, 0, local.x} * spin;
    pos = bodies.pos[body] + mul(R, local);
    vel = bodies.vel[body] + mul(R, local_vel);
}

void fly(const StepBodies& bodies, double dt, std::vector<Flight>& flights) {
    auto stage_at = [&](double t) { return t < 0.25 * dt ? 0 : t < 0.75 * dt ? 1 : 2; };
    // Each reference body's own acceleration at the three times: the same for every
    // vessel, so worked out once here rather than in every evaluation (and only for the
    // bodies the flights refer to).
    bool referred[3] = {false, false, false};
    for (const Flight& f : flights) referred[f.ref] = true;
    VECTOR3 frame_accel[3][3];
    for (int i = 0; i < 3; ++i)
        if (referred[i])
            for (int k = 0; k < 3; ++k) frame_accel[k][i] = gravity(bodies[k][i], bodies[k], i);

    boost::numeric::odeint::runge_kutta4<OrbitState> stepper;
    for (Flight& f : flights) {
        const int ref = f.ref;
        auto system = [&](const OrbitState& x, OrbitState& dxdt, double t) {
            const int k = stage_at(t);
            const VECTOR3 r{x[0], x[1], x[2]};
            const VECTOR3 a = gravity(bodies[k][ref] + r, bodies[k]) - frame_accel[k][ref];
            dxdt = {x[3], x[4], x[5], a.x, a.y, a.z};
        };
        stepper.do_step(system, f.x, 0.0, dt);
    }
}

// ====================================================================================
// FlightAhead
// ====================================================================================
// A track (start_, first_, the ring) is the simulation's while the thread is between
// tracks, and the thread's from the publication of its number (track_) until the thread
// answers a stop (stop_done_), except that the simulation reads the slots below
// produced_, and the thread writes a slot only once consumed_ has passed it by the
// ring's length.

FlightAhead::FlightAhead() : ring_(kAhead) {
    thread_ = std::thread([this] { serve(); });
}

FlightAhead::~FlightAhead() {
    quit_.store(true);
    wake();
    thread_.join();
}

void FlightAhead::wake() {
    signal_.fetch_add(1);
    signal_.notify_one();
}

bool FlightAhead::take(const StepKey& key, std::vector<Flight>& flights) {
    if (!track_given_ || !same_key({start_.dt, start_.start_mjd, next_time_}, key) || !same_flights(flights, expected_))
        return false;
    const std::uint64_t k = consumed_.load(std::memory_order_relaxed);
    if (produced_.load(std::memory_order_acquire) <= k) {
        // The thread is behind (a busy machine): this step is worked out here, and the
        // thread's track goes on.
        behind_ = true;
        return false;
    }
    const Slot& slot = ring_[k % kAhead];
    for (std::size_t i = 0; i < flights.size(); ++i) flights[i].x = slot.x[i];
    advance(key, flights);
    ++taken_;
    return true;
}

void FlightAhead::advance(const StepKey& key, const std::vector<Flight>& flights) {
    const std::uint64_t k = consumed_.load(std::memory_order_relaxed);
    // With the thread's store to sleeping_ and load of consumed_ (all sequentially
    // consistent), either it sees this or this sees it asleep.
    consumed_.store(k + 1);
    if (sleeping_.load() && k + 1 >= wake_at_.load()) wake();
    expected_ = flights;
    next_time_ = key.sim_time + key.dt;
}

void FlightAhead::stop_thread_work() {
    if (!track_given_) return;
    const std::uint64_t request = stop_asked_.load(std::memory_order_relaxed) + 1;
    stop_asked_.store(request);
    wake();
    for (int polls = 0; stop_done_.load(std::memory_order_acquire) < request; ++polls) {
        if (polls < 1000) relax();
        else std::this_thread::yield();
    }
    track_given_ = false;
}

void FlightAhead::resume(const StepKey& key, const std::vector<Flight>& flights) {
    if (behind_) {
        behind_ = false;
        advance(key, flights);
        ++worked_here_;
        return;
    }
    stop_thread_work();
    expected_ = flights;
    next_time_ = key.sim_time + key.dt;
    if (flights.empty()) return;  // nothing in free flight: nothing to work out ahead
    ++restarts_;
    // The thread is between tracks: all of this is the simulation's until the new
    // track's number is published.
    start_ = {key.dt, key.start_mjd, next_time_};
    first_ = flights;
    for (Slot& s : ring_) s.x.resize(flights.size());
    produced_.store(0);
    consumed_.store(0);
    track_.fetch_add(1);
    track_given_ = true;
    wake();
}

void FlightAhead::serve() {
    std::uint64_t track = 0;  // the last track taken (or passed over)
    std::vector<Flight> flights;
    auto stopping = [&] {
        return quit_.load(std::memory_order_relaxed) ||
               stop_asked_.load(std::memory_order_acquire) != stop_done_.load(std::memory_order_relaxed);
    };
    for (;;) {
        // Between tracks: answer a stop (passing over any track given before it), take
        // a new track, or sleep.
        for (;;) {
            if (quit_.load()) return;
            const std::uint64_t asked = stop_asked_.load();
            if (asked != stop_done_.load(std::memory_order_relaxed)) {
                track = track_.load();
                stop_done_.store(asked, std::memory_order_release);
                continue;
            }
            if (track_.load(std::memory_order_acquire) != track) {
                track = track_.load();
                break;
            }
            const std::uint32_t seen = signal_.load();
            if (quit_.load() || stop_asked_.load() != asked || track_.load() != track) continue;
            signal_.wait(seen);
        }
        flights = first_;
        const StepKey start = start_;
        double t = start.sim_time;
        std::uint64_t k = 0;
        while (!stopping()) {
            if (k >= consumed_.load() + kAhead) {
                // The ring is full: sleep until half of it is taken.
                const std::uint32_t seen = signal_.load();
                wake_at_.store(k - kAhead / 2 + 1);
                sleeping_.store(true);
                if (k >= consumed_.load() + kAhead && !stopping()) signal_.wait(seen);
                sleeping_.store(false);
                continue;
            }
            fly(step_bodies(ephemeris_, start.start_mjd, t, start.dt), start.dt, flights);
            Slot& slot = ring_[k % kAhead];
            for (std::size_t i = 0; i < flights.size(); ++i) slot.x[i] = flights[i].x;
            produced_.store(++k, std::memory_order_release);
            t = t + start.dt;  // as the simulation's clock counts
        }
    }
}

}  // namespace sim
