// Work handed from one thread to another, in order, a batch at a time: the filling
// thread (the run's simulation, a prediction's flight) fills items, and every kBatch
// items one lock and one wake-up hand them over, so a step pays for neither. The
// background thread sleeps while it has nothing to do. Items are kept and reused, so
// their strings and vectors keep their storage from batch to batch.
//
// The filling thread calls drain() before it reads anything the work writes: drain()
// hands over what is filled so far, waits until all of it is done, and rethrows the
// first exception the work threw (the items after it are dropped).
#pragma once

#include <pthread.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace analysis {

template <class Item>
class BatchLane {
public:
    static constexpr std::size_t kBatch = 256;
    // Most batches queued before the filling thread waits for the worker.
    static constexpr std::size_t kMaxQueued = 4;

    // `batch` items at a time (large items want smaller batches: the lane holds up to
    // kMaxQueued + 2 of them). With `gives_way` the work runs at the lowest priority, on
    // what processor time the other threads leave: work that may trail, such as a run's
    // outputs, then never takes a processor from the simulation's own helpers (on a
    // machine of two, the flight worked out ahead).
    explicit BatchLane(std::function<void(Item&)> work, std::size_t batch = kBatch, bool gives_way = false)
        : work_(std::move(work)), batch_(std::max<std::size_t>(batch, 1)), filling_(take_free()) {
        thread_ = std::thread([this, gives_way] {
            pthread_setname_np(pthread_self(), "orv-lane");  // as tools show it
            // (On Linux a thread has a nice value of its own: `0` is this thread.)
            if (gives_way) setpriority(PRIO_PROCESS, 0, 19);
            serve();
        });
    }
    // Does what is still queued, then ends the thread (an exception of the work is lost
    // here: whoever cares calls drain() first).
    ~BatchLane() {
        try {
            drain();
        } catch (...) {
        }
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        work_ready_.notify_one();
        thread_.join();
    }
    BatchLane(const BatchLane&) = delete;
    BatchLane& operator=(const BatchLane&) = delete;

    // The next item to fill (it holds whatever an earlier batch left in it); commit()
    // once it is filled.
    Item& next() { return filling_->items[filling_->size]; }
    void commit() {
        if (++filling_->size == batch_) hand_over();
    }

    void drain() {
        if (filling_->size > 0) hand_over();
        std::unique_lock lock(mutex_);
        all_done_.wait(lock, [&] { return queue_.empty() && !busy_; });
        if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
    }

private:
    struct Batch {
        explicit Batch(std::size_t n) : items(n) {}
        std::vector<Item> items;
        std::size_t size = 0;
    };

    // Under mutex_ once the thread runs.
    std::unique_ptr<Batch> take_free() {
        if (free_.empty()) return std::make_unique<Batch>(batch_);
        std::unique_ptr<Batch> b = std::move(free_.back());
        free_.pop_back();
        return b;
    }

    void hand_over() {
        std::unique_lock lock(mutex_);
        all_done_.wait(lock, [&] { return queue_.size() < kMaxQueued; });
        queue_.push_back(std::move(filling_));
        filling_ = take_free();
        lock.unlock();
        work_ready_.notify_one();
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            work_ready_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping
            std::unique_ptr<Batch> b = std::move(queue_.front());
            queue_.pop_front();
            busy_ = true;
            const bool skip = error_ != nullptr;
            lock.unlock();
            std::exception_ptr error;
            if (!skip) {
                try {
                    for (std::size_t i = 0; i < b->size; ++i) work_(b->items[i]);
                } catch (...) {
                    error = std::current_exception();
                }
            }
            b->size = 0;
            lock.lock();
            if (error) error_ = error;
            free_.push_back(std::move(b));
            busy_ = false;
            all_done_.notify_all();
        }
    }

    std::function<void(Item&)> work_;
    std::size_t batch_;
    std::mutex mutex_;
    std::condition_variable work_ready_, all_done_;
    std::deque<std::unique_ptr<Batch>> queue_;
    std::vector<std::unique_ptr<Batch>> free_;
    std::unique_ptr<Batch> filling_;  // the filling thread's own
    bool busy_ = false, stop_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace analysis
