// Links.cfg: read, checked and resolved for every network vessel.
//
// Index:
//   the keys      kKeys: each key, where it may stand, its range
//   reading       Section, read_sections()
//   resolving     Resolver: a network vessel's values from its sections
#include "link_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "sim/files/config_file.h"

namespace analysis {

namespace fs = std::filesystem;

namespace {

// ====================================================================================
// the keys
// ====================================================================================

enum class Where { Budget, Receiver, Relay, Vessel };
// How a key's value is checked when read: Number is one number within the range, Numbers a list of
// rising numbers each within it, Bands a list of band names, Band a single band name, Text any
// text that is not empty.
enum class Type { Number, Numbers, Bands, Text, Band };

// One key the file may hold; `per_band` keys are only accepted with a band's prefix ("X.freq_mhz")
// and the others only without one.
struct Key {
    const char* name;  // without a band's prefix
    Where where;
    bool per_band;
    Type type;
    // The upper bound is always inclusive; only the lower bound can be open, and the bounds are
    // ignored for Bands, Band and Text keys.
    double lo, hi;       // the range, inclusive unless open
    bool lo_open = false;
};

// The same name may stand twice for different places ("bands" for receivers and for vessels);
// Reader::value picks the entry whose place fits the section.
constexpr Key kKeys[] = {
    {"rain_percent", Where::Budget, false, Type::Number, 0.001, 5},
    {"polarization_tilt_deg", Where::Budget, false, Type::Number, 0, 90},
    {"bands", Where::Receiver, false, Type::Bands, 0, 0},
    {"mask_deg", Where::Receiver, false, Type::Number, 0, 89},
    {"sun_outage_deg", Where::Receiver, false, Type::Number, 0, 90},
    {"rain_rate_mm_h", Where::Receiver, false, Type::Number, 0, 300},
    {"rain_height_km", Where::Receiver, false, Type::Number, 0, 10},
    {"water_vapour_g_m3", Where::Receiver, false, Type::Number, 0, 50},
    {"temperature_c", Where::Receiver, false, Type::Number, -60, 60},
    {"pressure_hpa", Where::Receiver, false, Type::Number, 300, 1100},
    {"height_m", Where::Receiver, false, Type::Number, -500, 6000},
    {"freq_mhz", Where::Receiver, true, Type::Number, 1000, 54000},
    {"g_over_t_db_k", Where::Receiver, true, Type::Number, -60, 90},
    {"gain_dbi", Where::Receiver, true, Type::Number, -20, 100},
    {"diameter_m", Where::Receiver, true, Type::Number, 0, 100, true},
    {"efficiency", Where::Receiver, true, Type::Number, 0, 1, true},
    {"noise_k", Where::Receiver, true, Type::Number, 0, 1e5, true},
    {"terminal", Where::Relay, false, Type::Text, 0, 0},
    {"feeder.band", Where::Relay, false, Type::Band, 0, 0},
    {"feeder.freq_mhz", Where::Relay, false, Type::Number, 1000, 54000},
    {"feeder.eirp_dbw", Where::Relay, false, Type::Number, -30, 100},
    {"feeder.g_over_t_db_k", Where::Relay, false, Type::Number, -60, 90},
    {"feeder.other_db", Where::Relay, false, Type::Number, 0, 50},
    {"bands", Where::Vessel, false, Type::Bands, 0, 0},
    {"power_w", Where::Vessel, true, Type::Number, 0, 1e6, true},
    {"omni_gain_dbi", Where::Vessel, true, Type::Number, -30, 30},
    {"hga_gain_dbi", Where::Vessel, true, Type::Number, -30, 100},
    {"hga_beamwidth_deg", Where::Vessel, true, Type::Number, 0, 180, true},
    {"rates_bps", Where::Vessel, true, Type::Numbers, 0, 1e12, true},
    {"required_ebn0_db", Where::Vessel, true, Type::Number, -5, 30},
    {"other_db", Where::Vessel, true, Type::Number, 0, 50},
};

// The canonical spellings a band name is matched against and returned as.
constexpr const char* kBands[] = {"S", "X", "Ku", "Ka"};

// A band's name as the file writes it ("x" reads "X"); empty when it names none.
std::string band_name(std::string_view text) {
    // Compares case-insensitively letter by letter, so "KA", "ka" and "Ka" all give "Ka", while
    // "K" or "Kaa" give nothing.
    for (const char* b : kBands) {
        if (text.size() != std::strlen(b)) continue;
        bool same = true;
        for (std::size_t i = 0; i < text.size(); ++i)
            same = same && std::tolower(static_cast<unsigned char>(text[i])) == std::tolower(static_cast<unsigned char>(b[i]));
        if (same) return b;
    }
    return {};
}

// ASCII case folding; the cast to unsigned char keeps std::tolower defined for bytes above 127.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Strips spaces and tabs at both ends, and a carriage return at the end, so lines ending in CR LF
// read like those ending in LF.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// Splits on runs of spaces and tabs; the views point into `s`'s storage, so they live only as long
// as it does.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    while (true) {
        s = trim(s);
        if (s.empty()) return out;
        // find_first_of gives npos for the last word, which the min clamps to its length.
        const std::size_t end = std::min(s.find_first_of(" \t"), s.size());
        out.push_back(s.substr(0, end));
        s.remove_prefix(end);
    }
}

