// The report as an output of the run: the link's history step by step, and at the end
// the pictures (timeline.png, signal.png, the windows as the run left them) and
// report.html with them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/contacts.h"
#include "analysis/report.h"
#include "sim/ui/raster.h"

namespace runner {

class OutFolder;

class ReportOutput {
public:
    // A step's readouts (on one thread, in step order).
    void add(const analysis::ReadoutRow& row) { signal_.add(row); }
    // The span of the rows so far; `otherwise` before the first.
    double first_time(double otherwise) const { return signal_.empty() ? otherwise : signal_.first_time(); }
    double last_time(double otherwise) const { return signal_.empty() ? otherwise : signal_.last_time(); }

    // The pictures into `folder`: the contacts' timeline, the link, `more` (other outputs'
    // drawings) and `windows` (file name and picture; none: the window was not open),
    // titled after `subject`.
    void write_pictures(OutFolder& folder, analysis::TimelineLayout timeline, const std::string& subject,
                        double start_mjd, std::vector<std::pair<std::string, analysis::Drawing>> more,
                        const std::vector<std::pair<std::string, std::optional<sim::Raster>>>& windows);
    // report.html: `page` with the pictures written.
    void write_page(OutFolder& folder, analysis::ReportPage& page) const;

private:
    analysis::SignalHistory signal_;
    std::map<std::string, std::string> pictures_;  // those on the disk, by file name
};

}  // namespace runner
