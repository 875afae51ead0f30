/*
 * Turns a page's JSON messages into Actions, and the host's published state into the JSON a page
 * reads. parse_message checks the size, the syntax, then an optional ack or id, then the action's
 * name and set of fields through the shapes table, then each value through read_values; it stops
 * at the first failure with an error naming it. The writers (reply, hello, prediction, frame and
 * state messages) round numbers to what a page can show and write non-finite values as null.
 * state_message pastes a frame's JSON, already made once, as text between the parts each client
 * gets on its own.
 */
#include "protocol.h"

#include "analysis/exchange.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

namespace live {

using nlohmann::json;

namespace {

// The fields each action takes, besides "action" and "id".
struct ActionShape {
    const char* name;
    Action::Kind kind;
    std::vector<const char*> fields;
};
// Built on first use. This is the only list of names "action" may take: SaveState, Readouts and
// Contacts have no entry, so parse_message never yields them.
const std::vector<ActionShape>& shapes() {
    static const std::vector<ActionShape> all = {
        {"click", Action::Kind::Click, {"window", "x", "y"}},  {"command", Action::Kind::Command, {"label"}},
        {"focus", Action::Kind::Focus, {"vessel"}},            {"warp", Action::Kind::Warp, {"factor"}},
        {"pause", Action::Kind::Pause, {"paused"}},            {"load", Action::Kind::Load, {"scenario"}},
    };
    return all;
}

// Click coordinates outside ±kMaxPixel are refused before pixel_field narrows them to int, so the
// narrowing keeps the value.
constexpr int kMaxPixel = 100000;
// An id comes back to the page, whose numbers are doubles: whole numbers beyond 2^53 would
// not come back as sent.
constexpr std::int64_t kMaxId = std::int64_t(1) << 53;

// A whole JSON number in [low, high], or nothing. A number above the signed range is
// parsed as unsigned: it is compared as such, never wrapped into a negative one.
std::optional<std::int64_t> whole_number(const json& v, std::int64_t low, std::int64_t high) {
    // nlohmann keeps a positive integer it parsed as unsigned. One above `high` is refused without
    // a cast, and a negative `high` refuses every unsigned number.
    if (v.is_number_unsigned()) {
        const std::uint64_t u = v.get<std::uint64_t>();
        // Past the first two tests, u is at most high ≤ INT64_MAX, so the cast to signed is exact.
        if (high < 0 || u > std::uint64_t(high) || std::int64_t(u) < low) return std::nullopt;
        return std::int64_t(u);
    }
    // Floats are refused here, even whole-valued ones such as 3.0, and so are strings and
    // booleans.
    if (!v.is_number_integer()) return std::nullopt;
    const std::int64_t i = v.get<std::int64_t>();
    if (i < low || i > high) return std::nullopt;
    return i;
}

// A text field: a string of 1 to kMaxTextField bytes without control characters.
std::optional<std::string> text_field(const json& j, const char* name, std::string& error) {
    // at() throws on a missing key; every caller reads a field that shape_of has already found
    // present.
    const json& v = j.at(name);
    if (!v.is_string()) {
        error = std::string(name) + " must be a string";
        return std::nullopt;
    }
    const std::string s = v.get<std::string>();
    // The limit counts bytes, so a UTF-8 text may hold fewer characters than kMaxTextField.
    if (s.empty() || s.size() > kMaxTextField) {
        error = std::string(name) + " must be 1 to " + std::to_string(kMaxTextField) + " bytes";
        return std::nullopt;
    }
    // Only bytes below 0x20 are refused. The cast to unsigned keeps bytes of multibyte UTF-8
    // characters above 0x20, so they pass.
    if (std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
        error = std::string(name) + " must not hold control characters";
        return std::nullopt;
    }
    return s;
}

// Takes -100000 to 100000; 12.0 and "12" are both refused as not a whole number.
std::optional<int> pixel_field(const json& j, const char* name, std::string& error) {
    const auto v = whole_number(j.at(name), -kMaxPixel, kMaxPixel);
    if (!v) {
        error = std::string(name) + " must be a whole number of pixels";
        return std::nullopt;
    }
    return int(*v);
}

json readouts_json(const analysis::ReadoutRow& r) {
    return {{"focus", r.focus},
            {"altitude", r.altitude},
            {"band", r.band},
            {"antenna", r.antenna},
            {"station", r.station},
            {"station_strength", r.station_strength},
            {"station_lag", r.station_lag},
            {"relay", r.relay},
            {"relay_strength", r.relay_strength},
            {"relay_lag", r.relay_lag}};
}

json rect_json(const sim::PixelRect& r) { return json::array({r.left, r.top, r.right, r.bottom}); }

// NaN and infinities as JSON null.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

// The serving links' budget, by kind ("station", "relay"), each with its terms; a relay's
// with its feeder hop's C/N0. Null without one.
json budget_json(const Frame& f) {
    // Keeps at most one budget of each kind, "station" and "relay", as named keys of one object.
    json out = json::object();
    for (std::size_t i = 0; i < f.budgets.size(); ++i) {
        const analysis::LinkBudget& b = f.budgets[i];
        // A feeder hop is never shown on its own; it is read only as the entry right after its
        // relay.
        if (b.kind == analysis::LinkKind::Feeder) continue;
        const bool relay = b.kind == analysis::LinkKind::Relay;
        const char* kind = relay ? "relay" : "station";
        // A budget for a target other than the readouts' serving station or relay is skipped, and
        // a later budget of the same kind never replaces the first one taken.
        if (b.target != (relay ? f.readouts.relay : f.readouts.station) || out.contains(kind)) continue;
        json j = {{"target", b.target},          {"band", b.band},
                  {"freq_hz", number(b.freq_hz)}, {"range_m", number(b.range_m)},
                  {"elevation_deg", number(b.elevation_deg)},
                  {"fspl_db", number(b.fspl_db)}, {"gas_db", number(b.gas_db)},
                  {"rain_db", number(b.rain_db)}, {"pointing_db", number(b.pointing_db)},
                  {"other_db", number(b.other_db)}, {"eirp_dbw", number(b.eirp_dbw)},
                  {"g_over_t_db_k", number(b.g_over_t_db_k)}, {"cn0_dbhz", number(b.cn0_dbhz)},
                  {"ebn0_db", number(b.ebn0_db)}, {"required_ebn0_db", number(b.required_ebn0_db)},
                  {"margin_db", number(b.path_margin_db)}, {"rate_bps", number(b.rate_bps)},
                  {"doppler_hz", number(b.doppler_hz)}, {"sun_deg", number(b.sun_deg)},
                  {"state", analysis::link_state_text(b.state)}};
        // The feeder is taken only from the very next entry, so a relay budget not followed by a
        // feeder goes out without the two feeder fields.
        if (relay && i + 1 < f.budgets.size() && f.budgets[i + 1].kind == analysis::LinkKind::Feeder) {
            j["feeder"] = f.budgets[i + 1].target;
            j["feeder_cn0_dbhz"] = number(f.budgets[i + 1].cn0_dbhz);
        }
        out[kind] = std::move(j);
    }
    // An object with no budget in it becomes null, which a page reads as no serving link.
    return out.empty() ? json(nullptr) : out;
}


}  // namespace

namespace {

// The shape of the action `j` names, its fields checked against it; null (and `error`)
// when it names none or its fields do not fit.
const ActionShape* shape_of(const json& j, std::string& error) {
    // parse_message has checked that "action" exists and is a string before calling this.
    const std::string name = j["action"].get<std::string>();
    const auto shape = std::find_if(shapes().begin(), shapes().end(), [&](const ActionShape& s) { return name == s.name; });
    if (shape == shapes().end()) {
        error = "unknown action";
        return nullptr;
    }
    // Every key but "action" and "id" must be one of the shape's fields. The key echoed in the
    // error is cut to 40 bytes.
    for (const auto& [key, value] : j.items()) {
        (void)value;
        if (key == "action" || key == "id") continue;
        if (std::none_of(shape->fields.begin(), shape->fields.end(), [&](const char* f) { return key == f; })) {
            error = "unknown field \"" + key.substr(0, 40) + "\" for " + name;
            return nullptr;
        }
    }
    // A missing field is reported only after unknown ones are looked for, so a message with both
    // faults gets the unknown-field error.
    for (const char* f : shape->fields)
        if (!j.contains(f)) {
            error = name + " needs \"" + f + "\"";
            return nullptr;
        }
    return &*shape;
}

// The action's values from `j` into `a` (its kind set); false (and `error`) for a value
// that is not one.
bool read_values(const json& j, const std::vector<std::string>& scenarios, Action& a, std::string& error) {
    switch (a.kind) {
        case Action::Kind::Click: {
            // frame_json sends window ids as decimal strings, and a click must send one back the
            // same way. from_chars must consume the whole string, so "12a", " 12" or "-1" fails.
            const json& w = j["window"];
            std::uint64_t id = 0;
            // A window that is not a string becomes the empty string, which the check below
            // refuses.
            const std::string s = w.is_string() ? w.get<std::string>() : std::string();
            const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), id);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
                error = "window must be a window id";
                return false;
            }
            a.window = id;
            // x is checked before y, so the error names the first bad one.
            const auto x = pixel_field(j, "x", error);
            if (!x) return false;
            const auto y = pixel_field(j, "y", error);
            if (!y) return false;
            a.x = *x;
            a.y = *y;
            break;
        }
        case Action::Kind::Command:
        case Action::Kind::Focus: {
            // Command reads "label" and Focus reads "vessel". Whether that label or vessel exists
            // is not checked here.
            const auto t = text_field(j, a.kind == Action::Kind::Command ? "label" : "vessel", error);
            if (!t) return false;
            a.text = *t;
            break;
        }
        case Action::Kind::Warp: {
            const json& f = j["factor"];
            // A value that is not a number becomes NaN, which equals no entry of kWarps, so one
            // error covers both cases. 10 and 10.0 both match 10.
            const double v = f.is_number() ? f.get<double>() : NAN;
            if (std::find(std::begin(kWarps), std::end(kWarps), v) == std::end(kWarps)) {
                error = "factor must be 1, 10, 100, 1000, 10000 or 100000";
                return false;
            }
            a.number = v;
            break;
        }
        case Action::Kind::Pause:
            // Only a JSON boolean is taken; 0, 1 and "true" are refused.
            if (!j["paused"].is_boolean()) {
                error = "paused must be true or false";
                return false;
            }
            a.flag = j["paused"].get<bool>();
            break;
        case Action::Kind::Load: {
            const auto t = text_field(j, "scenario", error);
            if (!t) return false;
            // Only a name found in `scenarios` passes. The name echoed in the error is cut to 60
            // bytes.
            if (std::find(scenarios.begin(), scenarios.end(), *t) == scenarios.end()) {
                error = "no bundled scenario \"" + t->substr(0, 60) + "\"";
                return false;
            }
            a.text = *t;
            break;
        }
        // Kinds that no shape names end here as unknown.
        default:
            error = "unknown action";
            return false;
    }
    return true;
}

}  // namespace

