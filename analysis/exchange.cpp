/*
 * Writes the run's exchange files from samples kept in a Spool. add_focus stores focus-vessel
 * samples in stream 0, and add_network stores each network vessel's earth-fixed positions in
 * stream 1 + i; for each vessel, the stored times strictly increase. write_oem and write_czml read
 * the spool back. read_segments first splits stream 0 into one stretch per continuous run of a
 * focus vessel, and a second pass then writes an OEM ephemeris in EME2000, or a CZML document of
 * network packets, focus tracks and link lines that refer to those packets by id. Both report
 * through `error`: a failed file write, or a spool that could not be read whole.
 */
#include "exchange.h"

#include <erfa.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

#include "sim/bodies/ephemeris.h"
#include "sim/files/file_write.h"
#include "spool.h"
#include "utc.h"

namespace analysis {

namespace fs = std::filesystem;

namespace {

constexpr double kDegToRad = M_PI / 180.0;

using Put = std::function<void(std::string_view)>;

// The host's left-handed axes (y north) as right-handed ones (z north): y and z swap.
VECTOR3 right_handed(const VECTOR3& v) { return {v.x, v.z, v.y}; }

std::string quoted(const std::string& text) {
    // The replace handler substitutes invalid UTF-8 instead of throwing, so an odd vessel name
    // cannot abort a file.
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void number(std::string& out, double v, int decimals) { append_number(out, v, std::chars_format::fixed, decimals); }

struct FocusSample {
    std::string vessel;
    double time = 0;
    StateVector state;
    VECTOR3 fixed{0, 0, 0};
};

bool read_focus(std::string_view record, FocusSample& s) {
    RecordReader r(record);
    s.vessel = r.text();
    s.time = r.number();
    // Values inside a braced list are evaluated left to right, so x, y and z are read in order.
    s.state.pos = {r.number(), r.number(), r.number()};
    s.state.vel = {r.number(), r.number(), r.number()};
    s.fixed = {r.number(), r.number(), r.number()};
    return r.ok();
}

// One focus vessel's stretch of samples.
struct Segment {
    std::string vessel;
    double t0 = 0, t1 = 0;
};

// The stretches of the focus vessels' samples (stream 0), in order; false when they could
// not be read whole.
bool read_segments(const Spool& spool, std::vector<Segment>& segments) {
    FocusSample s;
    return spool.read(0, [&](std::string_view record) {
        if (!read_focus(record, s)) return false;
        // A new segment starts whenever the vessel changes, so a vessel that had the focus twice
        // gets two segments; t0 and t1 are its first and last sample times.
        if (segments.empty() || segments.back().vessel != s.vessel) segments.push_back({s.vessel, s.time, s.time});
        segments.back().t1 = s.time;
        return true;
    });
}

}  // namespace

VECTOR3 eme2000_from_host(const VECTOR3& v) {
    // The host's global axes lie on the ecliptic of J2000, tilted from the mean equator by
    // the obliquity it is defined with: undo that tilt about x.
    static const auto rotation = [] {
        std::array<std::array<double, 3>, 3> r{};
        double m[3][3];
        // Built once, on the first call: the identity rotated about x by minus the obliquity.
        eraIr(m);
        eraRx(-sim::kObliquityDeg * kDegToRad, m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) r[i][j] = m[i][j];
        return r;
    }();
    const VECTOR3 e = right_handed(v);
    const double in[3] = {e.x, e.y, e.z};
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = rotation[i][0] * in[0] + rotation[i][1] * in[1] + rotation[i][2] * in[2];
    return {out[0], out[1], out[2]};
}

VECTOR3 earth_fixed_from_host(const VECTOR3& v) { return right_handed(v); }

std::string iso_time(double start_mjd, double t, bool zone) {
    std::string s = utc_text(start_mjd, t, 6);
    // ISO 8601 joins the date and the time with 'T', which goes at index 10; a shorter text is
    // left unchanged.
    if (s.size() > 10) s[10] = 'T';
    // CZML times carry 'Z'; the OEM, which declares TIME_SYSTEM = UTC, writes them without it.
    if (zone) s += 'Z';
    return s;
}

std::vector<std::string> oem_file_names(const std::vector<std::string>& vessels) {
    if (vessels.size() == 1) return {"focus.oem"};
    std::vector<std::string> names;
    for (const std::string& v : vessels) {
        std::string safe = v;
        for (char& c : safe)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') c = '_';
        std::string name = "focus-" + safe + ".oem";
        // Names that collide after sanitising, such as "A B" and "A/B" both giving
        // "focus-A_B.oem", get "-2", "-3" and so on.
        for (int k = 2; std::find(names.begin(), names.end(), name) != names.end(); ++k)
            name = "focus-" + safe + "-" + std::to_string(k) + ".oem";
        names.push_back(std::move(name));
    }
    return names;
}

bool is_oem_file_name(const std::string& name) {
    if (name == "focus.oem") return true;
    // A length above 10 leaves at least one character between "focus-" (6) and ".oem" (4).
    if (name.size() <= 10 || !name.starts_with("focus-") || !name.ends_with(".oem")) return false;
    return std::all_of(name.begin() + 6, name.end() - 4, [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
    });
}

ExchangeFiles::ExchangeFiles(fs::path spool_prefix, std::vector<NetworkVessel> network)
    : network_(std::move(network)), spool_(std::make_unique<Spool>(std::move(spool_prefix))),
      network_last_(network_.size(), -INFINITY) {}

ExchangeFiles::~ExchangeFiles() = default;

bool ExchangeFiles::waiting() const { return spool_->waiting(); }
bool ExchangeFiles::failed() const { return spool_->failed(); }
std::uint64_t ExchangeFiles::bytes() const { return spool_->bytes(); }

bool ExchangeFiles::due(double time, const std::string& focus) const {
    // Due on a change of focus, or once kStep seconds have passed; written with ! so that a NaN
    // difference counts as due.
    return focus != last_focus_ || !(time - last_time_ < kStep);
}

void ExchangeFiles::add_focus(double time, const std::string& focus, const StateVector& state, const VECTOR3& fixed) {
    if (focus.empty()) return;
    // A vessel's samples only ever move on in time (a reader interpolating between two
    // of the same time would divide by zero).
    const std::size_t k = std::size_t(std::find(foci_.begin(), foci_.end(), focus) - foci_.begin());
    // foci_ and focus_last_ run in parallel: a vessel seen for the first time gets minus infinity.
    if (k == foci_.size()) {
        foci_.push_back(focus);
        focus_last_.push_back(-INFINITY);
    }
    // Also rejects a NaN time, since that comparison is false.
    if (!(time > focus_last_[k])) return;
    focus_last_[k] = time;
    last_focus_ = focus;
    last_time_ = time;
    std::string record;
    RecordWriter(record)
        .text(focus)
        .number(time)
        .number(state.pos.x).number(state.pos.y).number(state.pos.z)
        .number(state.vel.x).number(state.vel.y).number(state.vel.z)
        .number(fixed.x).number(fixed.y).number(fixed.z);
    spool_->add(0, time, record);
}

void ExchangeFiles::add_network(double time, std::span<const std::optional<VECTOR3>> fixed) {
    std::string record;
    for (std::size_t i = 0; i < fixed.size() && i < network_.size(); ++i) {
        // Vessels without a position this step, and times not after their last one, write nothing.
        if (!fixed[i] || !(time > network_last_[i])) continue;
        network_last_[i] = time;
        RecordWriter(record).number(time).number(fixed[i]->x).number(fixed[i]->y).number(fixed[i]->z);
        spool_->add(1 + i, time, record);
    }
}

// ====================================================================================
// focus.oem
// ====================================================================================

bool ExchangeFiles::write_oem(const fs::path& file, const std::string& vessel, double start_mjd,
                              const std::string& created, const std::string& comment, std::string& error) const {
    // Segments are read first because each OEM metadata block needs its segment's stop time before
    // the block's first sample.
    std::vector<Segment> segments;  // every focus vessel's, in the order they came
    FocusSample s;
    if (!read_segments(*spool_, segments)) {
        error = "the samples kept on disk could not be read: " + spool_->error();
        return false;
    }
    try {
        sim::write_file(file, [&](const Put& put) {
            std::string text = "CCSDS_OEM_VERS = 2.0\n";
            if (!comment.empty()) text += "COMMENT " + comment + "\n";
            text += "CREATION_DATE = " + created + "\nORIGINATOR = ORVENET\n";
            put(text);
            std::size_t at = 0;  // the segment of the record being read
            bool first = true;
            spool_->read(0, [&](std::string_view record) {
                if (!read_focus(record, s)) return false;
                // at follows read_segments' split: records A, A, B, A give segments A, B, A and at
                // = 0, 0, 1, 2, so both passes must see the same records.
                if (!first && s.vessel != segments[at].vessel) ++at;
                first = false;
                if (s.vessel != vessel) return true;
                const Segment& g = segments[at];
                // Only a segment's first sample equals its t0, because a vessel's times strictly
                // increase; that sample opens the segment's metadata block.
                if (s.time == g.t0)
                    put("\nMETA_START\nOBJECT_NAME = " + g.vessel + "\nOBJECT_ID = " + g.vessel +
                        "\nCENTER_NAME = EARTH\nREF_FRAME = EME2000\nTIME_SYSTEM = UTC\nSTART_TIME = " +
                        iso_time(start_mjd, g.t0, false) + "\nSTOP_TIME = " + iso_time(start_mjd, g.t1, false) +
                        "\nINTERPOLATION = LAGRANGE\nINTERPOLATION_DEGREE = " + std::to_string(kDegree) +
                        "\nMETA_STOP\n\n");
                // Positions and velocities go through the same rotation; dividing by 1000 gives
                // the OEM's km and km/s, written to 6 and 9 decimals.
                const VECTOR3 p = eme2000_from_host(s.state.pos), v = eme2000_from_host(s.state.vel);
                std::string line = iso_time(start_mjd, s.time, false);
                for (double km : {p.x, p.y, p.z}) {
                    line += ' ';
                    number(line, km / 1000, 6);
                }
                for (double kms : {v.x, v.y, v.z}) {
                    line += ' ';
                    number(line, kms / 1000, 9);
                }
                line += '\n';
                put(line);
                return true;
            });
        });
    } catch (const sim::FileWriteError& e) {
        error = e.reason();
        return false;
    }
    return true;
}

// ====================================================================================
// run.czml
// ====================================================================================

namespace {

constexpr int kFocusColour[4] = {60, 120, 255, 255};
constexpr int kStationColour[4] = {0, 200, 0, 255};  // as the plug-in's map marks them
constexpr int kRelayColour[4] = {220, 30, 30, 255};

std::string rgba(const int (&c)[4]) {
    return "{\"rgba\":[" + std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]) + "," +
           std::to_string(c[3]) + "]}";
}

std::string point_and_label(const std::string& name, const int (&colour)[4], int pixels) {
    return ",\"point\":{\"pixelSize\":" + std::to_string(pixels) + ",\"color\":" + rgba(colour) +
           ",\"outlineColor\":{\"rgba\":[255,255,255,255]},\"outlineWidth\":1},\"label\":{\"text\":" + quoted(name) +
           ",\"font\":\"12px sans-serif\",\"pixelOffset\":{\"cartesian2\":[8,-8]},\"horizontalOrigin\":\"LEFT\","
           "\"fillColor\":{\"rgba\":[255,255,255,255]}}";
}

// The start of a sampled position's packet part, up to its first sample.
std::string sampled_position(const std::string& epoch) {
    // The samples are earth-fixed and the epoch is simulation time 0, so each sample's time is
    // simulation seconds.
    return ",\"position\":{\"epoch\":\"" + epoch + "\",\"referenceFrame\":\"FIXED\",\"interpolationAlgorithm\":\"LAGRANGE\","
           "\"interpolationDegree\":" + std::to_string(ExchangeFiles::kDegree) + ",\"cartesian\":[";
}

void xyz(std::string& out, const VECTOR3& p) {
    number(out, p.x, 3);
    for (double c : {p.y, p.z}) {
        out += ',';
        number(out, c, 3);
    }
}

// Samples are written flat as t, x, y, z, with a comma before every one except the first.
void sample(std::string& out, bool first, double t, const VECTOR3& p) {
    if (!first) out += ',';
    number(out, t, 6);
    out += ',';
    xyz(out, p);
}

}  // namespace

