#include "formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace analysis {

double readout_number(const std::string& text) {
    double v = NAN;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    return ec == std::errc() && ptr != begin ? v : NAN;
}

std::string csv_field(const std::string& text) {
    // (A loop, not find_first_of: this runs for six fields of every step.)
    const bool plain = std::none_of(text.begin(), text.end(),
                                    [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
    if (plain) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A landed focus vessel's altitude is a hair either side of zero from step to step.
void append_number(std::string& out, double value, std::chars_format format, int precision) {
    char buf[400];  // %.1f of the largest double has 309 digits before the point
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    if (ec != std::errc()) return;
    const char* begin = buf;
    if (*begin == '-' && std::all_of(begin + 1, static_cast<const char*>(end), [](char c) { return c == '0' || c == '.'; }))
        ++begin;
    out.append(begin, static_cast<std::size_t>(end - begin));
}

void append_fixed(std::string& out, double value, int decimals) {
    static constexpr double kScale[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
    static constexpr long long kPower[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
    if (decimals < 0 || decimals > 6) return append_number(out, value, std::chars_format::fixed, decimals);
    const double scaled = std::abs(value) * kScale[decimals];
    // Below 1e9 the product is within 1e-7 of the exact one: a fraction that far from a
    // half rounds as the exact value does.
    const double fraction = scaled - std::floor(scaled);
    if (!(scaled < 1e9) || std::abs(fraction - 0.5) < 1e-6) return append_number(out, value, std::chars_format::fixed, decimals);
    const long long n = std::llround(scaled);
    if (n != 0 && value < 0) out += '-';
    char buf[32];
    char* end = std::to_chars(buf, buf + sizeof buf, n / kPower[decimals]).ptr;
    out.append(buf, end);
    if (decimals == 0) return;
    out += '.';
    long long rest = n % kPower[decimals];
    char digits[8];
    for (int i = decimals - 1; i >= 0; --i, rest /= 10) digits[i] = char('0' + rest % 10);
    out.append(digits, std::size_t(decimals));
}

void append_seconds(std::string& out, double seconds) {
    if (!std::isfinite(seconds)) {
        out += '-';
        return;
    }
    const std::size_t start = out.size();
    append_number(out, seconds, std::chars_format::fixed, 3);
    if (out.find('.', start) == std::string::npos) return;
    while (out.back() == '0') out.pop_back();
    if (out.back() == '.') out.pop_back();
}

std::string seconds_text(double seconds) {
    std::string out;
    append_seconds(out, seconds);
    return out;
}

std::string fixed_text(double value, int decimals) {
    if (!std::isfinite(value)) return "";
    char buf[400];  // %.1f of the largest double has 309 digits before the point
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

}  // namespace analysis
