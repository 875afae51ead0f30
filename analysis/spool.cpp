#include "spool.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <queue>

namespace analysis {

namespace fs = std::filesystem;

namespace {

// A record on disk: its key, its number, the length of its bytes, the bytes.
struct Header {
    double key;
    std::uint64_t number;
    std::uint32_t length;
};

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// The records of one stream, read back one at a time.
struct Reader {
    std::unique_ptr<std::FILE, FileCloser> file;
    std::uint64_t left = 0;  // records still to read
    Header at{};
    std::string record;
    const Spool::Item* item = nullptr;  // or the extra record at hand

    // The next record into `at` and `record`; false at the end or on a short read
    // (`broken` then says so).
    bool next(bool& broken) {
        if (left == 0) return false;
        --left;
        if (std::fread(&at.key, sizeof at.key, 1, file.get()) != 1 ||
            std::fread(&at.number, sizeof at.number, 1, file.get()) != 1 ||
            std::fread(&at.length, sizeof at.length, 1, file.get()) != 1) {
            broken = true;
            return false;
        }
        record.resize(at.length);
        if (at.length && std::fread(record.data(), 1, at.length, file.get()) != at.length) {
            broken = true;
            return false;
        }
        return true;
    }
};

}  // namespace

Spool::Spool(fs::path prefix) : prefix_(std::move(prefix)) {}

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
    if (!s.file) {
        s.file = std::fopen(file_of(stream).c_str(), "w+be");
        if (!s.file) return fail(file_of(stream).string() + ": " + std::strerror(errno));
    }
    const Header h{key, number, std::uint32_t(record.size())};
    if (std::fwrite(&h.key, sizeof h.key, 1, s.file) != 1 || std::fwrite(&h.number, sizeof h.number, 1, s.file) != 1 ||
        std::fwrite(&h.length, sizeof h.length, 1, s.file) != 1 ||
        (!record.empty() && std::fwrite(record.data(), 1, record.size(), s.file) != record.size()))
        return fail(file_of(stream).string() + ": " + std::strerror(errno ? errno : EIO));
    ++s.records;
    bytes_.fetch_add(sizeof h.key + sizeof h.number + sizeof h.length + record.size(), std::memory_order_relaxed);
}

bool Spool::merge(std::span<const Item> extra, const std::function<bool(std::string_view)>& each) const {
    std::vector<Reader> readers;
    readers.reserve(streams_.size() + 1);
    bool broken = false;
    for (std::size_t i = 0; i < streams_.size(); ++i) {
        const Stream& s = streams_[i];
        if (!s.file || s.records == 0) continue;
        if (std::fflush(s.file) != 0) {
            fail(file_of(i).string() + ": " + std::strerror(errno));
            return false;
        }
        Reader r;
        r.file.reset(std::fopen(file_of(i).c_str(), "rbe"));
        if (!r.file) {
            fail(file_of(i).string() + ": " + std::strerror(errno));
            return false;
        }
        r.left = s.records;
        readers.push_back(std::move(r));
    }
    // The extra records as one more stream, in order.
    std::vector<const Item*> sorted;
    for (const Item& i : extra) sorted.push_back(&i);
    std::sort(sorted.begin(), sorted.end(),
              [](const Item* a, const Item* b) { return a->key != b->key ? a->key < b->key : a->number < b->number; });
    std::size_t next_extra = 0;
    auto advance = [&](Reader& r) {
        if (r.file) return r.next(broken);
        if (next_extra >= sorted.size()) return false;
        r.item = sorted[next_extra++];
        r.at = {r.item->key, r.item->number, std::uint32_t(r.item->record.size())};
        return true;
    };
    readers.emplace_back();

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
        if (!each(r.item ? std::string_view(r.item->record) : std::string_view(r.record))) return error_.empty() && !broken;
        if (advance(r)) heap.push(i);
    }
    if (broken) fail(prefix_.string() + ": a stream was cut short");
    return error_.empty();
}

bool Spool::read(std::size_t stream, const std::function<bool(std::string_view)>& each) const {
    if (stream >= streams_.size() || !streams_[stream].file || streams_[stream].records == 0) return error_.empty();
    const Stream& s = streams_[stream];
    if (std::fflush(s.file) != 0) {
        fail(file_of(stream).string() + ": " + std::strerror(errno));
        return false;
    }
    Reader r;
    r.file.reset(std::fopen(file_of(stream).c_str(), "rbe"));
    if (!r.file) {
        fail(file_of(stream).string() + ": " + std::strerror(errno));
        return false;
    }
    r.left = s.records;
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
