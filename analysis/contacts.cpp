/*
 * Turns the controller's readout rows into contacts and writes them as CSV rows and spool records.
 * For each row, ContactTracker::add updates the station slot and the relay slot. It credits the
 * seconds and bits since the previous row, closes a slot's contact when its name or focus changes,
 * and opens a fresh one. A closed contact goes into the bounded recent_ deque and then either to
 * the hand_over_ callback or into closed_. contacts(), open() and count() also include the slots
 * still open, closed at last_time_. The record writer and reader use one field order, so they must
 * change together.
 */
#include "contacts.h"

#include <algorithm>
#include <cmath>

#include "spool.h"
#include "utc.h"

namespace analysis {

namespace {

// A slot showing an empty name or "N/A" is not a contact: when it changes, nothing is recorded for
// it.
bool serving(const std::string& name) { return !name.empty() && name != "N/A"; }

constexpr const char* kContactKinds[2] = {"station", "relay"};
// Milliseconds, whole: what seconds_text writes, as a number.
long long milliseconds(double seconds) { return std::llround(seconds * 1000.0); }

}  // namespace





const char* const kContactsHeader =
    "focus,vessel,kind,acquisition_s,acquisition_utc,loss_s,loss_utc,duration_s,signal_s,open_at_end,volume_bits,"
    "least_margin_db\n";

void append_contact_row(std::string& c, const Contact& k, double start_mjd) {
    // Milliseconds divided by 86400000 are days added to the start date, taken from the rounded
    // value so the UTC column matches the seconds column.
    auto utc = [&](long long ms) { return utc_text(start_mjd + double(ms) / 86400000.0, 3); };
    const long long aos = milliseconds(k.acquisition), los = milliseconds(k.loss);
    c.append(csv_field(k.focus)).append(",").append(csv_field(k.vessel)).append(",").append(k.kind).append(",");
    c.append(seconds_text(double(aos) / 1000)).append(",").append(utc(aos)).append(",");
    c.append(seconds_text(double(los) / 1000)).append(",").append(utc(los)).append(",");
    c.append(seconds_text(double(los - aos) / 1000)).append(",").append(seconds_text(k.signal)).append(",");
    c.append(k.open_at_end ? "yes" : "no").append(",");
    // A NaN volume (no link budget) leaves the field empty; the comma after it is always written,
    // so the columns stay aligned.
    if (std::isfinite(k.volume_bits)) append_number(c, k.volume_bits, std::chars_format::fixed, 0);
    c.append(",");
    if (std::isfinite(k.least_margin_db)) append_number(c, k.least_margin_db, std::chars_format::fixed, 2);
    c.append("\n");
}

std::string contact_record(const Contact& c) {
    std::string out;
    RecordWriter w(out);
    // The dead stretches are written as a count followed by from/to pairs; read_contact_record
    // reads the same order.
    w.text(c.vessel).text(c.kind).number(c.acquisition).number(c.loss).flag(c.open_at_end).text(c.focus).number(c.signal);
    w.count(c.dead.size());
    for (const auto& [a, b] : c.dead) w.number(a).number(b);
    w.number(c.volume_bits).number(c.least_margin_db);
    return out;
}

bool read_contact_record(std::string_view record, Contact& c) {
    RecordReader r(record);
    c.vessel = r.text();
    c.kind = r.text();
    c.acquisition = r.number();
    c.loss = r.number();
    c.open_at_end = r.flag();
    c.focus = r.text();
    c.signal = r.number();
    const std::uint64_t n = r.count();
    c.dead.clear();
    // Stops as soon as the reader fails, so a damaged count cannot drive a long loop; the function
    // then returns false.
    for (std::uint64_t i = 0; i < n && r.ok(); ++i) {
        // Read into a named variable first: the order in which two function arguments are
        // evaluated is unspecified, and this keeps `from` before `to`.
        const double a = r.number();
        c.dead.emplace_back(a, r.number());
    }
    c.volume_bits = r.number();
    c.least_margin_db = r.number();
    return r.ok();
}

std::string gap_record(const Gap& g) {
    std::string out;
    RecordWriter(out).number(g.from).number(g.to).text(g.focus);
    return out;
}

bool read_gap_record(std::string_view record, Gap& g) {
    RecordReader r(record);
    g.from = r.number();
    g.to = r.number();
    g.focus = r.text();
    return r.ok();
}

std::string contacts_csv_text(const std::vector<Contact>& contacts, double start_mjd) {
    std::string c = kContactsHeader;
    for (const Contact& k : contacts) append_contact_row(c, k, start_mjd);
    return c;
}


void ContactTracker::add(const ReadoutRow& r, const ServedLinks* links) {
    const std::string* now[2] = {&r.station, &r.relay};
    const double strength[2] = {r.numbers.station_strength, r.numbers.relay_strength};
    for (int k = 0; k < 2; ++k) {
        Open& o = open_[k];
        // The strength shown by a row covers the seconds after it. With rows at 10 s (live) and 12
        // s, the 12 s row adds 2 s of signal.
        if (o.live) o.signal += r.time - last_time_;
        // Bits use the rate kept from the previous row. They stay NaN until a row comes with
        // links, because only then is bits set to 0.
        o.bits += o.rate * (r.time - last_time_);
        if (*now[k] != o.name || r.focus != o.focus) {
            if (serving(o.name)) {
                // contact() closes an open dead stretch at r.time before the contact is kept.
                Contact c = contact(k, r.time);
                c.open_at_end = false;
                ++closed_count_;
                // recent_ holds at most kRecent contacts, while closed_count_ counts every one,
                // which is what ended_since() offsets by.
                if (recent_.size() == kRecent) recent_.pop_front();
                recent_.push_back(c);
                if (hand_over_) hand_over_(c);
                else closed_.push_back(std::move(c));
            }
            // A new slot starts live, so a first row at 0.00 % sets dead_since to the acquisition
            // time just below.
            o = {*now[k], r.time, r.focus, 0, true, r.time, {}};  // live until a row says otherwise
            if (links) o.bits = 0;
        }
        // The rate applies to the interval up to the next row; a NaN or non-positive rate counts
        // as 0.
        o.rate = links && links->rate[k] > 0 ? links->rate[k] : 0;
        // The test is true while least_margin is still NaN, so the first margin seeds it; after
        // that, only a smaller margin replaces it.
        if (links && !std::isnan(links->margin[k]) && !(o.least_margin <= links->margin[k]))
            o.least_margin = links->margin[k];
        const bool live = serving(o.name) && strength[k] > 0;
        // Going dead notes the time; coming back to life closes the stretch [dead_since, now].
        if (o.live && !live) o.dead_since = r.time;
        if (!o.live && live && serving(o.name)) o.dead.emplace_back(o.dead_since, r.time);
        o.live = live;
    }
    last_time_ = r.time;
    any_ = true;
}

Contact ContactTracker::contact(int k, double until) const {
    const Open& o = open_[k];
    Contact c{o.name, kContactKinds[k], o.since, until, true, o.focus, o.signal, o.dead, o.bits, o.least_margin};
    // A contact still dead at `until` gets its last stretch closed there, unless that stretch
    // would have zero length.
    if (!o.live && until > o.dead_since) c.dead.emplace_back(o.dead_since, until);
    return c;
}

void ContactTracker::append_open(std::vector<Contact>& out) const {
    if (!any_) return;
    for (int k = 0; k < 2; ++k)
        if (serving(open_[k].name)) out.push_back(contact(k, last_time_));
}

std::vector<Contact> ContactTracker::open() const {
    std::vector<Contact> out;
    append_open(out);
    return out;
}

namespace {

void by_acquisition(std::vector<Contact>& contacts) {
    std::stable_sort(contacts.begin(), contacts.end(),
                     [](const Contact& a, const Contact& b) { return a.acquisition < b.acquisition; });
}

}  // namespace

std::vector<Contact> ContactTracker::contacts() const {
    // closed_ stays empty once hand_over_ is set, so then only the open contacts are returned.
    std::vector<Contact> out = closed_;
    append_open(out);
    // Stable, so contacts with equal acquisition times keep their order: closed ones before open
    // ones, station before relay.
    by_acquisition(out);
    return out;
}

std::vector<Contact> ContactTracker::ended_since(std::size_t& from, std::size_t max) const {
    // base is the ending index of recent_'s oldest contact. Example: with 1500 ended and 1024
    // kept, base = 476. With from 1400 and max 50, first = 1450: the last 50 are returned and from
    // becomes 1500.
    const std::size_t base = closed_count_ - recent_.size();
    const std::size_t first = std::max({from, base, closed_count_ > max ? closed_count_ - max : 0});
    from = closed_count_;
    if (first >= closed_count_) return {};
    return {recent_.begin() + std::ptrdiff_t(first - base), recent_.end()};
}

std::size_t ContactTracker::count() const {
    std::size_t open = 0;
    if (any_)
        for (int k = 0; k < 2; ++k) open += serving(open_[k].name);
    return closed_count_ + open;
}

std::vector<Contact> derive_contacts(const std::vector<ReadoutRow>& rows) {
    ContactTracker tracker;
    for (const ReadoutRow& r : rows) tracker.add(r);
    return tracker.contacts();
}


}  // namespace analysis
