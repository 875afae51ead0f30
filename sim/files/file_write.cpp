/*
 * Writes whole files either through a temporary file in the same folder that is renamed over the
 * target, or in place for devices and pipes, and provides loops that push a whole buffer through
 * interrupted and short writes. write_file follows a symbolic link, then picks the path by the
 * target's kind; both paths feed the producer's pieces to write_pieces, which batches them over
 * write_all. Failures travel as errno values and become a FileWriteError only at the outermost
 * step, after the temporary file is removed.
 */
#include "file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace sim {

namespace {

std::string os_error(int error) { return std::strerror(error); }

// The pieces into `fd` through a buffer; the errno of the failing write, or 0. What
// `produce` throws is thrown on.
int write_pieces(int fd, const FilePieces& produce) {
    constexpr std::size_t kBuffer = 1 << 16;
    std::string buffer;
    buffer.reserve(kBuffer);
    int error = 0;
    produce([&](std::string_view piece) {
        // After one failed write the remaining pieces are dropped, though `produce` still runs to
        // its end.
        if (error) return;
        // Flush before the buffer would overflow: 60000 bytes held plus a 10000-byte piece exceeds
        // 65536, so the 60000 go out first and the piece starts a fresh buffer.
        if (buffer.size() + piece.size() > kBuffer) {
            error = write_all(fd, buffer);
            buffer.clear();
        }
        // A piece larger than the whole buffer bypasses it; the flush above has already emptied
        // the buffer, so byte order is kept.
        if (piece.size() > kBuffer) {
            if (!error) error = write_all(fd, piece);
        } else {
            buffer.append(piece);
        }
    });
    if (!error) error = write_all(fd, buffer);
    return error;
}

// Devices and pipes take the bytes where they are: there is nothing to rename over.
void write_in_place(const std::filesystem::path& file, const FilePieces& produce) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0) throw FileWriteError(file, os_error(errno));
    int error = 0;
    try {
        error = write_pieces(fd, produce);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // fsync is meaningless on a pipe or terminal (EINVAL) but reports a device's errors.
    if (!error && ::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) error = errno;
    // An EINTR from close is not counted as a failure; any other close error is, unless an earlier
    // one was already recorded.
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    if (error) throw FileWriteError(file, os_error(error));
}

mode_t new_file_mode() {
    // The mask can only be read by setting it, so it is put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A mask of 022 gives 0644.
    return 0666 & ~mask;
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A write that takes nothing would loop forever, so it counts as an I/O error.
        if (n == 0) return EIO;
        bytes.remove_prefix(std::size_t(n));
    }
    return 0;
}

int write_all_at(int fd, std::string_view bytes, std::uint64_t at, std::size_t& done) {
    for (done = 0; done < bytes.size();) {
        // The offset advances with `done`, which also tells the caller how far a failed call got.
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(at + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += std::size_t(n);
    }
    return 0;
}

void write_file(const std::filesystem::path& file, std::string_view bytes) {
    write_file(file, [bytes](const std::function<void(std::string_view)>& put) { put(bytes); });
}

void write_file(const std::filesystem::path& file, const FilePieces& produce) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = file;
    // symlink_status does not follow the link; the resolved target is what gets replaced, so the
    // rename does not overwrite the link itself.
    if (fs::is_symlink(fs::symlink_status(file, ec))) {
        target = fs::weakly_canonical(file, ec);
        if (ec) throw FileWriteError(file, "cannot follow the link: " + ec.message());
    }
    const fs::file_status status = fs::status(target, ec);
    if (fs::is_directory(status)) throw FileWriteError(file, "is a folder");
    // A missing target falls through to the temporary-file path and is created by the rename.
    if (fs::exists(status) && !fs::is_regular_file(status)) return write_in_place(target, produce);

    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // ".NAME.XXXXXX" next to the file, built by appending (GCC 12 warns falsely on
    // `"literal" + std::string` at -O3).
    std::string temp_name(".");
    temp_name.append(target.filename().string()).append(".XXXXXX");
    std::string temp = (folder / temp_name).string();
    // mkostemp fills in the XXXXXX inside `temp`'s own buffer, so `temp` names the created file
    // from here on.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) throw FileWriteError(file, os_error(errno));
    struct stat old {};
    // The old file's permission bits, set-id and sticky bits included, carry over; a new file gets
    // 0666 less the umask.
    const mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : new_file_mode();
    int error = 0;
    try {
        error = write_pieces(fd, produce);
    } catch (...) {
        ::close(fd);
        ::unlink(temp.c_str());
        throw;
    }
    // The mode is set before the rename, so the target never appears with the temporary file's
    // mode.
    if (!error && ::fchmod(fd, mode) != 0) error = errno;
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error && errno != EINTR) error = errno;
    // Rename only after a successful write, mode, sync and close; any error unlinks the temporary
    // file and leaves the old file as it was.
    if (!error && ::rename(temp.c_str(), target.c_str()) != 0) error = errno;
    if (error) {
        ::unlink(temp.c_str());
        throw FileWriteError(file, os_error(error));
    }
    // Make the rename itself durable; a folder that cannot be synced changes nothing.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or sync the folder is ignored; the write itself has already succeeded.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace sim
