// The run's report: pictures of the contacts (timeline.png) and of the link (signal.png),
// drawn with Cairo, and report.html, one self-contained page with the pictures, the
// tables and the summary.
//
// Each picture is laid out first (the layout maps times and values to pixels) and then
// drawn from the layout, so what a picture shows can be checked against its data.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "contacts.h"
#include "visibility.h"

typedef struct _cairo_surface cairo_surface_t;

namespace analysis {

// What the pictures need of a run's readouts, in bounded memory: the four series in at
// most kMaxBuckets time buckets (each with the least, the greatest and the last value;
// every row its own bucket until there are too many, then neighbours merge two by two),
// and the stretches of each band and each antenna mode (at most four a bucket: past that
// those shorter than a bucket join the one before).
class SignalHistory {
public:
    enum Series { StationStrength, RelayStrength, StationLag, RelayLag, kSeries };  // %, %, ms, ms
    static constexpr std::size_t kMaxBuckets = 4096;
    struct Bucket {
        double t0 = 0, t1 = 0;  // first and last row's time
        float lo[kSeries], hi[kSeries], last[kSeries];
        std::uint8_t has = 0;  // bit per series: a value in this bucket
    };
    struct Stretch {
        double t0 = 0, t1 = 0;
        std::string value;
    };

    void add(const ReadoutRow& row);
    // Four values of any series at `time` (NaN: none), without the strips: the link
    // budget's history keeps the serving station's and relay's margins (dB) and rates
    // (bit/s) in them, in that order.
    void add_values(double time, const float (&values)[kSeries]);
    const std::vector<Bucket>& buckets() const { return buckets_; }
    const std::vector<Stretch>& bands() const { return bands_; }
    const std::vector<Stretch>& antennas() const { return antennas_; }
    bool empty() const { return buckets_.empty(); }
    double first_time() const { return buckets_.empty() ? 0 : buckets_.front().t0; }
    double last_time() const { return buckets_.empty() ? 0 : buckets_.back().t1; }

private:
    void halve();
    std::vector<Bucket> buckets_;
    double span_ = 0;  // a bucket takes rows until it covers this much time
    std::vector<Stretch> bands_, antennas_;
};

// A chart's plot area and time axis, pixels.
struct ChartFrame {
    int width = 1200, height = 600;
    int left = 180, right = 30, top = 50, bottom = 70;
    double t0 = 0, t1 = 1;  // simulation time at the plot's left and right edges
    double x_of(double t) const { return left + (t - t0) / (t1 - t0) * (width - left - right); }
};

struct TimelineRow {
    std::string label;
    std::string kind;                                // "station", "relay", "" (no station)
    std::vector<std::pair<double, double>> served;   // contacts
    std::vector<std::pair<double, double>> visible;  // visibility windows
    std::vector<std::pair<double, double>> dead;     // served without signal (0.00 %)
};

struct TimelineLayout {
    ChartFrame frame;
    std::vector<TimelineRow> rows;
    int row_height = 26;
    double row_top(std::size_t i) const { return frame.top + double(i) * row_height; }
    double row_centre(std::size_t i) const { return row_top(i) + row_height / 2.0; }
};

// A row per network vessel that served (stations, then relays, by first contact), and
// one for "no station" (its bars: the gaps, and the stretches a station served without
// signal); `visible` adds each vessel's windows of visibility from `focus` as pale bars
// behind its contacts, and a contact's dead stretches are drawn apart from its signal.
// The UTC under a time tick at `mjd`: hh:mm:ss for ticks under a minute apart, else
// hh:mm; with the date (MM-DD hh:mm) when the axis spans more than a day.
std::string utc_tick_text(double mjd, double step, double span);

TimelineLayout timeline_layout(const std::vector<Contact>& contacts, const std::vector<Gap>& gaps,
                               const std::vector<VisibilityWindow>& visible, const std::string& focus, double t0,
                               double t1);

// The same layout made an item at a time (all contacts by acquisition, then windows and
// gaps, each by their start), in memory that does not grow with the run: bars of a row
// that less than a quarter pixel parts are drawn as one.
class TimelineBuilder {
public:
    TimelineBuilder(std::string focus, double t0, double t1);
    void add(const Contact& contact);
    void add(const VisibilityWindow& window);
    void add(const Gap& gap);
    TimelineLayout finish() &&;

private:
    using Bars = std::vector<std::pair<double, double>>;
    void bar(Bars& bars, double from, double to) const;
    TimelineRow* row_of(const std::string& vessel);

