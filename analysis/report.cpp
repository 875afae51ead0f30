// The run's report.
//
// Index:
//   SignalHistory     readout_number(), the buckets and stretches
//   layouts           time ticks, timeline_layout(), signal_layout()
//   drawing           Canvas (a Cairo image), the time axis, timeline_drawing(),
//                     signal_drawing(), Drawing::png()
//   the page          base64, HTML escaping, CSV tables, report_html()
#include "report.h"

#include <cairo.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>

#include "sim/ui/font.h"
#include "sim/ui/raster.h"

namespace analysis {

// ====================================================================================
// SignalHistory
// ====================================================================================


namespace {

// Stretches cover the time continuously: a change closes the old stretch at `t` and opens a new
// one that starts and ends at `t`, to grow with later rows of the same value.
void extend(std::vector<SignalHistory::Stretch>& stretches, double t, const std::string& value) {
    if (!stretches.empty() && stretches.back().value == value) {
        stretches.back().t1 = t;
        return;
    }
    if (!stretches.empty()) stretches.back().t1 = t;  // the old stretch lasts until the change
    stretches.push_back({t, t, value});
}

// Stretches shorter than `shortest` (but the last) become part of the one before, and
// neighbours of one value join: fewer than a picture could show apart.
void thin(std::vector<SignalHistory::Stretch>& stretches, double shortest) {
    // Rebuilt into a new vector because merging drops elements; moved-from entries of the input
    // are never read again.
    std::vector<SignalHistory::Stretch> kept;
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        SignalHistory::Stretch& s = stretches[i];
        const bool last = i + 1 == stretches.size();
        // The last stretch is never merged for being short, since it is still growing; a
        // same-valued neighbour always joins.
        if (!kept.empty() && (kept.back().value == s.value || (!last && s.t1 - s.t0 < shortest))) {
            kept.back().t1 = s.t1;
            continue;
        }
        kept.push_back(std::move(s));
    }
    stretches = std::move(kept);
}

}  // namespace

// One readout row feeds the four numeric series and the two text strips at the same time.
void SignalHistory::add(const ReadoutRow& row) {
    const ReadoutRow::Numbers& n = row.numbers;
    // The array order sets each value's series index, which the has bits, the drawings and the
    // budget chart index by.
    const float v[kSeries] = {float(n.station_strength), float(n.relay_strength), float(n.station_lag), float(n.relay_lag)};
    add_values(row.time, v);
    extend(bands_, row.time, row.band);
    extend(antennas_, row.time, row.antenna);
    // At most four stretches a bucket: then those shorter than a bucket, which no picture
    // shows apart, join the one before (the rest are at most one a bucket).
    for (std::vector<Stretch>* s : {&bands_, &antennas_})
        if (s->size() > 4 * kMaxBuckets) thin(*s, span_);
}

void SignalHistory::add_values(double time, const float (&v)[kSeries]) {
    // A value starts a new bucket once it lies span_ or more after the current bucket's start;
    // written with ! so a NaN time also starts one.
    if (buckets_.empty() || !(time - buckets_.back().t0 < span_)) {
        // Halving first keeps the list under kMaxBuckets; it doubles span_, so the test is
        // repeated and the value may now fall into the merged last bucket.
        if (buckets_.size() == kMaxBuckets) halve();
        if (buckets_.empty() || !(time - buckets_.back().t0 < span_)) {
            Bucket b;
            b.t0 = b.t1 = time;
            buckets_.push_back(b);
        }
    }
    Bucket& b = buckets_.back();
    b.t1 = time;
    for (int s = 0; s < kSeries; ++s) {
        // NaN means the series has no value in this row; the bucket's has bit stays as it was.
        if (std::isnan(v[s])) continue;
        // The first value of a series in a bucket sets lo and hi outright instead of comparing
        // with uninitialised ones.
        const bool had = b.has & (1u << s);
        b.lo[s] = had ? std::min(b.lo[s], v[s]) : v[s];
        b.hi[s] = had ? std::max(b.hi[s], v[s]) : v[s];
        b.last[s] = v[s];
        b.has |= std::uint8_t(1u << s);
    }
}

// Merges neighbours two by two; from now on a bucket takes twice as long.
void SignalHistory::halve() {
    std::vector<Bucket> merged;
    merged.reserve(kMaxBuckets / 2 + 1);
    // Pairs 0-1, 2-3 and so on; with an odd count the last bucket is kept alone.
    for (std::size_t i = 0; i < buckets_.size(); i += 2) {
        Bucket m = buckets_[i];
        if (i + 1 < buckets_.size()) {
            const Bucket& b = buckets_[i + 1];
            m.t1 = b.t1;
            for (int s = 0; s < kSeries; ++s) {
                const std::uint8_t bit = std::uint8_t(1u << s);
                // A series the second bucket lacks leaves the first bucket's values untouched.
                if (!(b.has & bit)) continue;
                m.lo[s] = (m.has & bit) ? std::min(m.lo[s], b.lo[s]) : b.lo[s];
                m.hi[s] = (m.has & bit) ? std::max(m.hi[s], b.hi[s]) : b.hi[s];
                m.last[s] = b.last[s];
                m.has |= bit;
            }
        }
        merged.push_back(m);
    }
    buckets_ = std::move(merged);
    // The new span is at least twice the old one, or the mean bucket length if that is larger, so
    // later buckets stay about as long as the merged ones.
    span_ = std::max(2 * span_, (buckets_.back().t1 - buckets_.front().t0) / double(buckets_.size()));
}