// Accepts only a whole finite number: "+5" and "-5" read, while "5 m", "0x10", "inf" and "nan" are
// refused (from_chars takes no leading '+', hence it is dropped first).
std::optional<double> number(std::string_view text) {
    double v = 0;
    const char* end = text.data() + text.size();
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (ec != std::errc() || p != end || !std::isfinite(v)) return std::nullopt;
    return v;
}

// ====================================================================================
// reading
// ====================================================================================

struct Value {
    std::string text;
    int line = 0;
    const Key* key = nullptr;
};

// One bracketed section and the values under it, in the order the file gives them.
struct Section {
    enum Kind { Budget, GroundStations, DeepSpaceStations, Relays, Station, Relay, Vessel } kind;
    std::string name;  // of a station, relay or class
    int line = 0;
    std::string header;  // as written, for messages
    std::map<std::string, Value> values;  // by key, lower case, with the band's prefix

    // [relays] and [relay NAME] map to Relay, which Reader::value also lets take receiver keys;
    // the station groups and single stations map to Receiver.
    Where where() const {
        switch (kind) {
            case Budget: return Where::Budget;
            case Vessel: return Where::Vessel;
            case Relays:
            case Relay: return Where::Relay;
            default: return Where::Receiver;
        }
    }
};

class Reader {
public:
    Reader(const std::string& source) : source_(source) {}

    // Every fault ends reading with one exception whose text is "source:line: why: "text"".
    [[noreturn]] void fail(int line, std::string_view text, const std::string& why) const {
        throw LinkConfigError(source_ + ":" + std::to_string(line) + ": " + why + ": \"" + std::string(text) + "\"");
    }
    [[noreturn]] void fail(const std::string& why) const { throw LinkConfigError(source_ + ": " + why); }

