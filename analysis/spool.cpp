/*
 * Keeps each stream's records as one byte run: a header of key, running number and length, then
 * the record's bytes. add() appends to the stream's in-memory `held` buffer and, once that passes
 * the bound, writes the whole buffer at the end of the stream's file. A Reader gives back a
 * stream's file records and then its held ones; merge() treats the sorted extra items as one more
 * reader and repeatedly takes the smallest (key, number) from a heap of readers. The first failure
 * is kept in `error_` and sets `failed_`. RecordWriter and RecordReader pack a record's fields as
 * raw bytes.
 */
#include "spool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <queue>

#include "sim/files/file_write.h"

namespace analysis {

namespace fs = std::filesystem;

namespace {

// A record as it is kept: its key, its number, the length of its bytes, the bytes.
struct Header {
    double key;
    std::uint64_t number;
    std::uint32_t length;
};
// The header is stored unpadded, 8 + 8 + 4 = 20 bytes, while sizeof(Header) may include padding,
// so this sum, not sizeof, sets the layout in files and in `held`.
constexpr std::size_t kHeaderBytes = sizeof(double) + sizeof(std::uint64_t) + sizeof(std::uint32_t);

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

// The records of one stream, read back one at a time: those in its file, then those held.
struct Spool::Reader {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint64_t on_disk = 0;  // records still to read from the file
    std::string_view held;
    std::uint64_t held_left = 0;
    Header at{};
    std::string from_disk;
    std::string_view record;
    bool extra = false;                 // the records given to merge(), not a stream's
    const Spool::Item* item = nullptr;  // the extra record at hand

