// The report as an output of the run: the link's history step by step, and at the end
// the pictures (timeline.png, signal.png, the windows as the run left them) and
// report.html with them.
#pragma once

#include <functional>
#include <future>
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

    // The pictures into `folder`, titled after `subject`. First those that need nothing of
    // the findings, begun while the findings are written: the link, `more` (other outputs'
    // pictures, by file name, each drawn when called) and `windows` (file name and picture,
    // which must outlive write_pictures(); none: the window was not open). Then the
    // contacts' timeline, and all of them waited for. Nothing else may draw with Cairo
    // in between: the charts are drawn on a thread of their own meanwhile.
    void begin_pictures(OutFolder& folder, const std::string& subject, double start_mjd,
                        std::vector<std::pair<std::string, std::function<analysis::Drawing()>>> more,
                        const std::vector<std::pair<std::string, std::optional<sim::Raster>>>& windows);
    void write_pictures(OutFolder& folder, analysis::TimelineLayout timeline, const std::string& subject,
                        double start_mjd);
    // report.html: `page` with the pictures written.
    void write_page(OutFolder& folder, analysis::ReportPage& page) const;

private:
    struct Picture {
        std::string bytes, error;  // error: why its file could not be written
    };
    // `png()`: the picture's bytes, made and written on a thread of its own.
    template <class Png>
    std::pair<std::string, std::future<Picture>> encode(OutFolder& folder, const std::string& name, Png png);

    analysis::SignalHistory signal_;
    using Making = std::vector<std::pair<std::string, std::future<Picture>>>;  // by file name
    std::future<Making> charts_;  // drawn one after the other, each encoded once drawn
    Making windows_;
    std::map<std::string, std::string> pictures_;  // those on the disk, by file name
};

}  // namespace runner