namespace {

// The times of a CZML document: its epoch, and ISO 8601 intervals of simulation times.
struct CzmlClock {
    double start_mjd;
    std::string epoch;
    std::string interval(double a, double b) const {
        return iso_time(start_mjd, a, true) + "/" + iso_time(start_mjd, b, true);
    }
};

// The network's packets: a station stands still on the ground (its first sample); a relay
// moves a little (its samples). `drawn` marks those with a packet; false when a stream
// could not be read whole.
bool put_network(const Put& put, const Spool& spool, const std::vector<ExchangeFiles::NetworkVessel>& network,
                 const CzmlClock& clock, double t1, std::vector<char>& drawn) {
    bool whole = true;
    std::string part;
    for (std::size_t i = 0; i < network.size(); ++i) {
        const ExchangeFiles::NetworkVessel& n = network[i];
        const bool relay = n.kind == NetworkKind::Relay;
        part = ",\n{\"id\":" + quoted("network/" + n.name) + ",\"name\":" + quoted(n.name) +
               ",\"description\":" + quoted(kind_name(n.kind));
        double first = NAN, last = NAN;
        bool any = false;
        // Stream 1 + i is the one add_network wrote for vessel i.
        whole &= spool.read(1 + i, [&](std::string_view record) {
            RecordReader r(record);
            const double t = r.number();
            const VECTOR3 p = earth_fixed_from_host({r.number(), r.number(), r.number()});
            if (!r.ok()) return false;
            if (!any) {
                first = t;
                // A station is drawn fixed at its first sample; its later records are still read
                // to find its last time.
                if (!relay) {
                    part += ",\"position\":{\"referenceFrame\":\"FIXED\",\"cartesian\":[";
                    xyz(part, p);
                    part += "]}";
                } else {
                    part += sampled_position(clock.epoch);
                }
            }
            if (relay) sample(part, !any, t, p);
            any = true;
            last = t;
            // Sent on every 64 KiB so the string does not grow with the run; put therefore
            // receives a packet in pieces, in order.
            if (part.size() > (1 << 16)) {
                put(part);
                part.clear();
            }
            return true;
        });
        // A vessel with no samples gets no packet, and drawn stays 0, so put_links skips its
        // links, which would otherwise refer to nothing.
        if (!any) continue;
        drawn[i] = 1;
        if (relay) part += "]}";
        // Visible from its first sample until the later of its last sample and t1, so a station
        // stays on screen to the end of the clock.
        part += ",\"availability\":\"" + clock.interval(first, std::max(last, t1)) + "\"";
        part += point_and_label(n.name, relay ? kRelayColour : kStationColour, relay ? 7 : 6) + "}";
        put(part);
    }
    return whole;
}

// A focus vessel's packet: its track, shown where it had the focus.
bool put_focus(const Put& put, const Spool& spool, const std::string& focus, const std::vector<Segment>& segments,
               const CzmlClock& clock) {
    bool whole = true;
    FocusSample s;
    // The availability is one interval for each segment of this vessel.
    std::string part = ",\n{\"id\":" + quoted("focus/" + focus) + ",\"name\":" + quoted(focus) +
           ",\"description\":\"focus vessel\",\"availability\":[";
    bool first = true;
    for (const Segment& g : segments)
        if (g.vessel == focus) {
            part += (first ? "\"" : ",\"") + clock.interval(g.t0, g.t1) + "\"";
            first = false;
        }
    part += "]" + sampled_position(clock.epoch);
    first = true;
    whole &= spool.read(0, [&](std::string_view record) {
        if (!read_focus(record, s)) return false;
        if (s.vessel != focus) return true;
        // Uses the earth-fixed position stored with the sample, not the state vector.
        sample(part, first, s.time, earth_fixed_from_host(s.fixed));
        first = false;
        if (part.size() > (1 << 16)) {
            put(part);
            part.clear();
        }
        return true;
    });
    // The path trails three hours (10800 s) of track and leads none.
    part += "]},\"path\":{\"leadTime\":0,\"trailTime\":10800,\"width\":2,\"resolution\":60,\"material\":"
            "{\"solidColor\":{\"color\":" + rgba(kFocusColour) + "}}}";
    part += point_and_label(focus, kFocusColour, 9) + "}";
    put(part);
    return whole;
}

// The links, while each contact lasts.
bool put_links(const Put& put, const std::vector<ExchangeFiles::NetworkVessel>& network,
               const std::vector<char>& drawn, const std::vector<Segment>& segments, const CzmlClock& clock,
               const std::function<bool(const std::function<bool(const Contact&)>&)>& contacts) {
    bool whole = true;
    std::size_t k = 0;
    whole &= contacts([&](const Contact& c) {
        const auto it = std::find_if(network.begin(), network.end(),
                                     [&](const ExchangeFiles::NetworkVessel& n) { return n.name == c.vessel; });
        // Contacts with a vessel outside the network, or one without a packet, draw no link.
        if (it == network.end() || !drawn[std::size_t(it - network.begin())]) return true;
        // Shown only while its focus vessel's track is: the part of the contact
        // within the stretch of the track it began in.
        const auto g = std::find_if(segments.begin(), segments.end(), [&](const Segment& g) {
            return g.vessel == c.focus && g.t1 > c.acquisition && g.t0 < c.loss;
        });
        if (g == segments.end()) return true;
        const double from = std::max(c.acquisition, g->t0), to = std::min(c.loss, g->t1);
        const bool relay = c.kind == "relay";
        // The ids link/1, link/2 and so on count only drawn links; the references use the same
        // "focus/" and "network/" ids that put_focus and put_network write.
        put(",\n{\"id\":\"link/" + std::to_string(++k) + "\",\"name\":" + quoted(c.vessel + " to " + c.focus) +
            ",\"description\":" + quoted(c.kind + " link") + ",\"availability\":\"" +
            clock.interval(from, to) + "\",\"polyline\":{\"positions\":{\"references\":[" +
            quoted("focus/" + c.focus + "#position") + "," + quoted("network/" + c.vessel + "#position") +
            "]},\"arcType\":\"NONE\",\"width\":2,\"material\":{\"solidColor\":{\"color\":" +
            rgba(relay ? kRelayColour : kStationColour) + "}}}}");
        return true;
    });
    return whole;
}

}  // namespace

