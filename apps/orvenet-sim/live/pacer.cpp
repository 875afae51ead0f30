#include "pacer.h"

#include <algorithm>

namespace live {

namespace {

// The steps may take a frame but for the time the last frame's publishing took and this
// margin (for the actions and a late wake-up), and at least this share of it, however
// long publishing takes.
constexpr auto kFrameMargin = std::chrono::milliseconds(1);
constexpr double kMinStepShare = 0.5;

}  // namespace

Pacer::Frame Pacer::frame(Clock::time_point frame_start, double sim_time, double dt) {
    const auto now = Clock::now();
    pace_.push_back({now, sim_time});
    while (pace_.size() > 2 && now - pace_.front().wall > std::chrono::seconds(1)) pace_.pop_front();
    if (paused_) return {0, now};
    const double due = warp_ * std::chrono::duration<double>(kFramePeriod).count() / dt + carry_;
    const auto steps = static_cast<long long>(due);
    carry_ = due - double(steps);
    const auto start = std::max(frame_start, now);
    const auto deadline = std::max(start + kFramePeriod - publish_took_ - kFrameMargin,
                                   start + std::chrono::duration_cast<Clock::duration>(kFramePeriod * kMinStepShare));
    return {steps, deadline};
}

double Pacer::achieved() const {
    if (paused_ || pace_.size() < 2) return 0;
    const double wall = std::chrono::duration<double>(pace_.back().wall - pace_.front().wall).count();
    return wall > 0 ? (pace_.back().sim - pace_.front().sim) / wall : 0;
}

}  // namespace live
