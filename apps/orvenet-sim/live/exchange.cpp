#include "exchange.h"

#include <algorithm>

namespace live {

bool Exchange::post(Action action) {
    const std::lock_guard lock(mutex_);
    if (actions_.size() >= kMaxActions) return false;
    actions_.push_back(std::move(action));
    return true;
}

std::shared_ptr<const Frame> Exchange::frame() const {
    const std::lock_guard lock(mutex_);
    return frame_;
}

std::vector<Sample> Exchange::samples_since(std::uint64_t& from, std::size_t max, std::uint64_t& run) const {
    const std::lock_guard lock(mutex_);
    run = samples_run_;
    from = std::max(from, samples_base_);
    const std::uint64_t end = samples_base_ + samples_.size();
    const std::uint64_t until = std::min<std::uint64_t>(end, from + max);
    std::vector<Sample> out;
    if (from >= until) return out;
    out.assign(samples_.begin() + std::ptrdiff_t(from - samples_base_), samples_.begin() + std::ptrdiff_t(until - samples_base_));
    from = until;
    return out;
}

std::vector<std::string> Exchange::log_since(std::uint64_t& from, std::size_t max, std::uint64_t& first) const {
    const std::lock_guard lock(mutex_);
    from = std::max(from, log_base_);
    first = from;
    const std::uint64_t end = log_base_ + log_.size();
    const std::uint64_t until = std::min<std::uint64_t>(end, from + max);
    std::vector<std::string> out;
    if (from >= until) return out;
    out.assign(log_.begin() + std::ptrdiff_t(from - log_base_), log_.begin() + std::ptrdiff_t(until - log_base_));
    from = until;
    return out;
}

void Exchange::set_on_publish(std::function<void()> f) {
    const std::lock_guard lock(mutex_);
    on_publish_ = std::move(f);
}

std::vector<Action> Exchange::take_actions() {
    const std::lock_guard lock(mutex_);
    std::vector<Action> out(std::make_move_iterator(actions_.begin()), std::make_move_iterator(actions_.end()));
    actions_.clear();
    return out;
}

void Exchange::publish(std::shared_ptr<const Frame> frame, std::vector<Sample> samples, std::vector<std::string> log) {
    std::function<void()> notify;
    {
        const std::lock_guard lock(mutex_);
        if (frame->run != samples_run_) {
            samples_base_ += samples_.size();
            samples_.clear();
            samples_run_ = frame->run;
        }
        frame_ = std::move(frame);
        for (Sample& s : samples) samples_.push_back(s);
        while (samples_.size() > kMaxSamples) {
            samples_.pop_front();
            ++samples_base_;
        }
        for (std::string& l : log) log_.push_back(std::move(l));
        while (log_.size() > kMaxLogLines) {
            log_.pop_front();
            ++log_base_;
        }
        notify = on_publish_;
    }
    if (notify) notify();
}

}  // namespace live