// ====================================================================================
// layouts
// ====================================================================================

namespace {

// A tick step for a time axis of `span` seconds: about eight ticks.
double tick_step(double span) {
    // Round steps in seconds from one second up to thirty days.
    static const double steps[] = {1,    2,    5,     10,    15,    30,    60,     120,    300,
                                   600,  900,  1800,  3600,  7200,  10800, 21600,  43200,  86400,
                                   172800, 432000, 864000, 2592000};
    // The first step giving at most nine intervals wins: a 3600 s span fails 300 (12 intervals)
    // and takes 600 (6).
    for (double s : steps)
        if (span / s <= 9) return s;
    // Past the table the step is a whole number of thirty-day units.
    return std::ceil(span / 9 / 2592000) * 2592000;
}

// A round upper limit for values up to `v` (1, 2 or 5 times a power of ten).
double nice_ceiling(double v) {
    if (!(v > 0)) return 1;
    // p is the power of ten at or below v: 0.37 gives p = 0.1 and then 0.5, 7 gives p = 1 and then
    // 10.
    const double p = std::pow(10.0, std::floor(std::log10(v)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (v <= m * p) return m * p;
    return 10 * p;
}

ChartFrame frame_for(double t0, double t1) {
    ChartFrame f;
    f.t0 = t0;
    // An empty or reversed time range gets one second so the frame's span is never zero or
    // negative.
    f.t1 = t1 > t0 ? t1 : t0 + 1;
    return f;
}

}  // namespace

TimelineBuilder::TimelineBuilder(std::string focus, double t0, double t1)
    : focus_(std::move(focus)), frame_(frame_for(t0, t1)) {
    // A quarter of the seconds one plot pixel covers: 3600 s over 900 pixels gives 0.25 s; max(1,
    // ...) keeps a frame with no plot width from dividing by zero or less.
    merge_below_ = (frame_.t1 - frame_.t0) / std::max(1, frame_.width - frame_.left - frame_.right) / 4;
}

void TimelineBuilder::bar(Bars& bars, double from, double to) const {
    // Joins a bar onto the last one when it starts within merge_below_ after its end and not
    // before its start, so bars arriving out of order are kept separate.
    if (!bars.empty() && from - bars.back().second < merge_below_ && from >= bars.back().first) {
        bars.back().second = std::max(bars.back().second, to);
        return;
    }
    bars.emplace_back(from, to);
}

// Gives null for a vessel no contact has added, which drops its visibility windows.
TimelineRow* TimelineBuilder::row_of(const std::string& vessel) {
    const auto it = index_.find(vessel);
    if (it == index_.end()) return nullptr;
    return &(it->second.first ? relays_ : stations_)[it->second.second];
}

void TimelineBuilder::add(const Contact& c) {
    const bool relay = c.kind == "relay";
    if (!relay && c.kind != "station") return;
    // Rows are keyed by vessel alone, so the first contact's kind decides whether a vessel's row
    // sits among the stations or the relays.
    auto [it, fresh] = index_.try_emplace(c.vessel, relay, (relay ? relays_ : stations_).size());
    if (fresh) (relay ? relays_ : stations_).push_back({c.vessel, c.kind, {}, {}, {}});
    TimelineRow& row = *row_of(c.vessel);
    bar(row.served, c.acquisition, c.loss);
    // Dead stretches of station contacts also go onto the "no station" row, which finish() adds
    // last.
    for (const auto& [a, b] : c.dead) {
        bar(row.dead, a, b);
        if (!relay) bar(none_dead_, a, b);
    }
}

void TimelineBuilder::add(const VisibilityWindow& w) {
    // Only windows seen from the chosen focus count.
    if (w.focus != focus_) return;
    if (TimelineRow* row = row_of(w.vessel)) bar(row->visible, w.aos, w.los);
}

void TimelineBuilder::add(const Gap& g) { bar(none_, g.from, g.to); }

// Callable on an rvalue only, since it moves the rows out: stations, then relays, then the "no
// station" row with an empty kind.
TimelineLayout TimelineBuilder::finish() && {
    TimelineLayout layout;
    layout.frame = frame_;
    layout.rows = std::move(stations_);
    for (TimelineRow& r : relays_) layout.rows.push_back(std::move(r));
    layout.rows.push_back({"no station", "", std::move(none_), {}, std::move(none_dead_)});
    // The frame's height follows the row count.
    layout.frame.height = layout.frame.top + int(layout.rows.size()) * layout.row_height + layout.frame.bottom;
    return layout;
}

TimelineLayout timeline_layout(const std::vector<Contact>& contacts, const std::vector<Gap>& gaps,
                               const std::vector<VisibilityWindow>& visible, const std::string& focus, double t0,
                               double t1) {
    TimelineBuilder b(focus, t0, t1);
    // Contacts go in first because visibility windows only attach to rows that contacts created.
    for (const Contact& c : contacts) b.add(c);
    for (const VisibilityWindow& w : visible) b.add(w);
    for (const Gap& g : gaps) b.add(g);
    return std::move(b).finish();
}

SignalLayout signal_layout(const SignalHistory& history) {
    SignalLayout l;
    l.frame = frame_for(history.first_time(), history.last_time());
    // Pixel layout from the top: the strength panel, a 40 px gap, the lag panel, then the band and
    // antenna strips.
    l.frame.left = 90;
    l.strength_top = l.frame.top;
    l.strength_bottom = l.strength_top + 240;
    l.lag_top = l.strength_bottom + 40;
    l.lag_bottom = l.lag_top + 180;
    l.band_top = l.lag_bottom + 24;
    l.antenna_top = l.band_top + l.strip_height + 6;
    l.frame.height = l.antenna_top + l.strip_height + l.frame.bottom;
    // The highest lag over both lag series; with none, nice_ceiling(0) gives a lag axis up to 1.
    float most = 0;
    for (const SignalHistory::Bucket& b : history.buckets())
        for (int s : {SignalHistory::StationLag, SignalHistory::RelayLag})
            if (b.has & (1u << s)) most = std::max(most, b.hi[s]);
    // Headroom: a lag at a round value (a probe's) would run along the panel's top edge.
    l.lag_max = nice_ceiling(most * 1.05);
    return l;
}

// ====================================================================================
// drawing
// ====================================================================================

namespace {

// A white image with a Cairo context on it.
class Canvas {
public:
    // Every picture starts as an opaque white image with the 12 px normal face selected.
    Canvas(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)), cr_(cairo_create(surface_)) {
        // The window system's font outlives every picture and, at exit, releases Cairo's
        // and Fontconfig's caches, the report's faces among them.
        sim::Font::gui();
        cairo_set_source_rgb(cr_, 1, 1, 1);
        cairo_paint(cr_);
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, 12);
    }
    ~Canvas() {
        cairo_destroy(cr_);
        cairo_surface_destroy(surface_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() { return cr_; }

    // Rgb channels run 0 to 255, Cairo's 0 to 1.
    void colour(Rgb c, double alpha = 1) { cairo_set_source_rgba(cr_, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha); }
    void grey(double level) { cairo_set_source_rgb(cr_, level, level, level); }
    void rect(double x, double y, double w, double h) {
        cairo_rectangle(cr_, x, y, w, h);
        cairo_fill(cr_);
    }
    void line(double x0, double y0, double x1, double y1, double width = 1) {
        cairo_set_line_width(cr_, width);
        cairo_move_to(cr_, x0, y0);
        cairo_line_to(cr_, x1, y1);
        cairo_stroke(cr_);
    }
    // Text with its baseline at y; `align` 0 left, 0.5 centred, 1 right of x.
    void text(const std::string& s, double x, double y, double align = 0, double size = 12, bool bold = false) {
        // Selects the face and size on each call, so they carry over to later text_width calls on
        // this canvas.
        cairo_select_font_face(cr_, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                               bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_set_font_size(cr_, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        // Shifts left by a share of the advance width: align 1 ends the text at x.
        cairo_move_to(cr_, x - align * e.x_advance, y);
        cairo_show_text(cr_, s.c_str());
    }
    double text_width(const std::string& s) {
        cairo_text_extents_t e;
        cairo_text_extents(cr_, s.c_str(), &e);
        return e.x_advance;
    }

    // The picture as drawn; the canvas is left empty.
    Drawing finish() {
        // Hands the surface to the returned Drawing; both pointers are nulled so the destructor
        // frees nothing a second time.
        cairo_destroy(std::exchange(cr_, nullptr));
        return Drawing(std::exchange(surface_, nullptr));
    }

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
};

// "H:MM:SS" of simulation time (hours run on past a day).
std::string clock_text(double t) {
    // Rounded to whole seconds: 3725 gives "1:02:05", -5 gives "-0:00:05", 90000 gives "25:00:00".
    const long long s = std::llround(t);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld:%02lld:%02lld", s < 0 ? "-" : "", std::llabs(s) / 3600,
                  std::llabs(s) / 60 % 60, std::llabs(s) % 60);
    return buf;
}

}  // namespace

std::string utc_tick_text(double mjd, double step, double span) {
    const std::string utc = utc_text(mjd);  // "YYYY-MM-DD HH:MM:SS"
    // Strings too short for the offsets below are shown whole.
    if (utc.size() < 19) return utc;
    if (span > 86400) return utc.substr(5, 11);  // "MM-DD HH:MM": the day changes along the axis
    // Offset 11 starts the time: "HH:MM:SS" for steps under a minute, otherwise "HH:MM".
    return utc.substr(11, step < 60 ? 8 : 5);
}

namespace {

// The time axis under a plot area from `top` to `bottom`: grid lines, then simulation
// time and UTC at each tick.
void time_axis(Canvas& c, const ChartFrame& f, double top, double bottom, double start_mjd) {
    const double step = tick_step(f.t1 - f.t0);
    const double first = std::ceil(f.t0 / step) * step;
    // The 1e-9 lets a tick that lands on the frame's end, after summing steps, still be drawn.
    for (double t = first; t <= f.t1 + 1e-9; t += step) {
        // Rounding to a pixel and adding 0.5 puts a one-pixel line on a single pixel column.
        const double x = std::round(f.x_of(t)) + 0.5;
        c.grey(0.85);
        c.line(x, top, x, bottom);
        c.grey(0.2);
        c.text(clock_text(t), x, bottom + 16, 0.5, 11);
        c.grey(0.45);
        // Simulation seconds become days added to the start's modified Julian date.
        c.text(utc_tick_text(start_mjd + t / 86400.0, step, f.t1 - f.t0), x, bottom + 30, 0.5, 11);
    }
    c.grey(0.2);
    const std::string from = utc_text(start_mjd + f.t0 / 86400.0);
    // The first ten characters of the UTC text are its date; an empty UTC text leaves the caption
    // bare.
    c.text("simulation time (h:mm:ss), below it UTC" + (from.empty() ? std::string() : " (" + from.substr(0, 10) + ")"),
           f.left, bottom + 50, 0, 11);
}

// One part colour to three parts white: black becomes 191 in each channel.
Rgb pale(Rgb c) { return {(c.r + 3 * 255) / 4, (c.g + 3 * 255) / 4, (c.b + 3 * 255) / 4}; }

}  // namespace

Drawing timeline_drawing(const TimelineLayout& layout, double start_mjd, const std::string& title) {
    const ChartFrame& f = layout.frame;
    Canvas c(f.width, f.height);
    c.grey(0.1);
    c.text(title, 12, 24, 0, 15, true);
    const double plot_right = f.width - f.right;
    // row_top of the row count is the bottom edge of the last row.
    const double top = layout.row_top(0), bottom = layout.row_top(layout.rows.size());
    // Every second row gets a light band across the plot area.
    for (std::size_t i = 0; i < layout.rows.size(); ++i)
        if (i % 2 == 1) {
            c.grey(0.965);
            c.rect(f.left, layout.row_top(i), plot_right - f.left, layout.row_height);
        }
    time_axis(c, f, top, bottom, start_mjd);
    // Clipped to the plot area so bars outside the frame's time range do not spill into the labels
    // or margins.
    cairo_save(c.cr());
    cairo_rectangle(c.cr(), f.left, top, plot_right - f.left, bottom - top);
    cairo_clip(c.cr());
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const TimelineRow& row = layout.rows[i];
        const Rgb colour = row.kind == "station" ? kStationColour : row.kind == "relay" ? kRelayColour : kGapColour;
        const double y = layout.row_top(i);
        c.colour(pale(colour));
        // Visible windows are drawn first, taller and pale; served and dead bars follow on top,
        // inset further; every bar is at least one pixel wide.
        for (const auto& [a, b] : row.visible) c.rect(f.x_of(a), y + 3, std::max(1.0, f.x_of(b) - f.x_of(a)), layout.row_height - 6);
        c.colour(colour);
        for (const auto& [a, b] : row.served)
            c.rect(f.x_of(a), y + 7, std::max(1.0, f.x_of(b) - f.x_of(a)), layout.row_height - 14);
        c.colour(kDeadColour);
        for (const auto& [a, b] : row.dead)
            c.rect(f.x_of(a), y + 7, std::max(1.0, f.x_of(b) - f.x_of(a)), layout.row_height - 14);
    }
    cairo_restore(c.cr());
    // Labels are drawn after the clip is restored, since they sit left of the plot area.
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const TimelineRow& row = layout.rows[i];
        c.grey(0.1);
        c.text(row.label, f.left - 10, layout.row_centre(i) + 4, 1, 12);
        c.grey(0.5);
        if (!row.kind.empty()) c.text(row.kind, 8, layout.row_centre(i) + 4, 0, 10);
    }
    c.grey(0.3);
    c.line(f.left, top, f.left, bottom);
    c.line(f.left, bottom + 0.5, plot_right, bottom + 0.5);
    // Legend, top right.
    double x = plot_right;
    // Items are placed leftwards from the right edge, so the list runs in reverse of reading
    // order.
    const double ly = 24;
    struct Item {
        Rgb colour;
        const char* text;
    } items[] = {{kDeadColour, "served, no signal"},
                 {kGapColour, "no station"},
                 {pale(kRelayColour), "visible"},
                 {kRelayColour, "relay served"},
                 {pale(kStationColour), "visible"},
                 {kStationColour, "station served"}};
    // Each item's width is its text plus 34 px for the swatch and spacing.
    for (const Item& it : items) {
        x -= c.text_width(it.text) + 34;
        c.colour(it.colour);
        c.rect(x, ly - 10, 14, 12);
        c.grey(0.2);
        c.text(it.text, x + 18, ly, 0, 11);
    }
    return c.finish();
}

namespace {

// One of the link's series: a line through each bucket's last value and, where a bucket
// holds several values, a stroke from its least to its greatest, clipped to its panel.
template <class YOf>
void draw_series(Canvas& c, const ChartFrame& f, const SignalHistory& history, int s, Rgb colour, YOf y_of, int top,
                 int bottom) {
    const double right = f.width - f.right;
    cairo_save(c.cr());
    cairo_rectangle(c.cr(), f.left, top - 1, right - f.left, bottom - top + 2);
    cairo_clip(c.cr());
    c.colour(colour);
    cairo_set_line_width(c.cr(), 2);
    cairo_set_line_join(c.cr(), CAIRO_LINE_JOIN_ROUND);
    // A bucket without this series breaks the line, so the next point starts a new subpath instead
    // of bridging the gap.
    bool drawing = false;
    for (const SignalHistory::Bucket& b : history.buckets()) {
        if (!(b.has & (1u << s))) {
            drawing = false;
            continue;
        }
        // Each bucket is plotted at the middle of its time range.
        const double x = f.x_of(0.5 * (b.t0 + b.t1));
        if (drawing) cairo_line_to(c.cr(), x, y_of(b.last[s]));
        else cairo_move_to(c.cr(), x, y_of(b.last[s]));
        drawing = true;
    }
    cairo_stroke(c.cr());
    cairo_set_line_width(c.cr(), 1);
    // The lo-to-hi strokes only appear for buckets whose values differed; one value gives no
    // stroke.
    for (const SignalHistory::Bucket& b : history.buckets())
        if ((b.has & (1u << s)) && b.hi[s] > b.lo[s]) {
            const double x = f.x_of(0.5 * (b.t0 + b.t1));
            cairo_move_to(c.cr(), x, y_of(b.lo[s]));
            cairo_line_to(c.cr(), x, y_of(b.hi[s]));
        }
    cairo_stroke(c.cr());  // one path for all: a stroke each would cost more than the drawing
    cairo_restore(c.cr());
}

// A panel's frame, its horizontal grid at `ticks` with their labels, and its name down
// the left side.
template <class YOf>
void value_panel(Canvas& c, const ChartFrame& f, int top, int bottom, const std::string& label,
                 const std::vector<std::pair<double, std::string>>& ticks, YOf y_of) {
    const double right = f.width - f.right;
    for (const auto& [v, text] : ticks) {
        // Grid lines sit on pixel centres like the time axis's.
        const double y = std::round(y_of(v)) + 0.5;
        c.grey(0.88);
        c.line(f.left, y, right, y);
        c.grey(0.3);
        c.text(text, f.left - 6, y + 4, 1, 11);
    }
    c.grey(0.3);
    cairo_set_line_width(c.cr(), 1);
    cairo_rectangle(c.cr(), f.left + 0.5, top + 0.5, right - f.left, bottom - top);
    cairo_stroke(c.cr());
    cairo_save(c.cr());
    // Moves the origin to the left margin at the panel's middle and turns it a quarter, so the
    // name reads upwards.
    cairo_translate(c.cr(), 18, (top + bottom) / 2.0);
    cairo_rotate(c.cr(), -M_PI / 2);
    c.grey(0.2);
    c.text(label, 0, 0, 0.5, 12);
    cairo_restore(c.cr());
}

// %g drops trailing zeros: 25 gives "25", 0.5 gives "0.5".
std::string number_text(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

}  // namespace

Drawing signal_drawing(const SignalHistory& history, const SignalLayout& l, double start_mjd, const std::string& title) {
    const ChartFrame& f = l.frame;
    Canvas c(f.width, f.height);
    c.grey(0.1);
    c.text(title, 12, 24, 0, 15, true);
    const double right = f.width - f.right;
    // Panels: frame, value grid and labels.
    auto panel = [&](int top, int bottom, const std::string& label, double max, double step, auto y_of) {
        // Ticks from 0 to max by step: 0, 25, 50, 75, 100 for strength, six ticks for lag since
        // its step is a fifth of lag_max.
        std::vector<std::pair<double, std::string>> ticks;
        for (double v = 0; v <= max + 1e-9; v += step) ticks.emplace_back(v, number_text(v));
        value_panel(c, f, top, bottom, label, ticks, y_of);
    };
    panel(l.strength_top, l.strength_bottom, "strength (%)", 100, 25, [&](double v) { return l.y_strength(v); });
    panel(l.lag_top, l.lag_bottom, "lag (s)", l.lag_max, l.lag_max / 5, [&](double v) { return l.y_lag(v); });
    // One time axis runs down through both panels and both strips.
    time_axis(c, f, l.strength_top, l.antenna_top + l.strip_height, start_mjd);

    // The series.
    auto strength = [&](double v) { return l.y_strength(v); };
    // Both scales come from the layout, so the series land in the same panels the grids were drawn
    // for.
    auto lag = [&](double v) { return l.y_lag(v); };
    draw_series(c, f, history, SignalHistory::StationStrength, kStationColour, strength, l.strength_top, l.strength_bottom);
    draw_series(c, f, history, SignalHistory::RelayStrength, kRelayColour, strength, l.strength_top, l.strength_bottom);
    draw_series(c, f, history, SignalHistory::StationLag, kStationColour, lag, l.lag_top, l.lag_bottom);
    draw_series(c, f, history, SignalHistory::RelayLag, kRelayColour, lag, l.lag_top, l.lag_bottom);

    // Band and antenna strips: a block per stretch, named where it has room.
    auto strip = [&](int top, const std::vector<SignalHistory::Stretch>& stretches, const char* label,
                     auto colour_of) {
        // The strip's name is right-aligned left of the plot, on the same baseline as the stretch
        // names.
        c.grey(0.2);
        c.text(label, f.left - 6, top + l.strip_height - 3, 1, 11);
        for (const SignalHistory::Stretch& s : stretches) {
            // A stretch gets at least one pixel even when it starts and ends at the same time.
            const double x0 = f.x_of(s.t0), x1 = std::max(f.x_of(s.t1), x0 + 1);
            c.colour(colour_of(s.value));
            c.rect(x0, top, x1 - x0, l.strip_height);
            // The name is drawn only where it fits with 4 px to spare on each side.
            if (c.text_width(s.value) + 8 < x1 - x0) {
                c.grey(0.1);
                c.text(s.value, x0 + 4, top + l.strip_height - 3, 0, 10);
            }
        }
    };
    // Any band value other than the two named ones gets the third colour.
    strip(l.band_top, history.bands(), "band", [](const std::string& v) {
        return v == "stations+relays" ? Rgb{198, 226, 198} : v == "stations" ? Rgb{250, 226, 170} : Rgb{214, 200, 236};
    });
    // Any antenna other than "High Gain" gets the light blue-grey.
    strip(l.antenna_top, history.antennas(), "antenna",
          [](const std::string& v) { return v == "High Gain" ? Rgb{255, 214, 170} : Rgb{214, 224, 236}; });

    // Legend, top right.
    double x = right;
    // Drawn right to left, so "station" ends up leftmost.
    for (auto [colour, text] : {std::pair{kRelayColour, "relay"}, std::pair{kStationColour, "station"}}) {
        x -= c.text_width(text) + 40;
        c.colour(colour);
        c.line(x, 20, x + 20, 20, 2);
        c.grey(0.2);
        c.text(text, x + 24, 24, 0, 11);
    }
    return c.finish();
}

void DopplerPasses::add(double time, const std::string& station, double doppler_hz) {
    // A sample from another station, or from none, ends the open pass before anything else.
    if (open_ && station != current_.station) close();
    // Samples without a station or a Doppler value open nothing; after the check above they only
    // end the pass.
    if (station.empty() || std::isnan(doppler_hz)) return;
    if (!open_) {
        // A new pass starts and ends at this time and keeps every sample at first.
        current_ = {station, time, time, {}, 1, 0};
        open_ = true;
    }
    current_.los = time;
    // Points are stored as seconds since acquisition; with stride 2 only every second sample is
    // kept.
    if (current_.seen++ % current_.stride == 0) current_.points.emplace_back(float(time - current_.aos), float(doppler_hz));
    // Once over kMaxPoints the pass keeps every other point and samples half as often, so its
    // length in points stays bounded whatever its duration.
    if (current_.points.size() > kMaxPoints) {  // every other point, and half as many from now on
        std::vector<std::pair<float, float>> kept;
        for (std::size_t i = 0; i < current_.points.size(); i += 2) kept.push_back(current_.points[i]);
        current_.points = std::move(kept);
        current_.stride *= 2;
    }
}

// Only the kKept longest passes survive; the stable sort keeps the earlier of two equally long
// passes first.
void DopplerPasses::close() {
    open_ = false;
    kept_.push_back(std::move(current_));
    std::stable_sort(kept_.begin(), kept_.end(), [](const Pass& a, const Pass& b) { return a.los - a.aos > b.los - b.aos; });
    if (kept_.size() > kKept) kept_.resize(kKept);
}

// Includes the open pass, ranked the same way, without closing it or changing the kept list.
std::vector<DopplerPasses::Pass> DopplerPasses::passes() const {
    std::vector<Pass> out = kept_;
    if (open_) out.push_back(current_);
    std::stable_sort(out.begin(), out.end(), [](const Pass& a, const Pass& b) { return a.los - a.aos > b.los - b.aos; });
    if (out.size() > kKept) out.resize(kKept);
    return out;
}

namespace {

// One colour for each pass passes() can return.
constexpr Rgb kPassColours[DopplerPasses::kKept] = {{31, 119, 180}, {44, 160, 44}, {148, 103, 189}};

// Walks the items backwards while moving left, so the first item ends up leftmost.
void legend(Canvas& c, double right, const std::vector<std::pair<Rgb, std::string>>& items) {
    double x = right;
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        x -= c.text_width(it->second) + 40;
        c.colour(it->first);
        c.line(x, 20, x + 20, 20, 2);
        c.grey(0.2);
        c.text(it->second, x + 24, 24, 0, 11);
    }
}

}  // namespace

// Reads series 0 and 1 as the station and relay margins in dB, and 2 and 3 as their rates in
// bit/s.
Drawing budget_drawing(const SignalHistory& links, double start_mjd, const std::string& title) {
    ChartFrame f = frame_for(links.first_time(), links.last_time());
    f.left = 90;
    const int margin_top = f.top, margin_bottom = margin_top + 260, rate_top = margin_bottom + 40,
              rate_bottom = rate_top + 200;
    f.height = rate_bottom + f.bottom;
    Canvas c(f.width, f.height);
    c.grey(0.1);
    c.text(title, 12, 24, 0, 15, true);
    // The margin's scale: round steps over what the run saw, 0 always in it.
    float lo = 0, hi = 0;
    // lo and hi start at 0 so the margin scale always includes 0.
    double rate_hi = 1;
    for (const SignalHistory::Bucket& b : links.buckets())
        for (int s = 0; s < 2; ++s)
            if (b.has & (1u << s)) {
                // A rate counts only in buckets that also hold the matching margin.
                lo = std::min(lo, b.lo[s]);
                hi = std::max(hi, b.hi[s]);
                if (b.has & (1u << (s + 2))) rate_hi = std::max(rate_hi, double(b.hi[s + 2]));
            }
    // About six round steps over the margin range: lo -3 and hi 12 give 15 / 6 = 2.5, rounded up
    // to 5.
    const double step = nice_ceiling(std::max(1.0, double(hi - lo)) / 6);
    // The range is widened to whole steps, -5 to 15 in that example; if hi equals lo one more step
    // is added so the scale never has zero height.
    const double m0 = std::floor(lo / step) * step, m1 = std::ceil(hi / step) * step + (hi > lo ? 0 : step);
    auto y_margin = [&](double v) { return margin_bottom - (v - m0) / (m1 - m0) * (margin_bottom - margin_top); };
    std::vector<std::pair<double, std::string>> ticks;
    for (double v = m0; v <= m1 + 1e-9; v += step) ticks.emplace_back(v, number_text(v));
    value_panel(c, f, margin_top, margin_bottom, "margin (dB)", ticks, y_margin);
    c.colour(kGapColour);
    // A heavier line marks zero margin.
    c.line(f.left, std::round(y_margin(0)) + 0.5, f.width - f.right, std::round(y_margin(0)) + 0.5, 1.5);
    // Rates on a log scale from 1 bit/s to the highest seen; 0 (down) at the bottom.
    const double decades = std::max(1.0, std::ceil(std::log10(rate_hi)));
    // Values below 1 bit/s, including 0, sit at the bottom; a highest rate of 2e6 gives seven
    // decades.
    auto y_rate = [&](double v) {
        const double d = v >= 1 ? std::log10(v) : 0;
        return rate_bottom - d / decades * (rate_bottom - rate_top);
    };
    ticks.clear();
    static const char* const kRates[] = {"0 / 1", "10", "100", "1k", "10k", "100k", "1M", "10M", "100M", "1G", "10G"};
    // Ticks at each power of ten; beyond the table's eleven labels the number is printed instead.
    for (int d = 0; d <= int(decades); ++d) ticks.emplace_back(std::pow(10.0, d), d < 11 ? kRates[d] : number_text(std::pow(10.0, d)));
    value_panel(c, f, rate_top, rate_bottom, "rate (bit/s)", ticks, y_rate);
    time_axis(c, f, margin_top, rate_bottom, start_mjd);
    draw_series(c, f, links, 0, kStationColour, y_margin, margin_top, margin_bottom);
    draw_series(c, f, links, 1, kRelayColour, y_margin, margin_top, margin_bottom);
    draw_series(c, f, links, 2, kStationColour, y_rate, rate_top, rate_bottom);
    draw_series(c, f, links, 3, kRelayColour, y_rate, rate_top, rate_bottom);
    legend(c, f.width - f.right, {{kStationColour, "station"}, {kRelayColour, "relay (whole path)"}});
    return c.finish();
}

// Plots each kept pass's Doppler shift against seconds since its acquisition, the passes overlaid.
Drawing doppler_drawing(const DopplerPasses& doppler, const std::string& title) {
    const std::vector<DopplerPasses::Pass> passes = doppler.passes();
    ChartFrame f;
    f.left = 90;
    f.height = 480;
    // The axes span at least 60 s and 1 Hz so an empty or flat chart still has a scale.
    double longest = 60, most = 1;
    for (const DopplerPasses::Pass& p : passes) {
        longest = std::max(longest, p.los - p.aos);
        for (const auto& [t, d] : p.points) most = std::max(most, double(std::abs(d)));
    }
    f.t0 = 0;
    f.t1 = longest;
    const int top = f.top, bottom = f.height - f.bottom;
    Canvas c(f.width, f.height);
    c.grey(0.1);
    c.text(title, 12, 24, 0, 15, true);
    // The half-height of the panel in kHz, rounded up with 5 % headroom: a largest shift of 3400
    // Hz gives 3.57, then 5.
    const double khz = nice_ceiling(most / 1000 * 1.05);
    auto y_of = [&](double hz) { return (top + bottom) / 2.0 - hz / 1000 / khz * (bottom - top) / 2.0; };
    std::vector<std::pair<double, std::string>> ticks;
    // Five ticks at -khz, -khz/2, 0, khz/2 and khz, positioned in Hz and labelled in kHz.
    for (int k = -2; k <= 2; ++k) ticks.emplace_back(k * khz * 500, number_text(k * khz / 2));
    value_panel(c, f, top, bottom, "Doppler shift (kHz)", ticks, y_of);
    // Minutes from acquisition.
    const double step = tick_step(longest);
    // Ticks start at acquisition, not at a round time, since every pass starts at 0 here.
    for (double t = 0; t <= longest + 1e-9; t += step) {
        const double x = std::round(f.x_of(t)) + 0.5;
        c.grey(0.85);
        c.line(x, top, x, bottom);
        c.grey(0.2);
        c.text(clock_text(t), x, bottom + 16, 0.5, 11);
    }
    c.text("time since the station's acquisition (h:mm:ss)", f.left, bottom + 36, 0, 11);
    std::vector<std::pair<Rgb, std::string>> items;
    for (std::size_t i = 0; i < passes.size(); ++i) {
        const DopplerPasses::Pass& p = passes[i];
        c.colour(kPassColours[i]);
        cairo_set_line_width(c.cr(), 2);
        for (std::size_t k = 0; k < p.points.size(); ++k) {
            // The first point of each pass starts a new path so passes are not joined.
            const double x = f.x_of(p.points[k].first), y = y_of(p.points[k].second);
            if (k == 0) cairo_move_to(c.cr(), x, y);
            else cairo_line_to(c.cr(), x, y);
        }
        cairo_stroke(c.cr());
        // Each pass is named by its station and its acquisition time.
        items.emplace_back(kPassColours[i], p.station + " at " + clock_text(p.aos));
    }
    if (passes.empty()) {
        c.grey(0.4);
        c.text("no station served", (f.left + f.width - f.right) / 2.0, (top + bottom) / 2.0, 0.5, 13);
    }
    legend(c, f.width - f.right, items);
    return c.finish();
}

Drawing::~Drawing() {
    // A Drawing whose surface was never set, or was handed on, owns nothing to free.
    if (surface_) cairo_surface_destroy(surface_);
}

// Gives an empty string without a surface; report_html skips such pictures.
std::string Drawing::png() const {
    if (!surface_) return {};
    // Flushes Cairo's pending drawing before reading the pixels directly.
    cairo_surface_flush(surface_);
    // RGB24 stores each pixel in 32 bits, so the byte stride over four is the row length in
    // pixels.
    return sim::png_of_pixels(reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(surface_)),
                              cairo_image_surface_get_width(surface_), cairo_image_surface_get_height(surface_),
                              cairo_image_surface_get_stride(surface_) / 4);
}

