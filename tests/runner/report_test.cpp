// The report's pictures show their data where their layouts say: the bars of the
// timeline stand where the contacts are, the curves of signal.png pass where the
// readouts are; the history keeps a long run's extremes; the page stands alone.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "analysis/report.h"

using analysis::ReadoutRow;
using analysis::Rgb;
using analysis::SignalHistory;

namespace {

// A decoded PNG.
class Picture {
public:
    explicit Picture(const std::string& png) : png_(png) {
        surface_ = cairo_image_surface_create_from_png_stream(
            [](void* closure, unsigned char* data, unsigned int length) {
                auto* self = static_cast<Picture*>(closure);
                if (self->at_ + length > self->png_.size()) return CAIRO_STATUS_READ_ERROR;
                std::memcpy(data, self->png_.data() + self->at_, length);
                self->at_ += length;
                return CAIRO_STATUS_SUCCESS;
            },
            this);
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    bool ok() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    Rgb at(double x, double y) const {
        const int ix = int(std::floor(x)), iy = int(std::floor(y));
        if (ix < 0 || iy < 0 || ix >= width() || iy >= height()) return {-1, -1, -1};
        const unsigned char* row = cairo_image_surface_get_data(surface_) + iy * cairo_image_surface_get_stride(surface_);
        std::uint32_t p;
        std::memcpy(&p, row + 4 * ix, 4);
        return {int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)};
    }
    // Whether a pixel within `radius` of (x, y) has (nearly) this colour.
    bool near(double x, double y, Rgb c, int radius = 2) const {
        for (int dy = -radius; dy <= radius; ++dy)
            for (int dx = -radius; dx <= radius; ++dx)
                if (same(at(x + dx, y + dy), c)) return true;
        return false;
    }
    static bool same(Rgb a, Rgb b) { return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= 24; }

private:
    std::string png_;
    std::size_t at_ = 0;
    cairo_surface_t* surface_;
};

ReadoutRow row(double t, const std::string& station_strength, const std::string& station_lag,
               const std::string& relay_strength, const std::string& relay_lag, const std::string& antenna = "Omni",
               const std::string& band = "stations+relays") {
    ReadoutRow r;
    r.time = t;
    r.station_strength = station_strength;
    r.station_lag = station_lag;
    r.relay_strength = relay_strength;
    r.relay_lag = relay_lag;
    r.antenna = antenna;
    r.band = band;
    r.read_numbers();
    return r;
}

std::string percent(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f%%", v);
    return buf;
}
std::string seconds(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f s", v);
    return buf;
}

}  // namespace

TEST(Report, TimelineBarsStandWhereTheContactsAre) {
    const std::vector<analysis::Contact> contacts = {
        {"Bermuda", "station", 100, 400, false, "Kestrel", 200, {{200, 300}}},
        {"TDRS-3", "relay", 0, 900, false, "Kestrel", 900, {}},
        {"Antigua", "station", 600, 800, false, "Kestrel", 200, {}}};
    const std::vector<analysis::Gap> gaps = {{400, 600, "Kestrel"}, {800, 1000, "Kestrel"}};
    std::vector<analysis::VisibilityWindow> windows(1);
    windows[0].focus = "Kestrel";
    windows[0].vessel = "Bermuda";
    windows[0].aos = 50;
    windows[0].los = 500;
    const auto layout = analysis::timeline_layout(contacts, gaps, windows, "Kestrel", 0, 1000);
    ASSERT_EQ(layout.rows.size(), 4u);
    EXPECT_EQ(layout.rows[0].label, "Bermuda");  // stations by first contact, relays, no station
    EXPECT_EQ(layout.rows[1].label, "Antigua");
    EXPECT_EQ(layout.rows[2].label, "TDRS-3");
    EXPECT_EQ(layout.rows[3].label, "no station");
    const Picture p(analysis::timeline_png(layout, 61385.0, "Contacts of Kestrel"));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p.width(), layout.frame.width);
    const auto& f = layout.frame;
    struct Probe {
        std::size_t row;
        double t;
        Rgb want;
        bool is;
    } probes[] = {
        {0, 110, analysis::kStationColour, true},  {0, 390, analysis::kStationColour, true},
        {0, 250, analysis::kStationColour, false}, {0, 250, analysis::kDeadColour, true},  // served without signal
        {3, 250, analysis::kDeadColour, true},  // no station with signal
        {0, 70, analysis::kStationColour, false},  {0, 450, analysis::kStationColour, false},  // visible, not served
        {1, 700, analysis::kStationColour, true},  {1, 500, analysis::kStationColour, false},
        {2, 450, analysis::kRelayColour, true},    {2, 950, analysis::kRelayColour, false},
        {3, 500, analysis::kGapColour, true},      {3, 900, analysis::kGapColour, true},
        {3, 700, analysis::kGapColour, false},
    };
    for (const Probe& pr : probes) {
        SCOPED_TRACE(std::to_string(pr.row) + " at " + std::to_string(pr.t));
        EXPECT_EQ(Picture::same(p.at(f.x_of(pr.t), layout.row_centre(pr.row)), pr.want), pr.is);
    }
    // The visibility window shows as a pale bar where Bermuda was visible and not served.
    const Rgb pale = p.at(f.x_of(450), layout.row_centre(0));
    EXPECT_GT(pale.b, pale.r);
    EXPECT_FALSE(Picture::same(pale, Rgb{255, 255, 255}));
    EXPECT_TRUE(Picture::same(p.at(f.x_of(520), layout.row_centre(0)), Rgb{255, 255, 255}));
}