    // Turns the whole text into sections, failing at the first fault; each value is checked
    // against the key table as it is read.
    std::vector<Section> read(const std::string& text) {
        std::vector<Section> sections;
        std::istringstream in(text);
        std::string raw;
        int n = 0;
        while (std::getline(in, raw)) {
            ++n;
            std::string_view line(raw);
            // Three leading bytes are skipped on the first line only, before comments and blanks
            // are handled.
            if (n == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
            // Everything from the first ';' on is a comment, even inside a value, so a value can
            // never contain ';'.
            line = trim(line.substr(0, line.find(';')));
            if (line.empty()) continue;
            // The check runs after the comment is cut off, so control characters inside a comment
            // pass; the message shows "?" rather than the line.
            for (char c : line)
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t') fail(n, "?", "a control character");
            if (line.front() == '[') {
                sections.push_back(header(n, line));
                // Compares the new section with each earlier one of the same kind, names ignoring
                // case; unnamed sections have an empty name, so a second [budget] or [relays] is
                // refused as well.
                for (const Section& s : sections)
                    if (&s != &sections.back() && s.kind == sections.back().kind && lower(s.name) == lower(sections.back().name))
                        fail(n, line, "the section was given before, at line " + std::to_string(s.line));
                continue;
            }
            // A "key = value" line needs a header above it to belong to.
            if (sections.empty()) fail(n, line, "a value before any [section]");
            value(n, line, sections.back());
        }
        return sections;
    }

private:
    Section header(int n, std::string_view line) {
        if (line.back() != ']') fail(n, line, "a section's header ends with ']'");
        // Drops the brackets and the spaces inside them, so "[ Station  Alpha ]" reads as kind
        // Station, name "Alpha".
        const std::string_view inner = trim(line.substr(1, line.size() - 2));
        const std::string low = lower(inner);
        Section s;
        s.line = n;
        s.header = std::string(line);
        auto named = [&](std::string_view prefix, Section::Kind kind) {
            // The prefix must be followed by a space, so "stations" or "relayx" do not count as
            // "station" or "relay"; the name keeps its written case.
            if (low.rfind(prefix, 0) != 0 || low.size() <= prefix.size() || low[prefix.size()] != ' ') return false;
            s.kind = kind;
            s.name = std::string(trim(inner.substr(prefix.size())));
            return !s.name.empty();
        };
        // The fixed names are tested before the named ones, so "[relays]" is the group and never a
        // relay named "s".
        if (low == "budget") s.kind = Section::Budget;
        else if (low == "ground stations") s.kind = Section::GroundStations;
        else if (low == "deep-space stations") s.kind = Section::DeepSpaceStations;
        else if (low == "relays") s.kind = Section::Relays;
        else if (!named("station", Section::Station) && !named("relay", Section::Relay) && !named("vessel", Section::Vessel))
            fail(n, line, "an unknown section (budget, ground stations, deep-space stations, relays, station NAME, relay NAME, vessel CLASS)");
        return s;
    }

    void value(int n, std::string_view line, Section& s) {
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) fail(n, line, "not \"key = value\"");
        // Keys are folded to lower case, so "Mask_Deg" and "mask_deg" are the same key.
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string_view text = trim(line.substr(eq + 1));
        // "X.freq_mhz": a band's value (the feeder's own keys keep their dots).
        std::string bare = key, band;
        // A dot in a key marks a band prefix, except in the feeder's keys, whose dotted names
        // stand whole in the table.
        if (const std::size_t dot = key.find('.'); dot != std::string::npos && key.rfind("feeder.", 0) != 0) {
            band = band_name(key.substr(0, dot));
            if (band.empty()) fail(n, line, "an unknown band (S, X, Ku, Ka)");
            bare = key.substr(dot + 1);
        }
        const Key* found = nullptr;
        for (const Key& k : kKeys) {
            // No break: the last fitting entry wins, which leaves one match for "bands" because
            // its two entries never fit the same section.
            const bool fits = k.where == s.where() || (s.where() == Where::Relay && k.where == Where::Receiver);
            // A per-band key without a band, or a plain key with one ("X.mask_deg"), finds no
            // entry and is refused as unknown.
            if (fits && bare == k.name && k.per_band == !band.empty()) found = &k;
        }
        if (!found) fail(n, line, "an unknown key in " + s.header);
        // The band's canonical spelling is stored, so "x.freq_mhz" and "X.FREQ_MHZ" in one section
        // collide as a duplicate.
        const std::string stored = band.empty() ? key : band + "." + bare;
        if (const auto it = s.values.find(stored); it != s.values.end())
            fail(n, line, "the key was given before in this section, at line " + std::to_string(it->second.line));
        // Checking before storing means every stored value has already passed its type and range
        // test; the Resolver relies on this when it parses without checking.
        check(n, line, *found, text);
        s.values[stored] = {std::string(text), n, found};
    }

    void check(int n, std::string_view line, const Key& k, std::string_view text) const {
        auto in_range = [&](double v) {
            // With an open lower bound the bound itself is refused: efficiency 0 fails and 1
            // passes, while mask_deg 0 passes.
            const bool low_ok = k.lo_open ? v > k.lo : v >= k.lo;
            if (!low_ok || v > k.hi) {
                std::ostringstream range;
                range << "out of its range (" << (k.lo_open ? "above " : "from ") << k.lo << " to " << k.hi << ")";
                fail(n, line, range.str());
            }
        };
        switch (k.type) {
            case Type::Number: {
                const auto v = number(text);
                if (!v) fail(n, line, "not a number");
                in_range(*v);
                break;
            }
            case Type::Numbers: {
                const auto list = words(text);
                if (list.empty()) fail(n, line, "no numbers");
                // Starting at minus infinity lets the first rate be any value in range; each next
                // one must be strictly greater, so "1000 1000" fails and "100 1000 10000" passes.
                double last = -INFINITY;
                for (std::string_view w : list) {
                    const auto v = number(w);
                    if (!v) fail(n, line, "not a list of numbers");
                    in_range(*v);
                    if (!(*v > last)) fail(n, line, "the rates must rise");
                    last = *v;
                }
                break;
            }
            case Type::Bands: {
                const auto list = words(text);
                if (list.empty()) fail(n, line, "no bands");
                // Only the names are checked here; a band given twice in one list is refused later
                // by Resolver::bands.
                for (std::string_view w : list)
                    if (band_name(w).empty()) fail(n, line, "an unknown band (S, X, Ku, Ka)");
                break;
            }
            case Type::Band:
                // The whole text must be one band name, so "X Ka" is refused.
                if (band_name(text).empty()) fail(n, line, "an unknown band (S, X, Ku, Ka)");
                break;
            case Type::Text:
                if (text.empty()) fail(n, line, "no name");
                break;
        }
    }