// ====================================================================================
// the page
// ====================================================================================

namespace {

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four digits for every three input bytes, the last group rounded up.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Each full group of three bytes becomes 24 bits read out as four 6-bit digits.
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (unsigned char)bytes[i] << 16 | (unsigned char)bytes[i + 1] << 8 | (unsigned char)bytes[i + 2];
        for (int k = 18; k >= 0; k -= 6) out += digits[(v >> k) & 63];
    }
    // One leftover byte gives two digits and "==", two leftover bytes give three digits and "=".
    if (i < bytes.size()) {
        unsigned v = (unsigned char)bytes[i] << 16;
        if (i + 1 < bytes.size()) v |= (unsigned char)bytes[i + 1] << 8;
        out += digits[(v >> 18) & 63];
        out += digits[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? digits[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        switch (ch) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += ch;
        }
    }
    return out;
}

// The fields of one CSV line (quoted fields with doubled quotes).
std::vector<std::string> csv_fields(const std::string& line) {
    // Starts with one empty field, so an empty line gives one empty field and each comma adds
    // another.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char ch = line[i];
        if (quoted) {
            // Inside quotes a doubled quote is one literal quote: x,"y,""z""" gives x and y,"z".
            if (ch == '"' && i + 1 < line.size() && line[i + 1] == '"') fields.back() += '"', ++i;
            else if (ch == '"') quoted = false;
            else fields.back() += ch;
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            fields.emplace_back();
        } else {
            fields.back() += ch;
        }
    }
    return fields;
}

