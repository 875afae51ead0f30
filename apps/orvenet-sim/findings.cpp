/*
 * Spools the run's contacts, visibility windows and station gaps to disk as each one closes, and
 * reads them back merged with the items still open. The constructor hooks the contact tracker and
 * the visibility analysis so that their closed items go straight into the spools. add() feeds each
 * readout row to the tracker and tracks the open gap itself. The each_* readers turn the open
 * items into spool records and let Spool::merge read them out in order together with the stored
 * ones.
 */
#include "findings.h"

namespace runner {

namespace {

// The records of a spool and `open` merged, each read into an item for `each`.
template <class T>
bool merge_items(const analysis::Spool& spool, const std::vector<analysis::Spool::Item>& open,
                 bool (*read)(std::string_view, T&), const std::function<bool(const T&)>& each) {
    // One item is reused for every record. A record that cannot be read stops the merge at once.
    T item;
    bool whole = true;
    const bool merged = spool.merge(open, [&](std::string_view record) {
        whole = read(record, item);
        return whole && each(item);
    });
    // The result is false if the merge failed or a record could not be read.
    return merged && whole;
}

}  // namespace

Findings::Findings(const std::filesystem::path& prefix, analysis::VisibilityAnalysis& analysis)
    : contacts_(prefix.string() + "contacts"), windows_(prefix.string() + "windows"), gaps_(prefix.string() + "gaps") {
    // Whether the contact's kind is "relay" picks the contacts stream; the acquisition time goes
    // with the record.
    tracker_.hand_over(
        [this](const analysis::Contact& c) { contacts_.add(c.kind == "relay", c.acquisition, analysis::contact_record(c)); });
    // Closed windows are filed under their target index, as they come from the analysis.
    analysis.hand_over([this](std::size_t target, const analysis::VisibilityWindow& w) {
        windows_.add(target, w.aos, analysis::window_record(w));
    });
}

void Findings::add(const analysis::ReadoutRow& r) {
    tracker_.add(r);
    const bool none = r.station == "N/A";
    // An open gap closes at the first row that has a station or has a different focus. For
    // example, rows without a station at 10 and 20, then a station at 30, give the gap 10 to 30.
    if (gap_since_ >= 0 && (!none || r.focus != gap_focus_)) {
        gaps_.add(0, gap_since_, analysis::gap_record({gap_since_, r.time, gap_focus_}));
        gap_since_ = -1;
    }
    // This comes after the close, so a focus change while still without a station ends one gap and
    // opens the next at the same time.
    if (none && gap_since_ < 0) {
        gap_since_ = r.time;
        gap_focus_ = r.focus;
    }
}

bool Findings::each_contact(const std::function<bool(const analysis::Contact&)>& each) const {
    std::vector<analysis::Spool::Item> open;
    for (const analysis::Contact& c : tracker_.open())
        open.push_back({c.acquisition, contacts_.count() + open.size(), analysis::contact_record(c)});
    return merge_items<analysis::Contact>(contacts_, open, analysis::read_contact_record, each);
}

bool Findings::each_window(const analysis::VisibilityAnalysis& analysis,
                           const std::function<bool(const analysis::VisibilityWindow&)>& each) const {
    std::vector<analysis::Spool::Item> open;
    for (const auto& [target, w] : analysis.open_windows())
        open.push_back({w.aos, windows_.count() + open.size(), analysis::window_record(w)});
    return merge_items<analysis::VisibilityWindow>(windows_, open, analysis::read_window_record, each);
}

bool Findings::each_gap(double last_time, const std::function<bool(const analysis::Gap&)>& each) const {
    std::vector<analysis::Spool::Item> open;
    // At most one gap is open. It is closed at last_time only for this reading; gap_since_ is left
    // as it was.
    if (gap_since_ >= 0) open.push_back({gap_since_, gaps_.count(), analysis::gap_record({gap_since_, last_time, gap_focus_})});
    return merge_items<analysis::Gap>(gaps_, open, analysis::read_gap_record, each);
}

}  // namespace runner