    // The next record into `at` and `record`; false at the end or on a short read
    // (`broken` then says so).
    bool next(bool& broken) {
        if (on_disk > 0) {
            --on_disk;
            // Fields are read one at a time to match the unpadded layout add() writes.
            if (std::fread(&at.key, sizeof at.key, 1, file.get()) != 1 ||
                std::fread(&at.number, sizeof at.number, 1, file.get()) != 1 ||
                std::fread(&at.length, sizeof at.length, 1, file.get()) != 1) {
                broken = true;
                return false;
            }
            // `from_disk` is reused for every record, so the view in `record` lasts only until the
            // next call.
            from_disk.resize(at.length);
            if (at.length && std::fread(from_disk.data(), 1, at.length, file.get()) != at.length) {
                broken = true;
                return false;
            }
            record = from_disk;
            return true;
        }
        // Held records come after the file's, since add() moves everything held to the file and
        // then clears it.
        if (held_left == 0) return false;
        --held_left;
        if (held.size() < kHeaderBytes) {
            broken = true;
            return false;
        }
        // memcpy because the header sits at any byte offset in `held`, not aligned.
        std::memcpy(&at.key, held.data(), sizeof at.key);
        std::memcpy(&at.number, held.data() + sizeof at.key, sizeof at.number);
        std::memcpy(&at.length, held.data() + sizeof at.key + sizeof at.number, sizeof at.length);
        held.remove_prefix(kHeaderBytes);
        if (held.size() < at.length) {
            broken = true;
            return false;
        }
        record = held.substr(0, at.length);
        held.remove_prefix(at.length);
        return true;
    }
};

Spool::Spool(fs::path prefix, std::size_t held_bytes) : prefix_(std::move(prefix)), held_bytes_(held_bytes) {}

Spool::~Spool() {
    // Only streams that opened a file have one to close and remove.
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (streams_[i].fd < 0) continue;
        ::close(streams_[i].fd);
        std::error_code ec;
        fs::remove(file_of(i), ec);
    }
}

fs::path Spool::file_of(std::size_t stream) const {
    // Appended, not `"." + std::string` (GCC 12 warns falsely on that at -O3).
    std::string name = prefix_.string();
    name.append(".").append(std::to_string(stream));
    return name;
}

void Spool::fail(const std::string& what) const {
    // Only the first failure's text is kept; later ones only set the flag again.
    if (error_.empty()) error_ = what;
    failed_.store(true, std::memory_order_relaxed);
}

void Spool::add(std::size_t stream, double key, std::string_view record) {
    // A number is used up even when the record is then dropped, so numbers match count() and the
    // numbers callers give to extra items.
    const std::uint64_t number = count_++;
    if (stream >= streams_.size()) streams_.resize(stream + 1);
    Stream& s = streams_[stream];
    if (!error_.empty()) return;  // what is lost is lost: merge() says so
    const std::uint32_t length = std::uint32_t(record.size());
    s.held.append(reinterpret_cast<const char*>(&key), sizeof key);
    s.held.append(reinterpret_cast<const char*>(&number), sizeof number);
    s.held.append(reinterpret_cast<const char*>(&length), sizeof length);
    s.held.append(record);
    ++s.held_records;
    held_total_ += kHeaderBytes + record.size();
    bytes_.fetch_add(kHeaderBytes + record.size(), std::memory_order_relaxed);
    // Writes only past the bound and, after a disk without room, not before `retry_at`. Example:
    // held_bytes 64 KiB, no room found at 70 KiB held gives retry_at 134 KiB. retry_at 0 never
    // holds back.
    if (s.held.size() <= held_bytes_ || s.held.size() < s.retry_at) return;
    // To the stream's file. Without room on the disk what cannot be written stays held,
    // up to a bound; any other failure loses what follows (and the spool says so).
    auto no_room = [&](int e) {
        if (e != ENOSPC && e != EDQUOT) return false;
        waiting_.store(true, std::memory_order_relaxed);
        s.retry_at = s.held.size() + held_bytes_;
        // Past this total the spool fails, and from then on add() returns before keeping anything.
        if (held_total_ > kHeldWithoutRoom) {
            char when[64];
            std::snprintf(when, sizeof when, "%.3f", key);
            fail(file_of(stream).string() + ": " + std::strerror(e) + ", for longer than " +
                 std::to_string(kHeldWithoutRoom >> 20) + " MiB could wait; nothing from " + when + " on is kept");
        }
        return true;
    };
    if (s.fd < 0) {
        // O_TRUNC empties any file already at this path, so reads start from this spool's own
        // records.
        s.fd = ::open(file_of(stream).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (s.fd < 0) {
            const int e = errno;
            if (!no_room(e)) fail(file_of(stream).string() + ": " + std::strerror(e));
            return;
        }
    }
    std::size_t done = 0;
    // Writing at `file_bytes`, which moves only after a whole write, makes a retry overwrite any
    // partial tail of an earlier failed write.
    if (const int e = sim::write_all_at(s.fd, s.held, s.file_bytes, done)) {
        if (!no_room(e)) fail(file_of(stream).string() + ": " + std::strerror(e));
        return;  // the records read back are the whole ones counted below, whatever follows them
    }
    s.file_bytes += s.held.size();
    s.on_disk += s.held_records;
    held_total_ -= s.held.size();
    s.held.clear();
    s.held_records = 0;
    s.retry_at = 0;
    // Recomputed over every stream, since others may still be waiting after this one succeeded.
    waiting_.store(std::any_of(streams_.begin(), streams_.end(), [](const Stream& x) { return x.retry_at > 0; }),
                   std::memory_order_relaxed);
}

bool Spool::merge(std::span<const Item> extra, const std::function<bool(std::string_view)>& each) const {
    std::vector<Reader> readers;
    readers.reserve(streams_.size() + 1);
    bool broken = false;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        Reader r;
        if (!open(i, r)) return false;
        // Streams with no records get no reader.
        if (r.on_disk + r.held_left > 0) readers.push_back(std::move(r));
    }
    // The extra records as one more stream, in order.
    std::vector<const Item*> sorted;
    for (const Item& i : extra) sorted.push_back(&i);
    // Same order as the heap, so the extra items enter it smallest first.
    std::sort(sorted.begin(), sorted.end(),
              [](const Item* a, const Item* b) { return a->key != b->key ? a->key < b->key : a->number < b->number; });
    std::size_t next_extra = 0;
    auto advance = [&](Reader& r) {
        if (!r.extra) return r.next(broken);
        if (next_extra >= sorted.size()) return false;
        r.item = sorted[next_extra++];
        // Filling `at` lets the heap compare an extra item exactly like a stream record.
        r.at = {r.item->key, r.item->number, std::uint32_t(r.item->record.size())};
        return true;
    };
    readers.emplace_back().extra = true;

    // priority_queue puts its greatest element on top, so this "greater than" puts the smallest
    // (key, number) on top. Example: key 5.0 with number 3 comes before key 5.0 with number 7.
    auto later = [&](std::size_t a, std::size_t b) {
        const Header& x = readers[a].at;
        const Header& y = readers[b].at;
        return x.key != y.key ? x.key > y.key : x.number > y.number;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    for (std::size_t i = 0; i < readers.size(); ++i)
        if (advance(readers[i])) heap.push(i);
    while (!heap.empty()) {
        const std::size_t i = heap.top();
        heap.pop();
        Reader& r = readers[i];
        // `item` is set only on the extra reader. Stopping early from `each` is not a failure: the
        // result reflects only errors or cut streams found so far.
        if (!each(r.item ? std::string_view(r.item->record) : r.record)) return error_.empty() && !broken;
        if (advance(r)) heap.push(i);
    }
    // `broken` is shared by all readers, so any cut stream fails the merge.
    if (broken) fail(prefix_.string() + ": a stream was cut short");
    return error_.empty();
}

bool Spool::open(std::size_t stream, Reader& r) const {
    const Stream& s = streams_[stream];
    // A separate handle reads the file from its start; "e" asks for close-on-exec.
    if (s.fd >= 0 && s.on_disk > 0) {
        r.file.reset(std::fopen(file_of(stream).c_str(), "rbe"));
        if (!r.file) {
            fail(file_of(stream).string() + ": " + std::strerror(errno));
            return false;
        }
        r.on_disk = s.on_disk;
    }
    // A view into the stream's buffer: valid only while no add() changes it.
    r.held = s.held;
    r.held_left = s.held_records;
    return true;
}

bool Spool::read(std::size_t stream, const std::function<bool(std::string_view)>& each) const {
    Reader r;
    // A stream never added to has nothing to read; the result still reports any earlier failure.
    if (stream >= streams_.size() || !open(stream, r)) return error_.empty();
    bool broken = false;
    while (r.next(broken))
        if (!each(r.record)) break;
    if (broken) fail(file_of(stream).string() + ": cut short");
    return error_.empty();
}

// ------------------------------------------------------------------------------------

RecordWriter& RecordWriter::number(double v) {
    // Bytes in the machine's own order, so records are meant to be read back by the same build.
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

RecordWriter& RecordWriter::flag(bool v) {
    out_ += v ? '\1' : '\0';
    return *this;
}

RecordWriter& RecordWriter::count(std::uint64_t v) {
    out_.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

RecordWriter& RecordWriter::text(std::string_view v) {
    // The length goes first as an 8-byte count.
    count(v.size());
    out_.append(v);
    return *this;
}

bool RecordReader::take(void* to, std::size_t n) {
    // Once a read fails, every later one also fails and yields zeros, so a caller may read all
    // fields and check ok() once.
    if (!ok_ || in_.size() < n) {
        ok_ = false;
        std::memset(to, 0, n);
        return false;
    }
    std::memcpy(to, in_.data(), n);
    in_.remove_prefix(n);
    return true;
}

double RecordReader::number() {
    double v;
    take(&v, sizeof v);
    return v;
}

bool RecordReader::flag() {
    char c;
    take(&c, 1);
    // On a failed read `c` was zeroed, so this gives false.
    return c != 0;
}

std::uint64_t RecordReader::count() {
    std::uint64_t v;
    take(&v, sizeof v);
    return v;
}

std::string RecordReader::text() {
    const std::uint64_t n = count();
    // A length larger than what remains fails instead of reading past the end.
    if (!ok_ || in_.size() < n) {
        ok_ = false;
        return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
}

}  // namespace analysis