// A CSV text as a table: its '#' lines as notes under it, the first other line as the
// header, at most `max_rows` rows (a long run's tables stay in its CSV files: the page
// says how many rows it left out and where they are). `total`: the file's rows where the
// text holds only its first ones.
void csv_table(std::ostringstream& h, const std::string& csv, std::size_t max_rows, std::size_t total, const char* file) {
    std::istringstream in(csv);
    std::string line;
    bool header = true;
    std::string notes;
    std::size_t rows = 0;
    h << "<table>\n";
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        if (line[0] == '#') {
            // Note lines drop their '#' and one following space.
            notes += escape(line.substr(line.size() > 1 && line[1] == ' ' ? 2 : 1)) + "<br>\n";
            continue;
        }
        // Rows past max_rows are still counted, though not written, so the page can say how many
        // were left out.
        if (!header && rows++ >= max_rows) continue;
        h << "<tr>";
        for (const std::string& f : csv_fields(line)) h << (header ? "<th>" : "<td>") << escape(f) << (header ? "</th>" : "</td>");
        h << "</tr>\n";
        header = false;
    }
    h << "</table>\n";
    // Where the text held only the file's first rows, the given total wins: 500 rows of a
    // 20000-row file with max_rows 200 reports 19800 more.
    if (total != ReportPage::kAll) rows = std::max(rows, total);
    if (rows > max_rows)
        h << "<p class=\"notes\">" << rows - max_rows << " more rows in " << file << "</p>\n";
    if (!notes.empty()) h << "<p class=\"notes\">" << notes << "</p>\n";
}

}  // namespace

