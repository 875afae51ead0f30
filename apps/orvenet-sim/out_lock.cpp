/*
 * Keeps one run per out folder by holding an exclusive, non-blocking flock on a lock file inside
 * it for the lock object's life. The holder writes its pid and command into that file so that a
 * refused run can name it. cannot_take_a_run checks a folder before anything of an earlier run
 * goes: manifest.txt and readouts.csv must be regular files when present, and a page-sized probe
 * file must be written, synced and closed.
 */
#include "out_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sim/files/file_write.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

// What the holder wrote into the lock file, on one line ("pid N: COMMAND").
std::string holder_of(int fd) {
    char buf[512];
    // pread from offset 0 leaves the descriptor's offset alone; at most 511 bytes are read, so a
    // longer line is cut.
    const ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
    std::string text = n > 0 ? std::string(buf, std::size_t(n)) : std::string();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // Control characters become spaces so the message stays on one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    // Empty when the holder has locked but not yet written its line, or the read failed.
    return text.empty() ? "a process that has not said who it is yet" : text;
}

}  // namespace

OutFolderLock::OutFolderLock(const fs::path& folder, const std::string& command) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw std::runtime_error("cannot create the folder " + folder.string() + ": " + ec.message());
    const fs::path file = folder / kFileName;
    fd_ = open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd_ < 0) throw std::runtime_error("cannot open " + file.string() + ": " + std::strerror(errno));
    // LOCK_NB makes a held lock fail at once instead of waiting for the other run to end.
    if (flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::string holder = holder_of(fd_);
        close(fd_);
        fd_ = -1;
        // Only EWOULDBLOCK means another holder; any other errno is reported as a plain lock
        // failure.
        if (error == EWOULDBLOCK)
            throw FolderInUse("the out folder " + folder.string() + " is in use by another run (" + holder +
                              "); end that run or give another --out");
        throw std::runtime_error("cannot lock " + file.string() + ": " + std::strerror(error));
    }
    const std::string who = "pid " + std::to_string(getpid()) + ": " + command + "\n";
    // Who holds it is for the message of a refused run only: a failure here is no reason
    // to refuse this one.
    if (ftruncate(fd_, 0) == 0) [[maybe_unused]] const ssize_t written = pwrite(fd_, who.data(), who.size(), 0);
}

OutFolderLock::~OutFolderLock() {
    if (fd_ >= 0) close(fd_);  // the lock goes with the descriptor
}

// The moved-from object gets -1 so its destructor does not close the descriptor and drop the lock.
OutFolderLock::OutFolderLock(OutFolderLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

std::string cannot_take_a_run(const fs::path& folder) {
    constexpr std::size_t kProbeBytes = 4096;  // a page: enough to find a disk without room
    std::error_code ec;
    for (const char* name : {"manifest.txt", "readouts.csv"}) {
        // symlink_status makes a symlink under either name count as not a file.
        const fs::file_status st = fs::symlink_status(folder / name, ec);
        if (fs::exists(st) && !fs::is_regular_file(st)) return (folder / name).string() + " is there and is not a file";
    }
    std::string probe = (folder / ".orvenet-sim.probe.XXXXXX").string();
    const int fd = ::mkostemp(probe.data(), O_CLOEXEC);
    if (fd < 0) return "cannot write into " + folder.string() + ": " + std::strerror(errno);
    int failed = sim::write_all(fd, std::string(kProbeBytes, '\0'));
    // fsync finds a disk that took the page into cache but cannot store it; EINVAL, a file that
    // does not support syncing, is not a failure.
    if (!failed && ::fsync(fd) != 0 && errno != EINVAL) failed = errno;
    if (::close(fd) != 0 && !failed) failed = errno;
    ::unlink(probe.c_str());
    if (failed) return "cannot write into " + folder.string() + ": " + std::strerror(failed);
    return {};
}

}  // namespace runner