ParsedMessage parse_message(std::string_view text, const std::vector<std::string>& scenarios) {
    ParsedMessage out;
    // The size is tested before parsing, so an oversized text is never parsed.
    if (text.size() > kMaxMessageBytes) {
        out.error = "message too large (at most " + std::to_string(kMaxMessageBytes) + " bytes)";
        return out;
    }
    // With exceptions off, bad JSON yields a discarded value instead of a throw.
    const json j = json::parse(text, nullptr, false);
    if (j.is_discarded()) {
        out.error = "not JSON";
        return out;
    }
    if (!j.is_object()) {
        out.error = "a message must be a JSON object";
        return out;
    }
    // An object holding only "ack" acknowledges a state message's seq and yields no action. An
    // "ack" beside other keys falls through to the action checks, where it is refused.
    if (j.contains("ack") && j.size() == 1) {
        const auto n = whole_number(j["ack"], 0, kMaxId);
        if (!n) out.error = "ack must be a state's seq";
        else out.ack = std::uint64_t(*n);
        return out;
    }
    // The id is optional. A valid id stays in `out` even when a later check fails, so the reply
    // can name it.
    if (j.contains("id")) {
        const auto id = whole_number(j["id"], -kMaxId, kMaxId);
        if (!id) {
            out.error = "id must be a whole number from -2^53 to 2^53";
            return out;
        }
        out.id = *id;
    }
    if (!j.contains("action") || !j["action"].is_string()) {
        out.error = "action missing";
        return out;
    }
    const ActionShape* shape = shape_of(j, out.error);
    if (!shape) return out;
    Action a;
    a.kind = shape->kind;
    // out.action stays empty on any error.
    if (!read_values(j, scenarios, a, out.error)) return out;
    out.action = std::move(a);
    return out;
}