    std::string focus_;
    ChartFrame frame_;
    double merge_below_ = 0;  // s: closer bars are one
    std::vector<TimelineRow> stations_, relays_;
    std::map<std::string, std::pair<bool, std::size_t>> index_;  // relay?, row
    Bars none_, none_dead_;
};

struct SignalLayout {
    ChartFrame frame;
    int strength_top = 0, strength_bottom = 0;  // strength panel, 0 to 100 %
    int lag_top = 0, lag_bottom = 0;            // lag panel, 0 to lag_max s
    int band_top = 0, antenna_top = 0, strip_height = 14;
    double lag_max = 1;
    double y_strength(double percent) const {
        return strength_bottom - percent / 100.0 * (strength_bottom - strength_top);
    }
    double y_lag(double s) const { return lag_bottom - s / lag_max * (lag_bottom - lag_top); }
};
SignalLayout signal_layout(const SignalHistory& history);

// Series colours, RGB 0..255, shared by the pictures and the tests that read them.
struct Rgb {
    int r, g, b;
};
constexpr Rgb kStationColour{31, 119, 180};
constexpr Rgb kRelayColour{230, 120, 20};
constexpr Rgb kGapColour{200, 40, 40};
constexpr Rgb kDeadColour{110, 110, 110};  // served, no signal

// A picture as drawn, not yet encoded. Encoding takes most of a picture's time and
// shares nothing with the other pictures, so it may run on another thread; the drawing
// shares Cairo's font caches and stays on one.
class Drawing {
public:
    explicit Drawing(cairo_surface_t* surface) : surface_(surface) {}  // an RGB24 image; takes it over
    Drawing(Drawing&& other) noexcept : surface_(std::exchange(other.surface_, nullptr)) {}
    Drawing& operator=(Drawing&&) = delete;
    ~Drawing();

    // PNG bytes (empty if the compressor cannot be made).
    std::string png() const;

private:
    cairo_surface_t* surface_;
};

// The pictures. `start_mjd` is the date at simulation time 0 (for UTC); `title` heads
// the picture.
Drawing timeline_drawing(const TimelineLayout& layout, double start_mjd, const std::string& title);
Drawing signal_drawing(const SignalHistory& history, const SignalLayout& layout, double start_mjd,
                       const std::string& title);

// Drawn and encoded.
inline std::string timeline_png(const TimelineLayout& layout, double start_mjd, const std::string& title) {
    return timeline_drawing(layout, start_mjd, title).png();
}
inline std::string signal_png(const SignalHistory& history, const SignalLayout& layout, double start_mjd,
                              const std::string& title) {
    return signal_drawing(history, layout, start_mjd, title).png();
}

// The Doppler curves of the longest station passes of a run: the serving station's shift
// at each step, a curve per pass, the kKept longest kept (each thinned to at most
// kMaxPoints).
class DopplerPasses {
public:
    static constexpr std::size_t kKept = 3, kMaxPoints = 2048;
    struct Pass {
        std::string station;
        double aos = 0, los = 0;
        std::vector<std::pair<float, float>> points;  // s since AOS, Hz
        std::size_t stride = 1, seen = 0;  // thinning: every stride-th point kept
    };
    // A step: the station serving (empty: none) and the shift of its link.
    void add(double time, const std::string& station, double doppler_hz);
    // The kept passes, the longest first, with the one under way.
    std::vector<Pass> passes() const;

private:
    void close();
    Pass current_;
    bool open_ = false;
    std::vector<Pass> kept_;
};

// The link budget's pictures: the serving links' margin and rate over the run, and the
// Doppler curves of the longest passes against the time since each one's acquisition.
Drawing budget_drawing(const SignalHistory& links, double start_mjd, const std::string& title);
Drawing doppler_drawing(const DopplerPasses& passes, const std::string& title);

// What the report page shows.
struct ReportPage {
    std::string title;    // "Orvenet run: SCENARIO"
    std::string summary;  // the run's summary text
    std::vector<std::pair<std::string, std::string>> pictures;  // caption, PNG bytes
    std::string contacts_csv, visibility_csv;                   // shown as tables
    std::string world_note;  // how to see the run on a globe (empty: no such section)
    std::size_t max_rows = 2000;  // of each table
    // The rows of each file, where its text above holds only the first of them.
    static constexpr std::size_t kAll = std::size_t(-1);
    std::size_t contacts_rows = kAll, visibility_rows = kAll;
};
// One HTML page with everything inline (pictures as data: URLs, no scripts, no outside
// files), so it opens offline in any browser.
std::string report_html(const ReportPage& page);

}  // namespace analysis