    std::string source_;
};

// ====================================================================================
// resolving
// ====================================================================================

// A network vessel's (or a class's) values: its own section's first, then its group's.
class Resolver {
public:
    // `chain` is searched in order, own section first and then its group's; null entries stand for
    // sections the file lacks and are skipped.
    Resolver(const Reader& reader, std::string who, std::vector<const Section*> chain)
        : reader_(reader), who_(std::move(who)), chain_(std::move(chain)) {}

    // The first section in the chain holding the key wins, so a station's own value overrides its
    // group's.
    const Value* find(const std::string& key) const {
        for (const Section* s : chain_)
            if (s)
                if (const auto it = s->values.find(key); it != s->values.end()) return &it->second;
        return nullptr;
    }
    // Names every section that was looked in, or says that none gives the network vessel's values
    // when the whole chain is null.
    [[noreturn]] void missing(const std::string& key) const {
        std::string where;
        for (const Section* s : chain_)
            if (s) where += (where.empty() ? "" : " or ") + s->header + " (line " + std::to_string(s->line) + ")";
        reader_.fail(who_ + " has no " + key + (where.empty() ? " (no section gives its values)" : " in " + where));
    }
    double number(const std::string& key) const {
        const Value* v = find(key);
        if (!v) missing(key);
        // The value passed Reader::check, so it parses and the optional is never empty here.
        return *analysis::number(v->text);
    }
    // A key the vessel may leave out; `otherwise` stands in when no section of the chain gives it.
    double number(const std::string& key, double otherwise) const {
        const Value* v = find(key);
        return v ? *analysis::number(v->text) : otherwise;
    }
    std::vector<double> numbers(const std::string& key) const {
        const Value* v = find(key);
        if (!v) missing(key);
        std::vector<double> out;
        for (std::string_view w : words(v->text)) out.push_back(*analysis::number(w));
        return out;
    }
    // The list is taken whole from the first section that has it, never merged with the group's.
    std::vector<std::string> bands(const Value** where = nullptr) const {
        const Value* v = find("bands");
        if (!v) missing("bands");
        if (where) *where = v;
        std::vector<std::string> out;
        for (std::string_view w : words(v->text)) {
            const std::string b = band_name(w);
            // A band named twice, in any spelling, is refused with the line of the list.
            if (std::find(out.begin(), out.end(), b) != out.end()) reader_.fail(v->line, v->text, "a band twice");
            out.push_back(b);
        }
        return out;
    }
    std::string text(const std::string& key) const {
        const Value* v = find(key);
        if (!v) missing(key);
        return v->text;
    }
    // G/T from the given value, or from the gain (or the dish) and the noise temperature.
    double g_over_t(const std::string& b) const {
        const Value* given = find(b + ".g_over_t_db_k");
        // Any of the parts found anywhere in the chain counts, so a group's G/T and a station's
        // own gain conflict as well.
        const bool by_parts = find(b + ".gain_dbi") || find(b + ".diameter_m") || find(b + ".noise_k");
        if (given && by_parts)
            reader_.fail(given->line, given->text, who_ + ": G/T or the gain and noise temperature, not both");
        if (given) return number(b + ".g_over_t_db_k");
        // Example: a gain of 70 dBi and a noise temperature of 50 K give 70 - 16.99 = 53.0 dB/K.
        return gain(b) - 10 * std::log10(number(b + ".noise_k"));
    }
    // An antenna's gain, given or from its diameter and efficiency at the band's frequency.
    double gain(const std::string& b) const {
        if (find(b + ".gain_dbi")) return number(b + ".gain_dbi");
        if (!find(b + ".diameter_m")) missing(b + ".g_over_t_db_k (or " + b + ".gain_dbi or " + b + ".diameter_m)");
        // The band's frequency, diameter and efficiency are all required once the gain is not
        // given.
        const double lambda = 299792458.0 / (number(b + ".freq_mhz") * 1e6);
        const double x = M_PI * number(b + ".diameter_m") / lambda;
        // Aperture gain efficiency × (π D / λ)^2: at 8420 MHz λ = 0.0356 m, so a 34 m dish gives x
        // ≈ 3000 and, at efficiency 0.6, 10 log10(5.4e6) = 67.3 dBi.
        return 10 * std::log10(number(b + ".efficiency") * x * x);
    }

private:
    const Reader& reader_;
    std::string who_;
    std::vector<const Section*> chain_;
};