// The id is echoed as given, or as null when the message had none; the error text is added only on
// failure.
std::string reply_message(std::optional<std::int64_t> id, bool ok, const std::string& error) {
    json j = {{"type", "reply"}, {"ok", ok}};
    j["id"] = id ? json(*id) : json(nullptr);
    if (!ok) j["error"] = error;
    // Compact output. The replace handler writes U+FFFD for invalid UTF-8 in strings instead of
    // throwing.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string hello_message(const std::vector<std::string>& scenarios, double step) {
    json j = {{"type", "hello"}, {"scenarios", scenarios}, {"step", step}, {"warps", kWarps}};
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

namespace {

// Each contact becomes an object, with its dead spans as [from, to] pairs. frame_json uses it for
// the open contacts and state_message for the ended ones.
json contacts_json(const std::vector<analysis::Contact>& contacts) {
    json out = json::array();
    for (const analysis::Contact& c : contacts) {
        json dead = json::array();
        for (const auto& [from, to] : c.dead) dead.push_back({from, to});
        out.push_back({{"focus", c.focus}, {"vessel", c.vessel}, {"kind", c.kind}, {"from", c.acquisition}, {"to", c.loss},
                       {"open", c.open_at_end}, {"signal", c.signal}, {"dead", std::move(dead)}});
    }
    return out;
}

}  // namespace

namespace {

// Simulation times to the millisecond.
double ms(double t) { return std::round(t * 1000) / 1000; }

// ms() keeps NaN and infinities as they are, so a time with no finite value goes out as null
// through number().
json next_json(const analysis::NextEvents& e) {
    return {{"contact", number(ms(e.contact))},
            {"contact_station", e.contact_station},
            {"handover", number(ms(e.handover))},
            {"handover_from", e.handover_from},
            {"handover_to", e.handover_to},
            {"gap_from", number(ms(e.gap_from))},
            {"gap_to", number(ms(e.gap_to))},
            {"signal_lost", number(ms(e.signal_lost))},
            {"signal_back", number(ms(e.signal_back))}};
}

}  // namespace

std::string prediction_json(const analysis::Prediction& p, std::uint64_t id, double span) {
    // `until` caps what is sent at `span` past the prediction's start. For example, from 0, to
    // 172800 and span 86400 give until 86400: windows, contacts and track points starting after it
    // are left out, while a window that starts before it and ends after it is kept whole.
    const double until = std::min(p.to, p.from + span);
    // The stations' windows the band lets serve (a probe's deep-space stations, not the
    // ground stations it passes over): the relays' show in the network's choice.
    json passes = json::array();
    for (const analysis::VisibilityWindow& w : p.windows)
        if (w.kind != analysis::NetworkKind::Relay && w.aos <= until && p.band_allows(w))
            passes.push_back({w.vessel, analysis::kind_name(w.kind), ms(w.aos), ms(w.los), w.aos_crossing, w.los_crossing,
                              number(std::round(w.max_elevation * 100) / 100), std::round(w.min_range),
                              number(std::round(w.volume_bits)), number(w.max_rate_bps)});
    json serving = json::array();
    for (const analysis::Contact& c : p.serving)
        if (c.acquisition <= until) serving.push_back({c.vessel, c.kind, ms(c.acquisition), ms(c.loss)});
    // The controller's own losses of signal, at the steps its readouts will show them.
    json lost = json::array();
    for (const analysis::Prediction::SignalLoss& l : p.signal_lost)
        if (l.from <= until) lost.push_back({ms(p.step_after(l.from)), ms(p.step_after(l.to))});
    // The point below the focus vessel every two minutes or so, as longitude and latitude
    // in hundredths of a degree: a line along great circles through them keeps within
    // 2 km of the track (Earth turns half a degree meanwhile), a kilometre of rounding.
    json track = json::array();
    constexpr double kTrackEvery = 120;
    std::size_t stride = 1;
    // The spacing is read from the first two points only. Points 10 s apart give stride
    // llround(120/10) = 12 and every = 120 s. Points 50 s apart give llround(2.4) = 2 and every =
    // 100 s. Points 300 s apart give llround(0.4) = 0, raised to 1, and every = 300 s.
    if (p.track.size() > 1) stride = std::max<std::size_t>(1, std::llround(kTrackEvery / (p.track[1].time - p.track[0].time)));
    // With fewer than two points, track_every goes out as 120 s.
    const double every = p.track.size() > 1 ? double(stride) * (p.track[1].time - p.track[0].time) : kTrackEvery;
    auto degrees = [](double rad) { return std::round(rad * 180 / M_PI * 100) / 100; };
    // A vessel standing on the ground has no track to draw.
    for (std::size_t i = 0; i < p.track.size() && p.track[i].time <= until && !p.landed; i += stride) {
        // atan2(y, x) is the longitude east of the 0 meridian and atan2(z, hypot(x, y)) the
        // geocentric latitude. They are pushed flat, as longitude then latitude.
        const VECTOR3 x = analysis::earth_fixed_from_host(p.track[i].fixed);
        track.push_back(degrees(std::atan2(x.y, x.x)));
        track.push_back(degrees(std::atan2(x.z, std::hypot(x.x, x.y))));
    }
    const json j = {{"number", id},
                    {"from", p.from},
                    {"to", p.to},
                    {"until", until},
                    {"focus", p.focus},
                    {"period", number(p.period)},
                    {"landed", p.landed},
                    {"passes", std::move(passes)},
                    {"serving", std::move(serving)},
                    {"signal_lost", std::move(lost)},
                    {"track_every", every},
                    {"track", std::move(track)}};
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string frame_json(const Frame& f) {
    // Window ids go out as decimal strings, so a handle above 2^53 stays exact in a page. Controls
    // are not sent here; state_message sends those.
    json windows = json::array();
    for (const WindowPicture& w : f.windows) {
        windows.push_back({{"id", std::to_string(w.id)},
                           {"caption", w.caption},
                           {"width", w.width},
                           {"height", w.height},
                           {"client", rect_json(w.client)},
                           {"close", rect_json(w.close_box)},
                           {"version", w.version}});
    }
    // Places to the millimetre and directions to a millionth: what the view can show, in
    // fewer digits.
    auto rounded = [](double v, double unit) { return std::round(v / unit) * unit; };
    auto xyz = [&](const VECTOR3& v) { return json::array({rounded(v.x, 1e-3), rounded(v.y, 1e-3), rounded(v.z, 1e-3)}); };
    auto unit = [&](const VECTOR3& v) { return json::array({rounded(v.x, 1e-6), rounded(v.y, 1e-6), rounded(v.z, 1e-6)}); };
    auto vessel = [&](const WorldVessel& v) {
        json o = {{"name", v.name}, {"kind", v.kind}, {"pos", xyz(v.pos)}};
        if (v.has_axis) o["axis"] = unit(v.axis);
        return o;
    };
    // world is null when the host had no world. Inside it, a null network means this frame carries
    // no network places, which differs from an empty array, and a null focus means there is no
    // focus vessel.
    json world = nullptr;
    if (f.world.known) {
        json network = json::array();
        for (const WorldVessel& v : f.world.network) network.push_back(vessel(v));
        json track = json::array();
        for (const auto& p : f.world.track)
            track.push_back({p.time, rounded(p.pos.x, 1e-3), rounded(p.pos.y, 1e-3), rounded(p.pos.z, 1e-3)});
        world = {{"track", std::move(track)},
                 {"sun", unit(f.world.sun)},
                 {"moon", xyz(f.world.moon)},
                 {"network", f.world.has_network ? std::move(network) : json(nullptr)},
                 {"focus", f.world.has_focus ? vessel(f.world.focus) : json(nullptr)}};
    }
    // next is sent only when a prediction is present (prediction is not 0); otherwise it goes out
    // as null.
    const json j = {{"seq", f.sequence},
                    {"run", f.run},
                    {"scenario", f.scenario},
                    {"time", f.sim_time},
                    {"mjd", f.mjd},
                    {"utc", utc_text(f.mjd)},
                    {"step", f.step},
                    {"warp", f.warp},
                    {"achieved", number(f.achieved)},
                    {"paused", f.paused},
                    {"steps", f.steps},
                    {"focus", f.focus},
                    {"focusable", f.focusable},
                    {"commands", f.commands},
                    {"windows", windows},
                    {"readouts", f.has_readouts ? readouts_json(f.readouts) : json(nullptr)},
                    {"budget", budget_json(f)},
                    {"open_contacts", contacts_json(f.open_contacts)},
                    {"contacts_total", f.contacts_total},
                    {"violations", f.violations},
                    {"out_bytes", f.out_bytes},
                    {"readouts_note", f.readouts_note},
                    {"world", std::move(world)},
                    {"prediction", f.prediction},
                    {"next", f.prediction ? next_json(f.next) : json(nullptr)}};
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The message is built by hand, so the frame's JSON, made once per frame for every client, is
// pasted in as text without being parsed again. Only the parts for this client are dumped here.
std::string state_message(const std::string& frame_json, const ClientParts& parts) {
    json s = json::array();
    // Each sample becomes a positional array in Sample's field order. time goes out as it is,
    // while the other fields go through number().
    for (const Sample& p : parts.samples)
        s.push_back({p.time, number(p.station_strength), number(p.station_lag), number(p.relay_strength), number(p.relay_lag),
                     number(p.station_margin), number(p.relay_margin), number(p.station_rate), number(p.relay_rate)});
    json l = json::array();
    for (const std::string& line : parts.log) l.push_back(line);
    std::string out = R"({"type":"state","seq":)";
    out += std::to_string(parts.seq);
    out += R"(,"frame":)";
    out += frame_json;
    out += R"(,"samples_run":)";
    out += std::to_string(parts.samples_run);
    out += R"(,"samples":)";
    out += s.dump();
    out += R"(,"log_first":)";
    out += std::to_string(parts.log_first);
    out += R"(,"log":)";
    out += l.dump(-1, ' ', false, json::error_handler_t::replace);
    out += R"(,"contacts_run":)";
    out += std::to_string(parts.contacts_run);
    out += R"(,"contacts":)";
    out += contacts_json(parts.contacts).dump(-1, ' ', false, json::error_handler_t::replace);
    json controls = json::object();
    // Only the windows listed in parts.controls get their control lists, keyed by the window id as
    // a decimal string, the same as the window's id in the frame.
    for (const WindowPicture* w : parts.controls) {
        json list = json::array();
        for (const WindowPicture::Control& c : *w->controls)
            list.push_back({{"id", c.id}, {"kind", c.kind}, {"text", c.text}, {"rect", rect_json(c.rect)}});
        controls[std::to_string(w->id)] = std::move(list);
    }
    out += R"(,"controls":)";
    out += controls.dump(-1, ' ', false, json::error_handler_t::replace);
    // The prediction is appended only when given, as text already made by prediction_json.
    if (parts.prediction) {
        out += R"(,"prediction":)";
        out += *parts.prediction;
    }
    out += '}';
    return out;
}

}  // namespace live
