/*
 * Passes work and results between the simulation and the live server, every member guarded by one
 * mutex. Actions are queued per source, while loads share one queue where a newer load replaces
 * the older one. next_action() serves the queues in turn by key. publish() swaps in the newest
 * frame and appends samples, log lines and ended contacts to buffers; it clears samples and
 * contacts when the run number changes, then calls the publish hook outside the lock.
 */
#include "exchange.h"

#include <algorithm>

namespace live {

Exchange::Source Exchange::new_source() {
    const std::lock_guard lock(mutex_);
    // Sources get increasing numbers, and no number is handed out twice.
    return next_source_++;
}

bool Exchange::post(Source source, Action action) {
    std::optional<Action> replaced;
    {
        const std::lock_guard lock(mutex_);
        // At most one load waits. The one it replaces has its done called with a failure after the
        // lock is released.
        if (action.kind == Action::Kind::Load) {
            std::deque<Action>& q = queues_[kLoadQueue];
            if (!q.empty()) replaced = std::move(q.front());
            q.clear();
            q.push_back(std::move(action));
        } else {
            std::deque<Action>& q = queues_[source];
            // A source with kMaxActionsPerSource actions waiting is refused; the action is dropped
            // without its done being called.
            if (q.size() >= kMaxActionsPerSource) return false;
            q.push_back(std::move(action));
        }
    }
    // Outside the lock: a `done` may post to the server's thread.
    if (replaced && replaced->done) replaced->done(Outcome::failure("replaced by a newer load"));
    return true;
}

void Exchange::forget(Source source) {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::deque<Action> dropped;  // destroyed outside the lock
    const std::lock_guard lock(mutex_);
    const auto it = queues_.find(source);
    // The load queue is shared by all sources, so no source can forget it.
    if (it == queues_.end() || source == kLoadQueue) return;
    dropped = std::move(it->second);
    queues_.erase(it);
}

std::optional<Action> Exchange::next_action() {
    const std::lock_guard lock(mutex_);
    if (queues_.empty()) return std::nullopt;
    // The first queue keyed above the last one served, wrapping to the lowest. For example, with
    // queues 1, 3 and 5 and 3 served last, 5 comes next, then 1. Empty queues are erased, so each
    // queue found has an action.
    auto it = queues_.upper_bound(last_served_);
    if (it == queues_.end()) it = queues_.begin();
    last_served_ = it->first;
    Action a = std::move(it->second.front());
    it->second.pop_front();
    if (it->second.empty()) queues_.erase(it);
    return a;
}

void Exchange::drop_actions(const std::string& why) {
    std::map<Source, std::deque<Action>> dropped;
    {
        const std::lock_guard lock(mutex_);
        // The queues are taken under the lock, and their done callbacks run outside it.
        dropped.swap(queues_);
    }
    for (auto& [source, q] : dropped)
        for (Action& a : q)
            if (a.done) a.done(Outcome::failure(why));
}

std::shared_ptr<const Frame> Exchange::frame() const {
    const std::lock_guard lock(mutex_);
    return frame_;
}

std::vector<Sample> Exchange::samples_since(std::uint64_t& from, std::size_t max, std::uint64_t& run) const {
    const std::lock_guard lock(mutex_);
    run = run_;
    std::uint64_t first = 0;
    return samples_.since(from, max, first);
}

std::vector<std::string> Exchange::log_since(std::uint64_t& from, std::size_t max, std::uint64_t& first) const {
    const std::lock_guard lock(mutex_);
    return log_.since(from, max, first);
}

std::vector<analysis::Contact> Exchange::contacts_since(std::uint64_t& from, std::uint64_t& run) const {
    const std::lock_guard lock(mutex_);
    run = run_;
    std::uint64_t first = 0;
    return contacts_.since(from, kMaxContacts, first);
}

void Exchange::set_on_publish(std::function<void()> f) {
    const std::lock_guard lock(mutex_);
    on_publish_ = std::move(f);
}


void Exchange::publish(std::shared_ptr<const Frame> frame, std::vector<Sample> samples, std::vector<std::string> log,
                       std::vector<analysis::Contact> ended) {
    std::function<void()> notify;
    {
        const std::lock_guard lock(mutex_);
        // A new run drops the old run's samples and contacts but keeps the log. The run number
        // handed to readers lets them notice the change.
        if (frame->run != run_) {
            samples_.clear();
            contacts_.clear();
            run_ = frame->run;
        }
        frame_ = std::move(frame);
        for (Sample& s : samples) samples_.push(s);
        for (std::string& l : log) log_.push(std::move(l));
        for (analysis::Contact& c : ended) contacts_.push(std::move(c));
        // The hook is copied under the lock and called outside it, so it may call back into the
        // Exchange.
        notify = on_publish_;
    }
    if (notify) notify();
}

}  // namespace live
