#include "spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>

namespace analysis {

namespace fs = std::filesystem;

namespace {

// A record as it is kept: its key, its number, the length of its bytes, the bytes.
struct Header {
    double key;
    std::uint64_t number;
    std::uint32_t length;
};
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
            if (std::fread(&at.key, sizeof at.key, 1, file.get()) != 1 ||
                std::fread(&at.number, sizeof at.number, 1, file.get()) != 1 ||
                std::fread(&at.length, sizeof at.length, 1, file.get()) != 1) {
                broken = true;
                return false;
            }
            from_disk.resize(at.length);
            if (at.length && std::fread(from_disk.data(), 1, at.length, file.get()) != at.length) {
                broken = true;
                return false;
            }
            record = from_disk;
            return true;
        }
        if (held_left == 0) return false;
        --held_left;
        if (held.size() < kHeaderBytes) {
            broken = true;
            return false;
        }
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
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        if (!streams_[i].file) continue;
        std::fclose(streams_[i].file);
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
    if (error_.empty()) error_ = what;
}

void Spool::add(std::size_t stream, double key, std::string_view record) {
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
    bytes_.fetch_add(kHeaderBytes + record.size(), std::memory_order_relaxed);
    if (s.held.size() <= held_bytes_) return;
    // To the stream's file; what cannot be written stays held (and the spool says so).
    if (!s.file) {
        s.file = std::fopen(file_of(stream).c_str(), "w+be");
        if (!s.file) return fail(file_of(stream).string() + ": " + std::strerror(errno));
    }
    if (std::fwrite(s.held.data(), 1, s.held.size(), s.file) != s.held.size())
        return fail(file_of(stream).string() + ": " + std::strerror(errno ? errno : EIO));
    s.on_disk += s.held_records;
    s.held.clear();
    s.held_records = 0;
}

bool Spool::merge(std::span<const Item> extra, const std::function<bool(std::string_view)>& each) const {
    std::vector<Reader> readers;
    readers.reserve(streams_.size() + 1);
    bool broken = false;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        Reader r;
        if (!open(i, r)) return false;
        if (r.on_disk + r.held_left > 0) readers.push_back(std::move(r));
    }
    // The extra records as one more stream, in order.
    std::vector<const Item*> sorted;
    for (const Item& i : extra) sorted.push_back(&i);
    std::sort(sorted.begin(), sorted.end(),
              [](const Item* a, const Item* b) { return a->key != b->key ? a->key < b->key : a->number < b->number; });
    std::size_t next_extra = 0;
    auto advance = [&](Reader& r) {
        if (!r.extra) return r.next(broken);
        if (next_extra >= sorted.size()) return false;
        r.item = sorted[next_extra++];
        r.at = {r.item->key, r.item->number, std::uint32_t(r.item->record.size())};
        return true;
    };
    readers.emplace_back().extra = true;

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
        if (!each(r.item ? std::string_view(r.item->record) : r.record)) return error_.empty() && !broken;
        if (advance(r)) heap.push(i);
    }
    if (broken) fail(prefix_.string() + ": a stream was cut short");
    return error_.empty();
}

bool Spool::open(std::size_t stream, Reader& r) const {
    const Stream& s = streams_[stream];
    if (s.file && s.on_disk > 0) {
        if (std::fflush(s.file) != 0) {
            fail(file_of(stream).string() + ": " + std::strerror(errno));
            return false;
        }
        r.file.reset(std::fopen(file_of(stream).c_str(), "rbe"));
        if (!r.file) {
            fail(file_of(stream).string() + ": " + std::strerror(errno));
            return false;
        }
        r.on_disk = s.on_disk;
    }
    r.held = s.held;
    r.held_left = s.held_records;
    return true;
}

bool Spool::read(std::size_t stream, const std::function<bool(std::string_view)>& each) const {
    Reader r;
    if (stream >= streams_.size() || !open(stream, r)) return error_.empty();
    bool broken = false;
    while (r.next(broken))
        if (!each(r.record)) break;
    if (broken) fail(file_of(stream).string() + ": cut short");
    return error_.empty();
}

// ------------------------------------------------------------------------------------

RecordWriter& RecordWriter::number(double v) {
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
    count(v.size());
    out_.append(v);
    return *this;
}

bool RecordReader::take(void* to, std::size_t n) {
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
    return c != 0;
}

std::uint64_t RecordReader::count() {
    std::uint64_t v;
    take(&v, sizeof v);
    return v;
}

std::string RecordReader::text() {
    const std::uint64_t n = count();
    if (!ok_ || in_.size() < n) {
        ok_ = false;
        return {};
    }
    std::string s(in_.substr(0, n));
    in_.remove_prefix(n);
    return s;
}

}  // namespace analysis
