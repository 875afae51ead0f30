#include "out_folder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>

#include "analysis/exchange.h"
#include "out_lock.h"
#include "sim/files/file_write.h"

namespace runner {

namespace fs = std::filesystem;

namespace {

constexpr const char* kManifest = "manifest.txt";
// An earlier run's output on its way out.
const std::string kAsidePrefix = ".orvenet-sim.old.";
// Room kept on the disk while the run goes on, given back for its last files.
constexpr const char* kReserve = ".orvenet-sim.reserve";
constexpr std::size_t kReserveBytes = 256 * 1024;

// Writes `bytes` over `file` where it stands, without a new file: a full disk may still
// take what fits in the room the file has. False when it did not take it whole.
bool overwrite_in_place(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    std::size_t done = 0;
    bool whole = sim::write_all_at(fd, bytes, 0, done) == 0;
    if (::ftruncate(fd, off_t(whole ? bytes.size() : 0)) != 0) whole = false;
    ::close(fd);
    return whole;
}

// The names a run writes into its out folder.
bool is_output_name(const std::string& name) {
    static const char* const fixed[] = {"readouts.csv", "contacts.csv", "visibility.csv", "timeline.png",
                                        "signal.png",   "report.html",  "map-final.png",  "controller.png",
                                        kFinal,         kFinalAside,    "host.log",       kManifest,
                                        "run.czml",     "predicted.csv", "links.csv", "budget.png", "doppler.png"};
    for (const char* f : fixed)
        if (name == f) return true;
    if (analysis::is_oem_file_name(name)) return true;
    // Left by a run that did not end: its spools, its outputs set aside, its reserve and
    // probe, and the temporary files its outputs were written through (".NAME.XXXXXX").
    if (name.rfind(kSpoolPrefix, 0) == 0 || name.rfind(kAsidePrefix, 0) == 0 || name == kReserve ||
        name.rfind(".orvenet-sim.probe.", 0) == 0)
        return true;
    const bool temporary =
        name.size() > 8 && name[0] == '.' && name[1] != '.' && name[name.size() - 7] == '.' &&
        std::all_of(name.end() - 6, name.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
    if (temporary && is_output_name(name.substr(1, name.size() - 8))) return true;
    // map-NNNNNN.png: six or more digits of simulation time
    if (name.size() < 14 || name.rfind("map-", 0) != 0 || !name.ends_with(".png")) return false;
    return std::all_of(name.begin() + 4, name.end() - 4, [](char c) { return c >= '0' && c <= '9'; });
}

std::string utc_now() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

}  // namespace

// Writes `bytes` to `file` (see sim::write_file): empty when it did, else why not.
std::string write_or_reason(const fs::path& file, std::string_view bytes) {
    try {
        sim::write_file(file, bytes);
        return {};
    } catch (const sim::FileWriteError& e) {
        return e.reason();
    }
}

OutFolder::OutFolder(fs::path dir, fs::path input, std::string command)
    : dir_(std::move(dir)), input_(std::move(input)), command_(std::move(command)), started_(utc_now()) {}

OutFolder::~OutFolder() { give_back_reserve(); }

void OutFolder::take() {
    std::error_code ec;
    fs::create_directories(dir_, ec);
    if (ec) throw OutputError("cannot create the folder " + dir_.string() + ": " + ec.message());
    // A start that is refused leaves the earlier run's files as they were: the folder is
    // tried first, and the manifest written before anything of the earlier run goes.
    if (const std::string why = cannot_take_a_run(dir_); !why.empty()) throw OutputError(why);
    // The manifest first: from now on the folder says which run its files belong to.
    if (!write_manifest("running", "")) throw OutputError("cannot write " + failures_.front());
    remove_earlier_outputs();
}

bool OutFolder::has(const fs::path& file) const { return std::find(files_.begin(), files_.end(), file) != files_.end(); }

void OutFolder::remove_earlier_outputs() {
    std::error_code ec;
    std::vector<fs::path> earlier;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
        const std::string name = entry.path().filename().string();
        if (!is_output_name(name) || name == kManifest) continue;  // the manifest is this run's already
        const fs::file_status st = entry.symlink_status(ec);
        if (!fs::is_regular_file(st) && !fs::is_symlink(st)) continue;  // a folder of the user's stays
        if (!input_.empty() && fs::equivalent(entry.path(), input_, ec)) continue;
        earlier.push_back(entry.path());
    }
    // Each renamed out of the way now, and removed on a thread of its own: a removal
    // frees the file's blocks, ten times a rename's cost.
    std::vector<fs::path> aside;
    for (const fs::path& file : earlier) {
        const std::string name = file.filename().string();
        if (name.rfind(kAsidePrefix, 0) == 0) {
            aside.push_back(file);
            continue;
        }
        fs::path to = dir_ / (kAsidePrefix + name);
        fs::rename(file, to, ec);
        if (ec) fs::remove(file, ec);
        else aside.push_back(std::move(to));
    }
    removing_ = std::async(std::launch::async, [aside = std::move(aside)] {
        std::error_code ignored;
        for (const fs::path& file : aside) fs::remove(file, ignored);
    });
}

void OutFolder::fail(const fs::path& file, const std::string& reason) {
    failures_.push_back(file.string() + ": " + reason);
}

void OutFolder::write(const std::string& name, std::string_view bytes) {
    const fs::path file = dir_ / name;
    if (const std::string reason = write_or_reason(file, bytes); reason.empty()) files_.push_back(file);
    else fail(file, reason);
}

void OutFolder::write_streamed(const std::string& name, std::string_view header,
                               const std::function<bool(const std::function<void(std::string_view)>&)>& rows,
                               const std::function<std::string()>& unreadable) {
    const fs::path file = dir_ / name;
    struct Unreadable {};
    try {
        sim::write_file(file, [&](const std::function<void(std::string_view)>& put) {
            put(header);
            if (!rows(put)) throw Unreadable{};
        });
        files_.push_back(file);
    } catch (const sim::FileWriteError& e) {
        fail(file, e.reason());
    } catch (const Unreadable&) {
        fail(file, "what the run found, kept on disk, could not be read whole: " + unreadable());
    }
}

void OutFolder::make_reserve() {
    const fs::path file = dir_ / kReserve;
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;  // a run without it still runs; its end may find less room
    const bool whole = sim::write_all(fd, std::string(kReserveBytes, '\0')) == 0;
    ::close(fd);
    if (!whole) ::unlink(file.c_str());
}

void OutFolder::give_back_reserve() {
    std::error_code ec;
    fs::remove(dir_ / kReserve, ec);
}

bool OutFolder::write_manifest(const std::string& status, const std::string& note) {
    std::ostringstream m;
    m << "orvenet-sim run\n";
    if (!command_.empty()) m << "command: " << command_ << "\n";
    if (!input_.empty()) m << "scenario: " << input_.string() << "\n";
    m << "started: " << started_ << "\n";
    if (status != "running") m << "ended: " << utc_now() << "\n";
    m << "status: " << status << "\n";
    if (!note.empty()) m << "note: " << note << "\n";
    m << "files:\n";
    for (const auto& f : files_) m << "  " << f.filename().string() << "\n";
    if (!failures_.empty()) {
        m << "not written:\n";
        for (const auto& f : failures_) m << "  " << f << "\n";
    }
    try {
        sim::write_file(dir_ / kManifest, m.str());
        return true;
    } catch (const sim::FileWriteError& e) {
        // Never left saying "running" for a run that ended: written over in place, into
        // the room the manifest has already, when a new file finds none.
        if (status != "running") overwrite_in_place(dir_ / kManifest, m.str());
        fail(dir_ / kManifest, e.reason());
        return false;
    }
}

}  // namespace runner
