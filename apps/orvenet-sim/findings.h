// What the run finds, kept on disk as it comes (hidden files in the out folder, removed
// with the run), so that memory does not grow with the run: the contacts (a stream per
// kind), the visibility windows (one per network vessel) and the gaps with no station.
// Read back in order, those still open closed where the run stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "analysis/contacts.h"
#include "analysis/spool.h"
#include "analysis/visibility.h"

namespace runner {

class Findings {
public:
    // Spools named `prefix`NAME; the windows `analysis` closes are kept too (on whichever
    // thread it runs: whoever reads them makes sure it is done first).
    Findings(const std::filesystem::path& prefix, analysis::VisibilityAnalysis& analysis);

    // A step's readouts: the contacts and the gaps they make.
    void add(const analysis::ReadoutRow& row);

    // Each calls `each` with every item in order (false from it stops), and is false when
    // the spool could not be written or read whole. The windows still open come from
    // `analysis`, the open gap ends at `last_time`.
    bool each_contact(const std::function<bool(const analysis::Contact&)>& each) const;
    bool each_window(const analysis::VisibilityAnalysis& analysis,
                     const std::function<bool(const analysis::VisibilityWindow&)>& each) const;
    bool each_gap(double last_time, const std::function<bool(const analysis::Gap&)>& each) const;
    // Why a spool could not be read whole.
    std::string contacts_error() const { return contacts_.error(); }
    std::string windows_error() const { return windows_.error(); }
    std::string gaps_error() const { return gaps_.error(); }

    // The contacts that ended from the `from`th on (the last `max` at most), those still
    // open, and how many there were: what a live view adds, at a cost that does not grow
    // with the run.
    std::vector<analysis::Contact> ended_contacts_since(std::size_t& from, std::size_t max) const {
        return tracker_.ended_since(from, max);
    }
    std::vector<analysis::Contact> open_contacts() const { return tracker_.open(); }
    std::size_t contact_count() const { return tracker_.count(); }

    // The bytes kept; whether some wait for room on the disk, or were lost (any thread).
    std::uintmax_t bytes() const { return contacts_.bytes() + windows_.bytes() + gaps_.bytes(); }
    bool waiting() const { return contacts_.waiting() || windows_.waiting() || gaps_.waiting(); }
    bool failed() const { return contacts_.failed() || windows_.failed() || gaps_.failed(); }

private:
    analysis::Spool contacts_, windows_, gaps_;
    analysis::ContactTracker tracker_;
    double gap_since_ = -1;  // the open gap's start (none: < 0)
    std::string gap_focus_;
};

}  // namespace runner
