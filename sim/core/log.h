// The host log and the contract-violation counter.
//
// Every line goes to an in-memory log (read by the runner's `log` command and written to
// the run's log file) and, when echo is on, to standard error. A contract violation is a
// module handing the host something it must not: a stale or foreign handle, a null where
// an object is required, a pen deleted while selected. Each one is logged as one line
// naming the call and counted; tests assert that the count is zero.
//
// Lines may be added from any thread (a module called on a wrong thread is reported from
// that thread); reading them back is the host thread's.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace sim {

enum class LogLevel { Info, Warning, Violation };

class Log {
public:
    static Log& instance();

    void info(const std::string& text);
    void warn(const std::string& text);
    // `call` names the host call, `detail` the offending value.
    void violation(const std::string& call, const std::string& detail);

    std::size_t violations() const { return violations_.load(std::memory_order_relaxed); }
    void reset_violations() { violations_ = 0; }

    // Lines logged since the last call of take_new().
    std::vector<std::string> take_new();
    const std::vector<std::string>& lines() const { return lines_; }
    // Copies of the lines from index `from` on, and the count of lines.
    std::vector<std::string> lines_since(std::size_t from, std::size_t& count) const;
    void clear();

    void set_echo(bool echo) { echo_ = echo; }

private:
    void add(LogLevel level, const std::string& text);
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    std::size_t first_new_ = 0;
    std::atomic<std::size_t> violations_{0};
    bool echo_ = false;
};

inline Log& log() { return Log::instance(); }

// Test and runner helpers for the counter.
inline std::size_t contract_violations() { return Log::instance().violations(); }
inline void reset_contract_violations() { Log::instance().reset_violations(); }

}  // namespace sim