// Names are matched ignoring case; the unnamed group sections match the default empty name.
const Section* find_section(const std::vector<Section>& sections, Section::Kind kind, const std::string& name = {}) {
    for (const Section& s : sections)
        if (s.kind == kind && lower(s.name) == lower(name)) return &s;
    return nullptr;
}

TransmitBand transmit_band(const Resolver& r, const std::string& b) {
    TransmitBand t;
    t.band = b;
    t.power_w = r.number(b + ".power_w");
    t.omni_gain_dbi = r.number(b + ".omni_gain_dbi");
    // A vessel without a high-gain antenna uses its omni antenna for both choices.
    t.hga_gain_dbi = r.number(b + ".hga_gain_dbi", t.omni_gain_dbi);
    t.hga_beamwidth_deg = r.number(b + ".hga_beamwidth_deg", 180);
    t.rates_bps = r.numbers(b + ".rates_bps");
    t.required_ebn0_db = r.number(b + ".required_ebn0_db");
    t.other_db = r.number(b + ".other_db", 0);
    // power_w and each rate have open lower bounds at 0, so these logarithms are finite: 20 W
    // gives 13.0 dBW and 1000 bps 30 dBHz.
    t.power_dbw = 10 * std::log10(t.power_w);
    for (const double rate : t.rates_bps) t.rates_db.push_back(10 * std::log10(rate));
    return t;
}

}  // namespace

const VesselLinkClass& LinkConfig::vessel(const std::string& class_name) const {
    // Class names are stored lower case, so the lookup ignores case; an unknown class gets the
    // default class.
    const auto it = classes.find(lower(class_name));
    return it != classes.end() ? it->second : default_class;
}

fs::path link_config_path(const fs::path& root) { return root / "config" / "Orvenet" / "Links.cfg"; }