// The UTC under a time tick: with the date where the axis spans days ("00:00" alone did
// not say which day).
TEST(Report, UtcTicksGiveTheDateOverDays) {
    const struct {
        double mjd, step, span;
        const char* text;
    } cases[] = {{61385.5, 30, 600, "12:00:00"}, {61385.5, 600, 7200, "12:00"}, {61386.0, 86400, 10 * 86400, "12-12 00:00"},
                 {61385.25, 3600, 2 * 86400, "12-11 06:00"}};
    for (const auto& k : cases) EXPECT_EQ(analysis::utc_tick_text(k.mjd, k.step, k.span), k.text) << k.mjd;
}

TEST(Report, SignalCurvesPassWhereTheReadoutsAre) {
    SignalHistory h;
    auto station = [](double t) { return 50 + 40 * std::sin(t / 300); };
    auto relay_lag = [](double t) { return 0.120 + 0.010 * std::cos(t / 200); };
    for (int t = 0; t <= 1800; ++t) {
        const bool station_up = t < 600 || t > 1200;  // none in between
        h.add(row(t, station_up ? percent(station(t)) : "N/A", station_up ? "0.005 s" : "N/A", "17.50%",
                  seconds(relay_lag(t)), t < 900 ? "Omni" : "High Gain"));
    }
    const auto l = analysis::signal_layout(h);
    EXPECT_DOUBLE_EQ(l.lag_max, 0.2);  // 0.130 s rounds up to 0.2
    // A lag at a round value (a deep-space probe's) has room above it, not the panel's edge.
    SignalHistory probe;
    for (int t = 0; t <= 60; ++t) probe.add(row(t, "N/A", "N/A", "5.00%", "1.000 s"));
    EXPECT_GT(analysis::signal_layout(probe).lag_max, 1.0);
    const Picture p(analysis::signal_png(h, l, 61385.0, "Link of Kestrel"));
    ASSERT_TRUE(p.ok());
    for (int t : {0, 250, 500, 1300, 1700}) {
        SCOPED_TRACE(t);
        EXPECT_TRUE(p.near(l.frame.x_of(t), l.y_strength(station(t)), analysis::kStationColour));
        EXPECT_TRUE(p.near(l.frame.x_of(t), l.y_strength(17.5), analysis::kRelayColour));
        EXPECT_TRUE(p.near(l.frame.x_of(t), l.y_lag(std::round(relay_lag(t) * 1000) / 1000), analysis::kRelayColour));
        EXPECT_TRUE(p.near(l.frame.x_of(t), l.y_lag(0.005), analysis::kStationColour));
    }
    // Where no station served, no station curve in the strength panel.
    for (int t : {700, 900, 1100})
        for (double y = l.strength_top + 2; y < l.strength_bottom - 2; y += 1) {
            ASSERT_FALSE(Picture::same(p.at(l.frame.x_of(t), y), analysis::kStationColour)) << t << " " << y;
        }
    // The antenna strip changes colour where the antenna did.
    EXPECT_FALSE(Picture::same(p.at(l.frame.x_of(450), l.antenna_top + 3), p.at(l.frame.x_of(1350), l.antenna_top + 3)));
    ASSERT_EQ(h.antennas().size(), 2u);
    EXPECT_EQ(h.antennas()[1].value, "High Gain");
    EXPECT_EQ(h.antennas()[1].t0, 900);
}

