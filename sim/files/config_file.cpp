/*
 * Parses a key = value text into a map keyed by the normalised key, and reads typed values from
 * it. from_text checks the size, each line's length and its control bytes, and refuses the whole
 * file on any breach, giving an empty ConfigFile and a warning; a line with no '=', no key or a
 * repeated key is skipped alone. load checks the path and the size, reads at most one byte past
 * the limit and hands the text to from_text. Reads go through find, which remembers the last short
 * key, and report() warns about each unusable value once.
 */
#include "config_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <system_error>
#include <type_traits>

#include "sim/core/log.h"
#include "sim/files/text.h"

namespace sim {

namespace {

using namespace text;

// Writes the normalised form of `key` (trimmed, case folded, inner blank runs as one
// blank) into `out`, which holds `capacity` characters. Answers its length, or nullopt
// when it does not fit.
std::optional<std::size_t> normalise_key(std::string_view key, char* out, std::size_t capacity) {
    std::size_t n = 0;
    bool blank = false;
    for (char c : trim(key)) {
        if (is_blank(c)) {
            blank = true;
            continue;
        }
        // Room is reserved for the pending blank and the next character together, so a blank is
        // written only when a character follows it. Trailing blanks were trimmed, so none is ever
        // written at the end: "Max   Speed" gives "max speed", 9 characters.
        if (n + (blank ? 2 : 1) > capacity) return std::nullopt;
        if (blank) out[n++] = ' ';
        blank = false;
        out[n++] = fold(c);
    }
    return n;
}

// Normalising never lengthens a key, since each written character stands for at least one read, so
// a buffer of key.size() always fits and the dereference never meets nullopt.
std::string normalised(std::string_view key) {
    std::string out(key.size(), '\0');
    out.resize(*normalise_key(key, out.data(), out.size()));
    return out;
}

// A whole value as a number; a leading '+' is allowed, nothing may follow.
template <class T>
bool parse_number(std::string_view text, T& out) {
    // from_chars accepts a leading '-' but not '+', so the '+' is stripped here; a second sign
    // after it, as in "+-5" or "++5", is refused.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (text.empty() || text.front() == '-' || text.front() == '+') return false;
    }
    if (text.empty()) return false;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A partial parse such as "12abc" leaves `end` short of the text and is refused, as is a value
    // out of the type's range.
    if (ec != std::errc() || end != text.data() + text.size()) return false;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars reads "inf" and "nan", which are refused here for floating types.
        if (!std::isfinite(value)) return false;
    }
    out = value;
    return true;
}

std::string hex_byte(unsigned char c) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", unsigned(c));
    return buf;
}

}  // namespace

// --- Parsing --------------------------------------------------------------------------

ConfigFile ConfigFile::empty(const std::string& source) {
    ConfigFile file;
    file.source_ = source;
    return file;
}

ConfigFile ConfigFile::from_text(std::string_view text, const std::string& source) {
    ConfigFile file = empty(source);
    auto refuse = [&](const std::string& why) {
        log().warn("config file " + source + " refused: " + why + "; reads find nothing");
        return empty(source);
    };
    if (text.size() > kMaxFileSize)
        return refuse(std::to_string(text.size()) + " bytes, over the limit of " + std::to_string(kMaxFileSize));
    // A UTF-8 byte-order mark at the start is skipped, so it does not become part of the first
    // key.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);

    // Parse fully into `file`; a refusal on a later line throws all of it away.
    int line_number = 0;
    while (!text.empty()) {
        ++line_number;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        // Dropping a CR before the newline lets CRLF files parse like LF files; left in, it would
        // count as a control byte and refuse the file.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const std::string where = "line " + std::to_string(line_number);
        if (line.size() > kMaxLineLength)
            return refuse(where + " has " + std::to_string(line.size()) + " characters, over the limit of " +
                          std::to_string(kMaxLineLength));
        for (char c : line) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7F) return refuse(where + " holds the control byte " + hex_byte(u));
        }

        // Everything from the first ';' on is a comment, even inside a value, so no value can hold
        // a ';'.
        const std::string_view content = trim(line.substr(0, line.find(';')));
        if (content.empty()) continue;
        const std::size_t eq = content.find('=');
        if (eq == std::string_view::npos) {
            log().warn(source + ":" + std::to_string(line_number) + ": no '=' in \"" + std::string(content) +
                       "\"; line ignored");
            continue;
        }
        // Only the first '=' splits: "a = b = c" gives the key "a" and the value "b = c".
        std::string key = normalised(content.substr(0, eq));
        if (key.empty()) {
            log().warn(source + ":" + std::to_string(line_number) + ": no key in \"" + std::string(content) +
                       "\"; line ignored");
            continue;
        }
        // The first occurrence wins.
        if (const auto first = file.items_.find(key); first != file.items_.end()) {
            log().warn(source + ":" + std::to_string(line_number) + ": \"" + std::string(content) + "\" repeats the key of line " +
                       std::to_string(first->second.line) + "; the first one counts");
            continue;
        }
        // The item keeps the trimmed value, its line number and the key as written, which report()
        // quotes back in its warning.
        file.items_.try_emplace(std::move(key), Item{std::string(trim(content.substr(eq + 1))), line_number,
                                                     std::string(trim(content.substr(0, eq)))});
    }
    return file;
}

