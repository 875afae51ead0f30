// The live run's pace: about 30 frames a second, each with the steps the time warp calls
// for (whole fixed steps; a fraction carried to the next frame), as many as fit in the
// frame beside the last frame's publishing; and the warp achieved, over about the last
// second of wall time.
#pragma once

#include <chrono>
#include <deque>

namespace live {

class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto kFramePeriod = std::chrono::microseconds(33333);  // 30 frames a second

    double warp() const { return warp_; }
    bool paused() const { return paused_; }
    // A new warp, a pause or its end: what was carried from earlier frames is let go.
    void set_warp(double warp) {
        warp_ = warp;
        carry_ = 0;
    }
    void set_paused(bool paused) {
        paused_ = paused;
        carry_ = 0;
    }

    // A frame from `frame_start`, at simulation time `sim_time`, steps of `dt`: the steps
    // due (0 while paused), and until when they may run.
    struct Frame {
        long long steps = 0;
        Clock::time_point deadline;
    };
    Frame frame(Clock::time_point frame_start, double sim_time, double dt);
    // The frame ran `done` of its steps: those that did not fit are let go (the achieved
    // warp shows it).
    void ran(long long done, long long due) {
        if (done < due) carry_ = 0;
    }
    // How long the frame's publishing took, for the next frame's share.
    void published(Clock::duration took) { publish_took_ = took; }

    // Simulation seconds per wall second over about the last second (0 while paused).
    double achieved() const;

private:
    struct Pace {
        Clock::time_point wall;
        double sim;
    };
    double warp_ = 1;
    bool paused_ = false;
    double carry_ = 0;  // a step's fraction due from earlier frames
    Clock::duration publish_took_{};
    std::deque<Pace> pace_;
};

}  // namespace live
