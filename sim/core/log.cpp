/*
 * Keeps the host log: each line is appended under one mutex, echoed to standard error when echo is
 * on, and read back either as the lines new since the last take_new() or as copies from a given
 * index on. Violations also bump an atomic counter before the line is stored.
 */
#include "log.h"

#include <cstdio>

namespace sim {

Log& Log::instance() {
    static Log log;
    return log;
}

void Log::info(const std::string& text) { add(LogLevel::Info, text); }
void Log::warn(const std::string& text) { add(LogLevel::Warning, "warning: " + text); }

void Log::violation(const std::string& call, const std::string& detail) {
    ++violations_;
    add(LogLevel::Violation, "contract violation: " + call + ": " + detail);
}

void Log::add(LogLevel, const std::string& text) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(text);
    if (echo_) std::fprintf(stderr, "%s\n", text.c_str());
}

std::vector<std::string> Log::take_new() {
    const std::lock_guard lock(mutex_);
    std::vector<std::string> out(lines_.begin() + std::ptrdiff_t(first_new_), lines_.end());
    first_new_ = lines_.size();
    return out;
}

std::vector<std::string> Log::lines_since(std::size_t from, std::size_t& count) const {
    const std::lock_guard lock(mutex_);
    // The count is set even when nothing is copied, so a caller can pass it back as `from` on the
    // next call.
    count = lines_.size();
    if (from >= lines_.size()) return {};
    return {lines_.begin() + std::ptrdiff_t(from), lines_.end()};
}

void Log::clear() {
    const std::lock_guard lock(mutex_);
    lines_.clear();
    first_new_ = 0;
}

}  // namespace sim