LinkConfig parse_link_config(const std::string& text, const std::string& source,
                             const std::vector<VisibilityAnalysis::Target>& targets) {
    Reader reader(source);
    std::vector<Section> sections = reader.read(text);
    LinkConfig config;
    config.file = source;

    // The section is optional; any key it leaves out keeps LinkConfig's default.
    if (const Section* b = find_section(sections, Section::Budget)) {
        const Resolver r(reader, "[budget]", {b});
        config.rain_percent = r.number("rain_percent", config.rain_percent);
        config.polarization_tilt_deg = r.number("polarization_tilt_deg", config.polarization_tilt_deg);
    }

    // The receivers, in the targets' order.
    auto index_of = [&](const std::string& name) -> std::optional<std::size_t> {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (lower(targets[i].name) == lower(name)) return i;
        return std::nullopt;
    };
    // Each [station NAME] must name a non-relay target and each [relay NAME] a relay target, or
    // the file is refused.
    for (const Section& s : sections) {
        if (s.kind != Section::Station && s.kind != Section::Relay) continue;
        const auto i = index_of(s.name);
        const bool relay = s.kind == Section::Relay;
        if (!i || (targets[*i].kind == NetworkKind::Relay) != relay)
            reader.fail(s.line, s.header, relay ? "no relay of the network's list has this name"
                                                 : "no station of the network's lists has this name");
    }
    // receivers[i] belongs to targets[i], the order LinkBudget::target_index and the feeder's
    // terminal_index refer to.
    config.receivers.resize(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const VisibilityAnalysis::Target& t = targets[i];
        const bool relay = t.kind == NetworkKind::Relay;
        const Section* own = find_section(sections, relay ? Section::Relay : Section::Station, t.name);
        const Section* group = find_section(sections, relay ? Section::Relays
                                                           : t.kind == NetworkKind::GroundStation ? Section::GroundStations
                                                                                                 : Section::DeepSpaceStations);
        // A network vessel with neither its own section nor its group's fails at the first
        // required key, naming no section.
        const Resolver r(reader, t.name + " (" + kind_name(t.kind) + ")", {own, group});
        ReceiverConfig& rc = config.receivers[i];
        for (const std::string& b : r.bands())
            rc.bands.push_back({b, r.number(b + ".freq_mhz") * 1e6, r.g_over_t(b), {}, {}});
        rc.sun_outage_deg = r.number("sun_outage_deg");
        if (relay) {
            ReceiverConfig::Feeder& f = rc.feeder;
            f.terminal = r.text("terminal");
            const auto ti = index_of(f.terminal);
            // The terminal must be a station, never a relay, so a feeder never leads to another
            // relay.
            if (!ti || targets[*ti].kind == NetworkKind::Relay) {
                // Not null: text() above already found the key.
                const Value* v = r.find("terminal");
                reader.fail(v->line, v->text, "no station of the network's lists has this name");
            }
            f.terminal_index = *ti;
            // The feeder's G/T is only ever given directly, never worked out from a gain and noise
            // temperature.
            f.band = {band_name(r.text("feeder.band")), r.number("feeder.freq_mhz") * 1e6, r.number("feeder.g_over_t_db_k"), {}, {}};
            f.eirp_dbw = r.number("feeder.eirp_dbw");
            f.other_db = r.number("feeder.other_db", 0);
        } else {
            // Only stations read the mask and the climate; a relay's stay at zero.
            rc.mask_deg = r.number("mask_deg");
            Climate& c = rc.climate;
            c.rain_rate_mm_h = r.number("rain_rate_mm_h");
            c.rain_height_km = r.number("rain_height_km");
            c.water_vapour_g_m3 = r.number("water_vapour_g_m3");
            c.temperature_c = r.number("temperature_c");
            c.pressure_hpa = r.number("pressure_hpa");
            c.height_m = r.number("height_m");
            c.latitude_deg = t.latitude_deg;
        }
    }

    // The atmosphere's parts of each station's bands, and of each feeder's at its terminal.
    auto weather = [&](ReceiveBand& band, const Climate& c) {
        band.gas = gas_column(band.freq_hz / 1e9, {c.pressure_hpa, c.temperature_c, c.water_vapour_g_m3});
        band.rain = rain_coefficients(band.freq_hz / 1e9);
    };
    // A second pass, because a relay's feeder uses its terminal's climate, and the terminal may
    // come after the relay in the targets' order.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        ReceiverConfig& rc = config.receivers[i];
        if (targets[i].kind != NetworkKind::Relay) {
            for (ReceiveBand& band : rc.bands) weather(band, rc.climate);
        } else {
            // The feeder band's gas and rain come from the terminal station's weather, not from
            // the relay.
            weather(rc.feeder.band, config.receivers[rc.feeder.terminal_index].climate);
        }
    }

    // The vessel classes: each over the default.
    const Section* fallback = find_section(sections, Section::Vessel, "default");
    // Required even when every vessel has a class of its own.
    if (!fallback) reader.fail("no [vessel default] section (the transmitter of the vessels without a class of their own)");
    auto resolve_class = [&](const Section& s) {
        // A class falls back on [vessel default] key by key, but a "bands" list of its own
        // replaces the default's list whole; the default section is not chained to itself.
        const Resolver r(reader, s.header, {&s, &s == fallback ? nullptr : fallback});
        VesselLinkClass c;
        for (const std::string& b : r.bands()) c.bands.push_back(transmit_band(r, b));
        return c;
    };
    config.default_class = resolve_class(*fallback);
    for (const Section& s : sections)
        if (s.kind == Section::Vessel && &s != fallback) config.classes[lower(s.name)] = resolve_class(s);
    return config;
}

LinkConfig load_link_config(const fs::path& file, const std::vector<VisibilityAnalysis::Target>& targets) {
    // Read as bytes, so the text reaches the parser unchanged; carriage returns are dropped later
    // by trim.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw LinkConfigError(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    // The whole file is read before its size is checked.
    if (text.str().size() > sim::ConfigFile::kMaxFileSize) throw LinkConfigError(file.string() + ": larger than 256 KiB");
    return parse_link_config(text.str(), file.string(), targets);
}

}  // namespace analysis
