// Records kept on disk while a run goes on, so that what a run has found (its contacts,
// visibility windows and gaps) does not hold memory that grows with the run.
//
// A spool has streams, each taking records in order of a key (the contacts of one kind,
// the windows of one network vessel: each comes after the one before). A stream holds
// its records in memory up to a bound, then writes them to a file of its own, the bound's
// worth at a time: a short run makes no files at all, a long one keeps a bounded amount
// in memory. merge() reads every stream back at once, with records not in the spool
// (the open contacts and windows), in order of key and, for equal keys, of the order the
// records came in: what sorting all of them stably by key would give.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace analysis {

class Spool {
public:
    // What a stream holds in memory before it writes to its file.
    static constexpr std::size_t kHeldBytes = 64 * 1024;
    // While the disk has no room, the streams hold what they cannot write, this much at
    // most together, and try again each time a stream holds kHeldBytes more; past it the
    // spool stops taking records (error() says from when).
    static constexpr std::size_t kHeldWithoutRoom = 64 << 20;

    // The streams' files are `prefix`.N, made when a stream first holds more than
    // `held_bytes` and removed with the spool.
    explicit Spool(std::filesystem::path prefix, std::size_t held_bytes = kHeldBytes);
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    // Appends a record to a stream. Records of one stream must come in order of key.
    void add(std::size_t stream, double key, std::string_view record);
    // How many records came so far: the number the next one gets.
    std::uint64_t count() const { return count_; }
    // The bytes of its records, held or on disk; may be read from any thread.
    std::uint64_t bytes() const { return bytes_.load(std::memory_order_relaxed); }

    // A record not (yet) in the spool, numbered as the spool numbers its own.
    struct Item {
        double key = 0;
        std::uint64_t number = 0;
        std::string record;
    };
    // Calls `each` with every record of every stream and with `extra`, by key, then by
    // number; `each` returning false stops. False when a
    // stream could not be written or read whole (error() says why): what came is all
    // there is.
    bool merge(std::span<const Item> extra, const std::function<bool(std::string_view)>& each) const;
    // The records of one stream, in the order they came; as merge() otherwise.
    bool read(std::size_t stream, const std::function<bool(std::string_view)>& each) const;
    // The streams there are (some may have no records).
    std::size_t streams() const { return streams_.size(); }
    // Empty while every record was kept.
    const std::string& error() const { return error_; }
    // Whether records wait in memory for room on the disk; any thread.
    bool waiting() const { return waiting_.load(std::memory_order_relaxed); }
    // Whether the spool stopped taking records; any thread.
    bool failed() const { return failed_.load(std::memory_order_relaxed); }

private:
    struct Stream {
        int fd = -1;                   // the file, made when `held` first passes the bound
        std::uint64_t file_bytes = 0;  // the whole records in it
        std::size_t retry_at = 0;      // held bytes at which a disk without room is tried again
        std::uint64_t on_disk = 0;     // records in the file
        std::string held;              // the records after those, as they would be on disk
        std::uint64_t held_records = 0;
    };
    std::filesystem::path file_of(std::size_t stream) const;
    void fail(const std::string& what) const;
    struct Reader;
    // A reader of a stream's records (those in its file, then those held); false (and
    // the spool says why) when its file cannot be read.
    bool open(std::size_t stream, Reader& r) const;

    std::filesystem::path prefix_;
    std::size_t held_bytes_;
    std::vector<Stream> streams_;
    std::uint64_t count_ = 0;
    std::atomic<std::uint64_t> bytes_{0};
    std::size_t held_total_ = 0;  // what the streams hold in memory
    std::atomic<bool> waiting_{false};
    mutable std::atomic<bool> failed_{false};
    mutable std::string error_;
};

// Records as bytes: numbers as they are in memory, texts with their length.
class RecordWriter {
public:
    explicit RecordWriter(std::string& out) : out_(out) { out_.clear(); }
    RecordWriter& number(double v);
    RecordWriter& flag(bool v);
    RecordWriter& count(std::uint64_t v);
    RecordWriter& text(std::string_view v);

private:
    std::string& out_;
};

class RecordReader {
public:
    explicit RecordReader(std::string_view in) : in_(in) {}
    double number();
    bool flag();
    std::uint64_t count();
    std::string text();
    // False once a read ran past the record's end (its values are then 0 or empty).
    bool ok() const { return ok_; }

private:
    bool take(void* to, std::size_t n);
    std::string_view in_;
    bool ok_ = true;
};

}  // namespace analysis