bool ExchangeFiles::write_czml(const fs::path& file, double start_mjd, double t0, double t1, const std::string& name,
                               const std::function<bool(const std::function<bool(const Contact&)>&)>& contacts,
                               std::string& error) const {
    const CzmlClock clock{start_mjd, iso_time(start_mjd, 0, true)};
    std::vector<Segment> segments;
    std::vector<std::string> foci;  // in the order they had the focus
    // A failed read does not stop the writing: the file is still written and the failure is
    // reported at the end.
    bool whole = read_segments(*spool_, segments);
    for (const Segment& g : segments)
        if (std::find(foci.begin(), foci.end(), g.vessel) == foci.end()) foci.push_back(g.vessel);
    std::vector<char> drawn(network_.size(), 0);  // network vessels with a packet
    try {
        sim::write_file(file, [&](const Put& put) {
            // The clock from the first sample (simulation time 0 for a run from its start).
            const double c0 = segments.empty() ? t0 : std::min(t0, segments.front().t0);
            put("[{\"id\":\"document\",\"name\":" + quoted(name) + ",\"version\":\"1.0\",\"clock\":{\"interval\":\"" +
                clock.interval(c0, t1) + "\",\"currentTime\":\"" + iso_time(start_mjd, c0, true) +
                "\",\"multiplier\":60,\"range\":\"LOOP_STOP\",\"step\":\"SYSTEM_CLOCK_MULTIPLIER\"}}");
            // The network goes first so that drawn is filled before put_links reads it.
            whole &= put_network(put, *spool_, network_, clock, t1, drawn);
            for (const std::string& focus : foci) whole &= put_focus(put, *spool_, focus, segments, clock);
            whole &= put_links(put, network_, drawn, segments, clock, contacts);
            put("\n]\n");
        });
    } catch (const sim::FileWriteError& e) {
        error = e.reason();
        return false;
    }
    // The file is already on disk here; false means parts of the run's data could not be read into
    // it.
    if (!whole) {
        error = "what the run kept on disk could not be read whole: " + spool_->error();
        return false;
    }
    return true;
}

}  // namespace analysis
