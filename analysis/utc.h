// Dates as the run's files write them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

namespace analysis {

// The civil date of `days` after 1970-01-01 (the proleptic Gregorian calendar).
struct CivilDate {
    long long year;
    unsigned month, day;
};
constexpr CivilDate civil_date(long long days) {
    // Counted in 400-year eras from 0000-03-01, so that the leap day ends a year.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto of_era = static_cast<unsigned>(days - era * 146097);
    const unsigned year_of_era = (of_era - of_era / 1460 + of_era / 36524 - of_era / 146096) / 365;
    const unsigned of_year = of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const unsigned m = (5 * of_year + 2) / 153;  // from March
    const unsigned day = of_year - (153 * m + 2) / 5 + 1;
    const unsigned month = m < 10 ? m + 3 : m - 9;
    return {static_cast<long long>(year_of_era) + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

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
    long long fraction = static_cast<long long>(units - unix_seconds * scale);
    char buf[48];
    std::size_t n = 0;
    // Every row of several files carries a date: written by hand, not by strftime, for
    // the years strftime writes with four digits.
    const auto t = static_cast<long long>(unix_seconds);
    const long long days = (t >= 0 ? t : t - 86399) / 86400;
    const CivilDate date = civil_date(days);
    if (date.year >= 1000 && date.year <= 9999) {  // (strftime pads no shorter year)
        const auto of_day = static_cast<unsigned>(t - days * 86400);
        auto put = [&](unsigned value, int digits, char after) {
            for (int i = digits - 1; i >= 0; --i, value /= 10) buf[n + std::size_t(i)] = char('0' + value % 10);
            n += std::size_t(digits);
            if (after) buf[n++] = after;
        };
        put(static_cast<unsigned>(date.year), 4, '-');
        put(date.month, 2, '-');
        put(date.day, 2, ' ');
        put(of_day / 3600, 2, ':');
        put(of_day / 60 % 60, 2, ':');
        put(of_day % 60, 2, 0);
    } else {
        const std::time_t tt = static_cast<std::time_t>(t);
        std::tm tm{};
        gmtime_r(&tt, &tm);
        n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    }
    if (decimals > 0) {
        buf[n] = '.';
        for (int i = decimals; i >= 1; --i, fraction /= 10) buf[n + std::size_t(i)] = char('0' + fraction % 10);
        n += std::size_t(decimals) + 1;
    }
    return std::string(buf, n);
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
