/*
 * add() holds rows and writes them once a chunk, or the retry threshold, is held. write_held()
 * appends at written() and takes back a partial write. close() flushes, syncs and returns the
 * first errno. The atomics let other threads read sizes and times.
 */
#include "row_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "sim/files/file_write.h"

namespace runner {

namespace {

// Only a full disk or quota counts as waiting for room; any other errno stops the file for good.
bool no_room(int error) { return error == ENOSPC || error == EDQUOT; }

}  // namespace

bool RowFile::open(const std::filesystem::path& file) {
    fd_ = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) error_ = errno;
    return fd_ >= 0;
}

RowFile::~RowFile() {
    if (fd_ < 0) return;
    flush();  // what is held, as far as the disk takes it
    ::close(fd_);
}

void RowFile::add(std::string_view rows, double time) {
    // Once rows were let go, no later row is taken, so the file has no gap in its middle.
    if (fd_ < 0 || error_ || !std::isnan(lost_from())) return;
    if (held_.size() + rows.size() > kHeldBound) {  // no room on the disk for this long
        lost_from_.store(time, std::memory_order_relaxed);
        return;
    }
    if (held_.empty()) held_from_ = time;
    held_.append(rows);
    held_bytes_.store(held_.size(), std::memory_order_relaxed);
    // After a failed write of 100 KiB held, retry_at_ is 164 KiB, so the disk is tried again only
    // once another chunk is held.
    if (held_.size() >= std::max(kChunk, retry_at_)) write_held();
}

bool RowFile::write_held() {
    const std::uintmax_t at = written();
    std::size_t done = 0;
    if (const int e = sim::write_all_at(fd_, held_, at, done)) {
        // What went out of this chunk is taken back: the file ends with a whole row.
        if (done > 0 && ::ftruncate(fd_, off_t(at)) != 0) {
            error_ = e;
            return false;
        }
        if (!no_room(e)) {
            error_ = e;
            return false;
        }
        // Only the first failure sets it, so it keeps the time of the oldest row still held.
        if (std::isnan(waiting_since())) waiting_since_.store(held_from_, std::memory_order_relaxed);
        retry_at_ = held_.size() + kChunk;
        return false;
    }
    written_.store(at + held_.size(), std::memory_order_relaxed);
    if (written() - behind_ >= kWriteBehind) {  // (a hint: close() checks the disk)
        ::sync_file_range(fd_, off_t(behind_), off_t(written() - behind_), SYNC_FILE_RANGE_WRITE);
        behind_ = written();
    }
    held_.clear();
    held_bytes_.store(0, std::memory_order_relaxed);
    retry_at_ = 0;
    waiting_since_.store(NAN, std::memory_order_relaxed);
    return true;
}

bool RowFile::flush() {
    if (fd_ < 0 || error_) return false;
    return held_.empty() || write_held();
}

int RowFile::close() {
    if (fd_ < 0) return error_ ? error_ : EBADF;
    int e = 0;
    if (!flush()) e = error_ ? error_ : ENOSPC;
    // EINVAL is passed over: it is returned for a file that does not support syncing.
    if (!e && ::fsync(fd_) != 0 && errno != EINVAL) e = errno;
    if (::close(fd_) != 0 && !e) e = errno;
    fd_ = -1;
    // A close that otherwise succeeds still returns ENOSPC when rows were let go.
    if (!e && !std::isnan(lost_from())) e = ENOSPC;
    return e;
}

}  // namespace runner
