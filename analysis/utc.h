// Dates as the run's files write them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace analysis {

// UTC of a modified Julian date, "YYYY-MM-DD HH:MM:SS" (with `decimals` digits of the
// second, 0 to 3); empty when it is not a finite date. Whole seconds are floored (a clock
// shows the second it is in); with decimals the last digit is rounded.
inline std::string utc_text(double mjd, int decimals = 0) {
    if (!std::isfinite(mjd)) return "";
    decimals = std::clamp(decimals, 0, 3);
    constexpr double kUnixEpochMjd = 40587.0;
    const double scale = std::pow(10.0, decimals);
    const double units = decimals == 0 ? std::floor((mjd - kUnixEpochMjd) * 86400.0 + 1e-6)
                                       : std::round((mjd - kUnixEpochMjd) * 86400.0 * scale);
    if (std::abs(units / scale) > 1e13) return "";
    const double seconds = std::floor(units / scale);
    const long long fraction = static_cast<long long>(units - seconds * scale);
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[48];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    if (decimals > 0) std::snprintf(buf + n, sizeof buf - n, ".%0*lld", decimals, fraction);
    return buf;
}

}  // namespace analysis
