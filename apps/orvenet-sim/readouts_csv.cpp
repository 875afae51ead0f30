/*
 * Builds each step's readouts.csv row in one reused string and hands it to a RowFile, which writes
 * whole rows, holds them when the disk is full, or gives them up. Once the room callback refuses a
 * row, add() stops for good and records the time for limit_note(). flush(), close() and closed()
 * turn the RowFile's errno, waiting_since() and lost_from() into reasons for the out folder, and
 * disk_note() does the same for the summary.
 */
#include "readouts_csv.h"

#include <cmath>
#include <cstring>

#include "analysis/formats.h"
#include "out_folder.h"

namespace runner {

bool ReadoutsCsv::open(const std::filesystem::path& file, double time) {
    file_ = file;
    // On failure the errno stays in rows_, where error() reads it.
    if (!rows_.open(file)) return false;
    static constexpr const char* kHeader =
        "time_s,mjd,focus,altitude_m,band,antenna,station,station_strength,station_lag,relay,relay_strength,relay_lag\n";
    rows_.add(kHeader, time);
    // Room for a typical row, so building rows does not allocate each step.
    line_.reserve(160);
    return true;
}

void ReadoutsCsv::add(const analysis::ReadoutRow& r, const std::function<bool(std::size_t)>& room) {
    // Both stops are permanent: after an error or a refused row, no later row is added.
    if (rows_.error() || full_.load(std::memory_order_relaxed)) return;
    // std::to_chars writes what printf's %.12g and %.1f would, without the locale and the
    // formatting machinery: this runs every step.
    using analysis::csv_field;
    std::string& line = line_;
    line.clear();
    analysis::append_seconds(line, r.time);
    line += ',';
    analysis::append_number(line, r.mjd, std::chars_format::general, 12);
    line += ',';
    line += csv_field(r.focus);
    line += ',';
    analysis::append_number(line, r.altitude, std::chars_format::fixed, 1);
    line += ',';
    line.append(r.band).append(",").append(r.antenna).append(",");
    line.append(csv_field(r.station)).append(",").append(csv_field(r.station_strength)).append(",");
    line.append(csv_field(r.station_lag)).append(",").append(csv_field(r.relay)).append(",");
    line.append(csv_field(r.relay_strength)).append(",").append(csv_field(r.relay_lag)).append("\n");
    // A refused row is dropped whole. full_at_ is set before the release store, so the acquire
    // load in limit_note() on another thread sees it.
    if (!room(line.size())) {
        full_at_ = r.time;
        full_.store(true, std::memory_order_release);
        return;
    }
    rows_.add(line, r.time);
}

bool ReadoutsCsv::flush(std::uintmax_t& size, std::string& error) {
    // A closed file has no errno, so a fixed text stands in for strerror.
    if (!rows_.is_open() || rows_.error()) {
        error = rows_.error() ? std::strerror(rows_.error()) : "readouts.csv is closed";
        return false;
    }
    // A flush that fails with no errno means rows are held for want of room, from waiting_since()
    // on.
    if (!rows_.flush()) {
        error = rows_.error() ? std::strerror(rows_.error())
                              : "no room on the disk for the rows held since simulation time " +
                                    analysis::seconds_text(rows_.waiting_since()) + " s";
        return false;
    }
    size = rows_.written();
    return true;
}

void ReadoutsCsv::closed(int error, OutFolder& folder) {
    if (!error) return;
    // The rows not written: those held for want of room, or let go.
    const double lost = std::isnan(rows_.waiting_since()) ? rows_.lost_from() : rows_.waiting_since();
    folder.fail(file_, std::isnan(lost) ? std::strerror(error)
                                        : "the rows from simulation time " + analysis::seconds_text(lost) +
                                              " s on are not in it: " + std::strerror(error));
    folder.unwritten(file_);
}

std::string ReadoutsCsv::limit_note() const {
    if (!full_.load(std::memory_order_acquire)) return {};
    return "readouts.csv stopped at simulation time " + analysis::seconds_text(full_at_) +
           " s: the out folder reached its size limit (--max-out)";
}

std::string ReadoutsCsv::disk_note() const {
    // Rows given up take precedence over rows still waiting.
    if (const double lost = rows_.lost_from(); !std::isnan(lost))
        return "no room on the disk: readouts.csv has no rows from simulation time " + analysis::seconds_text(lost) +
               " s on";
    if (const double since = rows_.waiting_since(); !std::isnan(since))
        // (No running figure in it: each new note goes to the log.)
        return "no room on the disk since simulation time " + analysis::seconds_text(since) +
               " s: readouts.csv's rows wait in memory and are written when room returns";
    return {};
}

}  // namespace runner