TEST(Report, HistoryOfALongRunKeepsItsExtremesInBoundedMemory) {
    SignalHistory h;
    const int n = 86400 * 3;
    // The antenna changes every 10 s (a stretch the picture cannot show apart once a
    // bucket spans minutes); the band once, for good, at 250,000 s.
    for (int t = 1; t <= n; ++t)
        h.add(row(t, t == 100000 ? "99.00%" : t == 200000 ? "1.00%" : "50.00%", "0.010 s", "N/A", "N/A",
                  t / 10 % 2 ? "High Gain" : "Omni", t < 250000 ? "stations+relays" : "stations"));
    EXPECT_LE(h.antennas().size(), 4 * SignalHistory::kMaxBuckets);
    ASSERT_EQ(h.bands().size(), 2u);
    EXPECT_EQ(h.bands()[1].value, "stations");
    EXPECT_NEAR(h.bands()[1].t0, 250000, 200) << "a change that lasts keeps its place to the bucket";
    EXPECT_EQ(h.bands()[1].t1, n);
    EXPECT_LE(h.buckets().size(), SignalHistory::kMaxBuckets);
    EXPECT_GE(h.buckets().size(), SignalHistory::kMaxBuckets / 2);
    EXPECT_EQ(h.first_time(), 1);
    EXPECT_EQ(h.last_time(), n);
    float lo = 100, hi = 0;
    double previous = 0;
    for (const auto& b : h.buckets()) {
        EXPECT_EQ(b.t0, previous + 1);  // every row in one bucket, in order
        previous = b.t1;
        ASSERT_TRUE(b.has & (1u << SignalHistory::StationStrength));
        EXPECT_FALSE(b.has & (1u << SignalHistory::RelayStrength));
        lo = std::min(lo, b.lo[SignalHistory::StationStrength]);
        hi = std::max(hi, b.hi[SignalHistory::StationStrength]);
    }
    EXPECT_EQ(lo, 1.0f);
    EXPECT_EQ(hi, 99.0f);
    EXPECT_TRUE(std::isnan(analysis::readout_number("N/A")));
    EXPECT_EQ(analysis::readout_number("0.123 s"), 0.123);
}

TEST(Report, PageStandsAloneAndEscapesWhatItShows) {
    analysis::ReportPage page;
    page.title = "Orvenet run: <default>";
    page.summary = "Network vessels for Kestrel & co";
    page.pictures = {{"Contacts", std::string("\x89PNG\r\n\x1a\n", 8)}, {"Empty", ""}};
    page.contacts_csv = "vessel,kind\n\"Cape, <North>\",station\n";
    page.visibility_csv = "# note line\nfocus,vessel\nKestrel,Bermuda\n";
    const std::string html = analysis::report_html(page);
    EXPECT_NE(html.find("<title>Orvenet run: &lt;default&gt;</title>"), std::string::npos);
    EXPECT_NE(html.find("Kestrel &amp; co"), std::string::npos);
    EXPECT_NE(html.find("src=\"data:image/png;base64,iVBORw0KGgo=\""), std::string::npos);
    EXPECT_EQ(html.find("Empty"), std::string::npos);  // a picture that could not be drawn is left out
    EXPECT_NE(html.find("<td>Cape, &lt;North&gt;</td><td>station</td>"), std::string::npos);
    EXPECT_NE(html.find("<th>focus</th><th>vessel</th>"), std::string::npos);
    EXPECT_NE(html.find("note line"), std::string::npos);
    // A long run's tables are cut, saying where the rest is.
    page.max_rows = 1;
    page.visibility_csv = "focus,vessel\nKestrel,Bermuda\nKestrel,Antigua\nKestrel,Wallops\n";
    const std::string cut = analysis::report_html(page);
    EXPECT_NE(cut.find("<td>Bermuda</td>"), std::string::npos);
    EXPECT_EQ(cut.find("<td>Antigua</td>"), std::string::npos);
    EXPECT_NE(cut.find("2 more rows in visibility.csv"), std::string::npos);
    // Nothing from outside: no scripts, no links to other files.
    for (const char* outside : {"<script", "http:", "https:", "<link"}) EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}