// Builds a single self-contained HTML page: the title, the summary as preformatted text, each
// picture inlined as a base64 PNG data URL, the optional world note, then the contacts and
// visibility tables.
std::string report_html(const ReportPage& page) {
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" << escape(page.title)
      << "</title>\n<style>\n"
         "body{font-family:'DejaVu Sans',Verdana,sans-serif;margin:24px;color:#222;max-width:1260px}\n"
         "h1{font-size:22px}h2{font-size:17px;margin-top:28px}\n"
         "img{max-width:100%;border:1px solid #ccc}\n"
         "pre{background:#f6f6f6;padding:10px;overflow-x:auto;font-size:12px}\n"
         "table{border-collapse:collapse;font-size:12px}td,th{border:1px solid #ccc;padding:2px 6px;text-align:left}\n"
         "th{background:#eee}tr:nth-child(even) td{background:#fafafa}.notes{font-size:12px;color:#555}\n"
         "</style>\n</head>\n<body>\n<h1>"
      << escape(page.title) << "</h1>\n";
    h << "<h2>Summary</h2>\n<pre>" << escape(page.summary) << "</pre>\n";
    for (const auto& [caption, png] : page.pictures) {
        // Pictures without PNG bytes are left out, heading and all.
        if (png.empty()) continue;
        h << "<h2>" << escape(caption) << "</h2>\n<img alt=\"" << escape(caption) << "\" src=\"data:image/png;base64,"
          << base64(png) << "\">\n";
    }
    if (!page.world_note.empty()) h << "<h2>World view</h2>\n<p>" << escape(page.world_note) << "</p>\n";
    h << "<h2>Contacts (served by the network)</h2>\n";
    csv_table(h, page.contacts_csv, page.max_rows, page.contacts_rows, "contacts.csv");
    h << "<h2>Visibility windows</h2>\n";
    csv_table(h, page.visibility_csv, page.max_rows, page.visibility_rows, "visibility.csv");
    h << "</body>\n</html>\n";
    return h.str();
}

}  // namespace analysis
