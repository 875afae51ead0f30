// What the network did for the focus vessel, from the controller's readouts: the rows as
// the dialog shows them, the contacts they make (who served, when, with or without
// signal) and the gaps with no station; and how the run's files write them.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats.h"

namespace analysis {

// One step's readouts, texts exactly as the dialog shows them ("N/A" kept; empty while
// the dialog is closed or not yet written).
struct ReadoutRow {
    double time = 0;      // simulation time, s
    double mjd = 0;
    std::string focus;
    double altitude = 0;  // m above the 6371010 m sphere
    std::string band;     // "stations+relays", "stations", "deep space"
    std::string antenna;  // "Omni", "High Gain"
    std::string station, station_strength, station_lag;
    std::string relay, relay_strength, relay_lag;
    // The numbers the four link readouts begin with (readout_number()), NaN where a text
    // holds none: worked out once, by read_numbers(), whoever reads the row after.
    struct Numbers {
        double station_strength = NAN, station_lag = NAN, relay_strength = NAN, relay_lag = NAN;
    } numbers;
    void read_numbers() {
        numbers = {readout_number(station_strength), readout_number(station_lag), readout_number(relay_strength),
                   readout_number(relay_lag)};
    }
};

// The link budget's judgement of a row's serving links (links.h): the path's rate that
// closes (0 when down) and its margin; NaN where no budget was worked out.
struct ServedLinks {
    double rate[2] = {NAN, NAN};    // station, relay; bit/s
    double margin[2] = {NAN, NAN};  // dB
};

// One stretch of time during which one network vessel served one focus vessel.
struct Contact {
    std::string vessel;
    std::string kind;  // "station" or "relay"
    double acquisition = 0, loss = 0;  // s
    bool open_at_end = false;
    std::string focus;  // the vessel served
    double signal = 0;  // s of it with a usable link: the strength above 0.00 %
    std::vector<std::pair<double, double>> dead;  // the stretches without: from, to (s)
    // By the link budget: the bits sent at the closing rate over the seconds that follow
    // each row, and the least margin; NaN when the run had no budget.
    double volume_bits = NAN;
    double least_margin_db = NAN;
};

// A stretch of time in which no station served the focus vessel (once tracking showed
// anything).
struct Gap {
    double from = 0, to = 0;  // s
    std::string focus;
};

// Contacts from a sequence of rows, one row at a time, so a long run keeps only its
// contacts: a contact runs while the same name (not "N/A", not empty) stands in the
// station (or relay) field for the same focus vessel; it is lost at the time of the first
// row that shows something else (or another focus vessel), or at the last row's time if
// it lasts to the end. Its seconds with signal are those that follow a row showing a
// strength above zero (a dead link, 0.00 %, is a contact without signal); the others
// make its dead stretches.
class ContactTracker {
public:
    // The tracker keeps the last kRecent contacts that ended; all of them too, unless they
    // are handed over as they end (to a Spool, so a long run keeps no more).
    static constexpr std::size_t kRecent = 1024;
    void hand_over(std::function<void(const Contact&)> to) { hand_over_ = std::move(to); }

    // With `links`, the budget's judgement of the row's serving links.
    void add(const ReadoutRow& row, const ServedLinks* links = nullptr);
    // The contacts kept by acquisition time, with those still open closed at the last row.
    std::vector<Contact> contacts() const;
    // Those still open, closed at the last row (the station's first).
    std::vector<Contact> open() const;
    // The contacts that ended from the `from`th on (counted from 0 in the order they
    // ended; from the oldest of the last kRecent if those before are gone), at most the
    // last `max`; `from` is moved past them. What a live view adds to what it showed, at a
    // cost that does not grow with the run.
    std::vector<Contact> ended_since(std::size_t& from, std::size_t max) const;
    std::size_t ended() const { return closed_count_; }
    // How many contacts there are so far, the open ones included.
    std::size_t count() const;

private:
    struct Open {
        std::string name;
        double since = 0;
        std::string focus;
        double signal = 0;
        bool live = false;  // the last row showed a strength above zero
        double dead_since = 0;  // while not live
        std::vector<std::pair<double, double>> dead;
        double bits = NAN, rate = 0, least_margin = NAN;
    };
    Contact contact(int k, double until) const;
    void append_open(std::vector<Contact>& out) const;
    Open open_[2];  // station, relay
    double last_time_ = 0;
    bool any_ = false;
    std::function<void(const Contact&)> hand_over_;
    std::vector<Contact> closed_;   // without hand_over_
    std::deque<Contact> recent_;    // the last kRecent that ended
    std::size_t closed_count_ = 0;
};

std::vector<Contact> derive_contacts(const std::vector<ReadoutRow>& rows);

// contacts.csv's text: a row per contact, times to the millisecond in simulation time
// and UTC (`start_mjd` is the date at simulation time 0), the duration the difference of
// the two times as written.
std::string contacts_csv_text(const std::vector<Contact>& contacts, double start_mjd);

// The same a row at a time: the header line, and one contact's row.
extern const char* const kContactsHeader;
void append_contact_row(std::string& out, const Contact& contact, double start_mjd);

// Contacts and gaps as a spool's records, and back (false for a record that is not one).
std::string contact_record(const Contact& contact);
bool read_contact_record(std::string_view record, Contact& contact);
std::string gap_record(const Gap& gap);
bool read_gap_record(std::string_view record, Gap& gap);

}  // namespace analysis
