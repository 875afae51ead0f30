// Writing a file so that a failure never costs the user what was there before.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace sim {

// A write that did not complete: what() is "PATH: reason" (the system's words, such
// as "No space left on device").
class FileWriteError : public std::runtime_error {
public:
    FileWriteError(const std::filesystem::path& file, const std::string& reason)
        : std::runtime_error(file.string() + ": " + reason), file_(file), reason_(reason) {}
    const std::filesystem::path& file() const { return file_; }
    const std::string& reason() const { return reason_; }

private:
    std::filesystem::path file_;
    std::string reason_;
};

// Writes all of `bytes` to `fd` (where its offset stands), going on after an interrupted
// or short write: the errno of the write that failed, or 0.
int write_all(int fd, std::string_view bytes);
// The same at offset `at`, the file's offset left alone; `done` says how many went out.
int write_all_at(int fd, std::string_view bytes, std::uint64_t at, std::size_t& done);

// Writes `bytes` as the whole content of `file`, or throws FileWriteError.
//
// A regular file (or a new one) is written to a temporary file in the same folder,
// flushed to the disk, checked, and only then renamed over the old one: when the disk is
// full or the write fails half-way, the old file stays as it was and no temporary file
// is left behind. A symbolic link is followed, so the file it names is replaced and the
// link kept; the new file keeps the old one's permissions. A device or pipe (/dev/null,
// /dev/stdout) is written in place, every write checked. A folder is refused.
void write_file(const std::filesystem::path& file, std::string_view bytes);

// The same for content made a piece at a time: `produce` hands the pieces to the function
// it is given, in order. What `produce` throws is thrown on, the old file kept.
using FilePieces = std::function<void(const std::function<void(std::string_view)>& put)>;
void write_file(const std::filesystem::path& file, const FilePieces& produce);

}  // namespace sim
