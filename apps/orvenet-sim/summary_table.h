// The run's summary tables, a section per focus vessel: per network vessel the time it
// was visible beside the time it served, its contacts, first acquisition and last loss
// (and with a link budget the data its contacts sent and their least margin); then the
// gaps with no station.
#pragma once

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "analysis/contacts.h"
#include "analysis/visibility.h"

namespace runner {

// Simulation seconds as the summary writes them: "5570 s".
std::string format_time(double seconds);
// A data volume as the summary writes it: "53.9 Mbit", "2.21 Gbit", "-" for none.
std::string volume_text(double bits);

// The summary's tables, a section per focus vessel: per network vessel the time it was
// visible beside the time it served, its contacts, first acquisition and last loss; then
// the gaps with no station. Fed with every contact (by acquisition), then every window,
// then every gap.
class SummaryTable {
public:
    void add(const analysis::Contact& k) {
        seen(contact_foci_, k.focus);
        Row& r = row(k.focus, k.vessel, k.kind);
        r.served += k.loss - k.acquisition;
        if (!std::isnan(k.volume_bits)) {
            r.bits = (std::isnan(r.bits) ? 0 : r.bits) + k.volume_bits;
            volumes_ = true;
        }
        if (!std::isnan(k.least_margin_db) && !(r.least_margin <= k.least_margin_db)) r.least_margin = k.least_margin_db;
        if (r.contacts++ == 0) r.first = k.acquisition;
        r.last = k.loss;
    }
    void add(const analysis::VisibilityWindow& w) {
        seen(window_foci_, w.focus);
        Row& r = row(w.focus, w.vessel, analysis::kind_name(w.kind));
        r.kind = analysis::kind_name(w.kind);
        r.visible += w.los - w.aos;
    }
    void add(const analysis::Gap& g) {
        Focus& f = foci_[g.focus];
        f.longest = std::max(f.longest, g.to - g.from);
        ++f.gaps;
    }
    // A section for each of `foci` (the focus vessels in the order they had the focus),
    // then for any other the windows or contacts name; with none, for `otherwise`.
    void write(std::ostream& out, std::vector<std::string> foci, const std::string& otherwise) const {
        for (const auto* list : {&window_foci_, &contact_foci_})
            for (const std::string& f : *list) seen(foci, f);
        if (foci.empty()) foci.push_back(otherwise);
        for (const std::string& focus : foci) write(out, focus);
    }

private:
    struct Row {
        std::string kind;
        double visible = 0, served = 0, first = NAN, last = NAN;
        double bits = NAN, least_margin = NAN;  // by the link budget
        int contacts = 0;
    };
    struct Focus {
        std::map<std::string, Row> rows;
        std::vector<std::string> order;
        double longest = 0;
        std::size_t gaps = 0;
    };
    static void seen(std::vector<std::string>& list, const std::string& focus) {
        if (!focus.empty() && std::find(list.begin(), list.end(), focus) == list.end()) list.push_back(focus);
    }
    Row& row(const std::string& focus, const std::string& vessel, const std::string& kind) {
        Focus& f = foci_[focus];
        auto [it, fresh] = f.rows.try_emplace(vessel, Row{kind});
        if (fresh) f.order.push_back(vessel);
        return it->second;
    }
    void write(std::ostream& summary, const std::string& focus) const {
        static const Focus kNone;
        const auto it = foci_.find(focus);
        const Focus& f = it == foci_.end() ? kNone : it->second;
        auto seconds = [](double t) { return std::isnan(t) ? std::string("-") : format_time(t); };
        summary << "\nNetwork vessels for " << (focus.empty() ? std::string("nobody") : focus)
                << " (visible: above its horizon, or a relay in clear line of sight, no body between; served: chosen by "
                   "the network):\n";
        summary << "  " << std::left << std::setw(22) << "vessel" << std::setw(20) << "kind" << std::right
                << std::setw(12) << "visible" << std::setw(12) << "served" << std::setw(10) << "contacts"
                << std::setw(12) << "first AOS" << std::setw(12) << "last LOS";
        if (volumes_) summary << std::setw(12) << "volume" << std::setw(12) << "min margin";
        summary << "\n";
        for (const std::string& name : f.order) {
            const Row& r = f.rows.at(name);
            summary << "  " << std::left << std::setw(22) << name << std::setw(20) << r.kind << std::right
                    << std::setw(12) << format_time(r.visible) << std::setw(12) << format_time(r.served)
                    << std::setw(10) << r.contacts << std::setw(12) << seconds(r.first) << std::setw(12)
                    << seconds(r.last);
            if (volumes_)
                summary << std::setw(12) << volume_text(r.bits) << std::setw(12)
                        << (std::isnan(r.least_margin) ? std::string("-") : analysis::fixed_text(r.least_margin, 1) + " dB");
            summary << "\n";
        }
        if (f.order.empty()) summary << "  (none)\n";
        summary << "Gaps with no station: " << f.gaps << ", longest " << format_time(f.longest) << "\n";
    }

    std::map<std::string, Focus> foci_;
    bool volumes_ = false;  // some contact has a data volume
    std::vector<std::string> window_foci_, contact_foci_;  // in the order they first came
};

}  // namespace runner