ConfigFile ConfigFile::load(const std::filesystem::path& path) {
    const std::string source = path.string();
    std::error_code ec;
    // With an error_code, status does not throw; a failed query leaves a status for which exists()
    // is false, so it counts as not found.
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        log().warn("config file " + source + " not found; reads find nothing");
        return empty(source);
    }
    if (!std::filesystem::is_regular_file(status)) {
        log().warn("config file " + source + " refused: not a regular file; reads find nothing");
        return empty(source);
    }
    const auto size = std::filesystem::file_size(path, ec);
    // A size that cannot be read skips this check; the capped read below still lets from_text
    // refuse an oversized file.
    if (!ec && size > kMaxFileSize) {
        log().warn("config file " + source + " refused: " + std::to_string(size) + " bytes, over the limit of " +
                   std::to_string(kMaxFileSize) + "; reads find nothing");
        return empty(source);
    }
    std::ifstream in(path, std::ios::binary);
    // Read up to one byte past the limit, so a file that grew since the size check is
    // still refused rather than cut; in pieces, so that a small file (a vessel class is
    // read at every creation) costs a small buffer.
    std::string text;
    char piece[8192];
    while (in && text.size() <= kMaxFileSize) {
        // Each read asks for at most the bytes still allowed, so the text never grows past
        // kMaxFileSize + 1.
        in.read(piece, std::streamsize(std::min(sizeof piece, kMaxFileSize + 1 - text.size())));
        text.append(piece, std::size_t(in.gcount()));
    }
    // Reaching the end sets failbit together with eofbit, which is normal here; failbit without
    // eofbit, or badbit, means a read error.
    if (in.bad() || (!in && !in.eof())) {
        log().warn("config file " + source + " cannot be read; reads find nothing");
        return empty(source);
    }
    return from_text(text, source);
}

// --- Reading --------------------------------------------------------------------------

const std::string* ConfigFile::find(std::string_view key) const {
    // The same key asked again (a list's count is read many times a step) is answered
    // from the last lookup, without normalising and hashing it anew.
    if (last_found_ && key == last_key_) return last_value_;
    // Longer keys are not remembered, which bounds the size of last_key_; a miss is remembered as
    // a null value too.
    const std::string* value = lookup(key);
    if (key.size() <= kRememberedKeyLength) {
        last_key_.assign(key);
        last_value_ = value;
        last_found_ = true;
    }
    return value;
}

const std::string* ConfigFile::lookup(std::string_view key) const {
    // A key whose normalised form does not fit the buffer cannot match any stored key and is
    // answered as not found.
    char buffer[kMaxLineLength];  // no stored key is longer than a line
    const auto length = normalise_key(key, buffer, sizeof buffer);
    if (!length) return nullptr;
    const auto it = items_.find(std::string_view(buffer, *length));
    return it == items_.end() ? nullptr : &it->second.value;
}

void ConfigFile::report(const std::string* text, const char* why) const {
    // Warnings are keyed by the stored value's address, so a faulty value is reported once however
    // often it is read, and the scan for its line runs only that first time.
    if (std::find(reported_.begin(), reported_.end(), text) != reported_.end()) return;
    reported_.push_back(text);
    for (const auto& [normalised_key, item] : items_) {
        if (&item.value != text) continue;
        log().warn(source_ + ":" + std::to_string(item.line) + ": \"" + item.key + " = " + item.value + "\" " + why);
        return;
    }
}

// int_parsed_ and int_value_ describe the value at int_text_, kept together for later reads of
// that same value.
void ConfigFile::parse_int(const std::string* text) const {
    int_parsed_ = parse_number(std::string_view(*text), int_value_);
    int_text_ = text;
    if (!int_parsed_) report(text, "is not an integer; read as missing");
}

bool ConfigFile::read_float(std::string_view key, double& value) const {
    const std::string* text = find(key);
    if (!text) return false;
    if (parse_number(std::string_view(*text), value)) return true;
    report(text, "is not a finite number; read as missing");
    return false;
}

bool ConfigFile::read_bool(std::string_view key, bool& value) const {
    const std::string* text = find(key);
    if (!text) return false;
    // Only TRUE and FALSE, compared folded, are accepted; values such as 1, 0, yes or no are
    // reported and read as missing.
    if (equal_folded(*text, "true")) {
        value = true;
        return true;
    }
    if (equal_folded(*text, "false")) {
        value = false;
        return true;
    }
    report(text, "is neither TRUE nor FALSE; read as missing");
    return false;
}

bool ConfigFile::read_string(std::string_view key, char* value) const {
    const std::string* text = find(key);
    if (!text || !value) return false;
    // At most kMaxStringLength characters are copied and a terminator is added, so `value` needs
    // kMaxStringLength + 1 chars; a longer value is cut without a warning.
    const std::size_t n = std::min(text->size(), kMaxStringLength);
    std::memcpy(value, text->data(), n);
    value[n] = '\0';
    return true;
}

bool ConfigFile::read_vec(std::string_view key, VECTOR3& value) const {
    const std::string* text = find(key);
    if (!text) return false;
    double v[3];
    std::string_view rest = *text;
    // Each component is the run up to the next blank: "1 -2.5 +3" gives 1, -2.5 and 3. A fourth
    // item, as in "1 2 3 4", is caught by the check after the loop.
    for (double& component : v) {
        rest = trim(rest);
        std::size_t end = 0;
        while (end < rest.size() && !is_blank(rest[end])) ++end;
        if (!parse_number(rest.substr(0, end), component)) {
            report(text, "is not three finite numbers; read as missing");
            return false;
        }
        rest.remove_prefix(end);
    }
    if (!trim(rest).empty()) {
        report(text, "is not three finite numbers; read as missing");
        return false;
    }
    // A zero vector is still returned as read, with the one-time warning.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) report(text, "is the zero vector: it has no direction");
    value = VECTOR3{v[0], v[1], v[2]};
    return true;
}

}  // namespace sim
