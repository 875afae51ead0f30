// A file of whole rows, such as readouts.csv: the rows are written a chunk at a time and
// the file never ends in the middle of a row, whatever happens to the process or the
// disk (a write that fails half-way is taken back). When the disk has no room, the rows
// are held in memory up to a bound and written when room returns; past the bound the
// rows that follow are let go, and the file says from when.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace runner {

class RowFile {
public:
    static constexpr std::size_t kChunk = 64 * 1024;          // written at a time
    static constexpr std::size_t kHeldBound = 64 << 20;       // held while the disk has no room
    // Every this many bytes written, the disk is asked to begin writing them (without
    // waiting), so that close() has little left to wait for and a long file does not hold
    // up the other files' flush at the end of a run.
    static constexpr std::uintmax_t kWriteBehind = 4 << 20;

    // Creates (or empties) `file`; false with errno in error() when it cannot.
    bool open(const std::filesystem::path& file);
    ~RowFile();

    // Appends whole rows (each ending in a newline) of simulation time `time`.
    void add(std::string_view rows, double time);
    // Writes every row held; false (error() or waiting() says why) when some could not be.
    bool flush();
    // flush(), then to the disk and closed: 0, or the errno of what went wrong first (a
    // disk without room for the rows held included).
    int close();

    bool is_open() const { return fd_ >= 0; }
    // The errno that stopped the file for good (0: none).
    int error() const { return error_; }
    // Bytes in the file, and bytes held besides (any thread).
    std::uintmax_t written() const { return written_.load(std::memory_order_relaxed); }
    std::uintmax_t held() const { return held_bytes_.load(std::memory_order_relaxed); }
    // Since when (simulation time) rows wait for room on the disk; NaN when none waits.
    double waiting_since() const { return waiting_since_.load(std::memory_order_relaxed); }
    // From when rows were let go for want of room; NaN when none was.
    double lost_from() const { return lost_from_.load(std::memory_order_relaxed); }

private:
    bool write_held();

    int fd_ = -1;
    int error_ = 0;
    std::string held_;
    double held_from_ = 0;      // the time of the first row held
    std::size_t retry_at_ = 0;  // held bytes at which a disk without room is tried again
    std::uintmax_t behind_ = 0;  // bytes the disk was asked to write (see kWriteBehind)
    std::atomic<std::uintmax_t> written_{0}, held_bytes_{0};
    std::atomic<double> waiting_since_{NAN}, lost_from_{NAN};
};

}  // namespace runner
