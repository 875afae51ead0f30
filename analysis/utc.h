// Dates as the run's files write them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace analysis {

// UTC of `seconds` after the whole Unix second `base` (a whole number), "YYYY-MM-DD
// HH:MM:SS" with `decimals` digits of the second (0 to 6); empty when it is not a finite
// date. Whole seconds are floored (a clock shows the second it is in); with decimals the
// last digit is rounded.
inline std::string utc_text_of(double base, double seconds, int decimals) {
    if (!std::isfinite(base) || !std::isfinite(seconds)) return "";
    decimals = std::clamp(decimals, 0, 6);
    const double scale = std::pow(10.0, decimals);
    const double whole = std::floor(seconds);
    const double part = decimals == 0 ? std::floor(seconds - whole + 1e-6) : std::round((seconds - whole) * scale);
    const double units = (base + whole) * scale + part;
    if (std::abs(units / scale) > 1e13) return "";
    const double unix_seconds = std::floor(units / scale);
    const long long fraction = static_cast<long long>(units - unix_seconds * scale);
    const std::time_t t = static_cast<std::time_t>(unix_seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    if (decimals > 0) std::snprintf(buf + n, sizeof buf - n, ".%0*lld", decimals, fraction);
    return buf;
}

constexpr double kUnixEpochMjd = 40587.0;

// UTC of a modified Julian date (see utc_text_of; a date holds about a microsecond).
inline std::string utc_text(double mjd, int decimals = 0) {
    if (!std::isfinite(mjd)) return "";
    const double day = std::floor(mjd);
    return utc_text_of((day - kUnixEpochMjd) * 86400.0, (mjd - day) * 86400.0, decimals);
}

// UTC of simulation time `t` of a run that started at `start_mjd`: the start's day and
// the seconds since it apart, so that a long run keeps its microseconds.
inline std::string utc_text(double start_mjd, double t, int decimals) {
    if (!std::isfinite(start_mjd)) return "";
    const double day = std::floor(start_mjd);
    return utc_text_of((day - kUnixEpochMjd) * 86400.0, (start_mjd - day) * 86400.0 + t, decimals);
}

}  // namespace analysis
