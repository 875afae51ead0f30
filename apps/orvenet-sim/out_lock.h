// One run per out folder: a run holds an exclusive lock on its out folder (flock on the
// file .orvenet-sim.lock in it) from before it touches anything there until it ends. A
// second run on the same folder, in any mode, is refused at once with the holder named,
// and changes nothing. The lock goes with the process, however it ends (the system drops
// it), so a crashed run never leaves a folder locked; the file itself stays.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace runner {

// The folder is held by another run; what() names the folder and that run.
class FolderInUse : public std::runtime_error {
    using std::runtime_error::runtime_error;
};

class OutFolderLock {
public:
    static constexpr const char* kFileName = ".orvenet-sim.lock";

    // Creates the folder when missing and takes its lock, writing this process's id and
    // `command` into the lock file for whoever is refused. Throws FolderInUse when another
    // process holds it, std::runtime_error (with the reason) when the folder or the lock
    // file cannot be made.
    OutFolderLock(const std::filesystem::path& folder, const std::string& command);
    ~OutFolderLock();
    OutFolderLock(OutFolderLock&& other) noexcept;
    OutFolderLock& operator=(OutFolderLock&&) = delete;
    OutFolderLock(const OutFolderLock&) = delete;
    OutFolderLock& operator=(const OutFolderLock&) = delete;

private:
    int fd_ = -1;
};

// Why `folder` cannot take a run's files (empty when it can): one of the files a run
// writes first stands there as something else than a file, or the disk has no room (a
// probe of a few pages is written, flushed to the disk and removed).
std::string cannot_take_a_run(const std::filesystem::path& folder);

}  // namespace runner
