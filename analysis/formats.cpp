#include "formats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace analysis {

double readout_number(const std::string& text) {
    double v = NAN;
    const char* begin = text.data();
    const char* end = begin + text.size();
    while (begin < end && *begin == ' ') ++begin;
    const auto [ptr, ec] = std::from_chars(begin, end, v);
    return ec == std::errc() && ptr != begin ? v : NAN;
}

namespace {
// (A loop, not find_first_of: this runs for several fields of every step.)
bool plain_field(const std::string& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}
}  // namespace

void append_csv_field(std::string& out, const std::string& text) {
    if (plain_field(text)) out += text;
    else out += csv_field(text);
}

std::string csv_field(const std::string& text) {
    if (plain_field(text)) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

namespace {

// "00" to "99".
constexpr auto kDigitPairs = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[std::size_t(2 * i)] = char('0' + i / 10);
        pairs[std::size_t(2 * i + 1)] = char('0' + i % 10);
    }
    return pairs;
}();

template <int Decimals>
char* write_fixed_with(char* at, double value) {
    constexpr std::uint64_t kPower = [] {
        std::uint64_t p = 1;
        for (int i = 0; i < Decimals; ++i) p *= 10;
        return p;
    }();
    const double scaled = std::abs(value) * double(kPower);
    // Below 1e9 the product is within 1e-7 of the exact one, so a fraction that far from
    // a half rounds as the exact value does; without decimals there is no product, and
    // any double below 2^53 has its fraction exactly.
    if (!(scaled < (Decimals == 0 ? 9007199254740992.0 : 1e9))) return nullptr;
    const auto whole = std::uint64_t(scaled);  // scaled >= 0: the floor
    const double fraction = scaled - double(whole);
    if (std::abs(fraction - 0.5) < 1e-6) return nullptr;  // to_chars rounds ties to even
    std::uint64_t n = whole + (fraction > 0.5 ? 1 : 0);
    // Right to left, two digits at a time, to end in the middle of `text`; then the
    // kFixedFastMax characters from its first are copied at once (those after its end
    // are scratch).
    static_assert(kFixedFastMax >= 24, "17 digits, the point and the sign");
    char text[3 * kFixedFastMax];
    char* const end = text + 2 * kFixedFastMax;
    char* p = end;
    auto pair = [&](std::uint64_t two) {
        p -= 2;
        std::memcpy(p, &kDigitPairs[std::size_t(2 * two)], 2);
    };
    const bool negative = n != 0 && value < 0;
    if constexpr (Decimals > 0) {
        for (int i = 0; i < Decimals / 2; ++i, n /= 100) pair(n % 100);
        if constexpr (Decimals % 2 == 1) {
            *--p = char('0' + n % 10);
            n /= 10;
        }
        *--p = '.';
    }
    for (; n >= 100; n /= 100) pair(n % 100);
    if (n >= 10) pair(n);
    else *--p = char('0' + n);
    if (negative) *--p = '-';
    std::memcpy(at, p, kFixedFastMax);
    return at + (end - p);
}

}  // namespace

char* write_fixed(char* at, double value, int decimals) {
    switch (decimals) {
        case 0: return write_fixed_with<0>(at, value);
        case 1: return write_fixed_with<1>(at, value);
        case 2: return write_fixed_with<2>(at, value);
        case 3: return write_fixed_with<3>(at, value);
        case 4: return write_fixed_with<4>(at, value);
        case 5: return write_fixed_with<5>(at, value);
        case 6: return write_fixed_with<6>(at, value);
    }
    return nullptr;
}

// A landed focus vessel's altitude is a hair either side of zero from step to step: no
// "-0.0". Fixed notation goes by write_fixed where it can (the same characters).
void append_number(std::string& out, double value, std::chars_format format, int precision) {
    char buf[400];  // %.1f of the largest double has 309 digits before the point
    if (format == std::chars_format::fixed)
        if (char* end = write_fixed(buf, value, precision)) return out.append(buf, end), void();
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, format, precision);
    if (ec != std::errc()) return;
    const char* begin = buf;
    if (*begin == '-' && std::all_of(begin + 1, static_cast<const char*>(end), [](char c) { return c == '0' || c == '.'; }))
        ++begin;
    out.append(begin, static_cast<std::size_t>(end - begin));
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
