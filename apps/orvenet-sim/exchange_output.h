// The run's files for other tools as an output of the run: the focus vessel's and the
// network's samples as the run goes (kept on disk), and at the end an OEM per focus vessel
// (focus.oem, or focus-NAME.oem when several had the focus) and run.czml.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/exchange.h"
#include "analysis/visibility.h"

namespace sim {
class Simulator;
}

namespace runner {

class OutFolder;

class ExchangeOutput {
public:
    ExchangeOutput(const std::filesystem::path& spool, const std::vector<analysis::VisibilityAnalysis::Target>& targets);

    // A sample of `s` when one is due (or `always`, the end's). `room` says whether the
    // out folder has room for more samples: without it the samples stop (all but the
    // end's), and stopped_at() says from when.
    void sample(const sim::Simulator& sim, const analysis::NetworkSample& s, bool always,
                const std::function<bool()>& room);
    // A file written, or why not (empty).
    struct Written {
        std::filesystem::path file;
        std::string error;
    };
    // The files, into `folder`: `scenario` names the run in them, t0 and t1 its span;
    // `contacts` hands over the run's contacts (run.czml's links). It only reads `folder`
    // (the end's other outputs are made meanwhile): what it wrote is named in the folder
    // with record().
    std::vector<Written> write(const OutFolder& folder, double start_mjd, double t0, double t1,
                               const std::string& scenario,
                               const std::function<bool(const std::function<bool(const analysis::Contact&)>&)>& contacts);
    static void record(OutFolder& folder, const std::vector<Written>& written);

    // The samples kept so far, bytes; whether some wait for room on the disk, or were lost.
    std::uint64_t bytes() const { return files_.bytes(); }
    bool waiting() const { return files_.waiting(); }
    bool failed() const { return files_.failed(); }
    // Where the samples stopped for the size limit (NaN: they did not).
    double stopped_at() const { return stopped_at_.load(); }

private:
    analysis::ExchangeFiles files_;
    std::vector<std::optional<VECTOR3>> fixed_;  // the network's places in the last sample
    std::atomic<double> stopped_at_{NAN};
};

}  // namespace runner
