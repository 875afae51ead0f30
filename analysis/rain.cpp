/*
 * Turns a frequency into rain's power-law coefficients, and an Earth-space path into the rain
 * attenuation exceeded for a share of the year. rain_coefficients evaluates four curve fits at
 * log10 of the frequency. k() and alpha() mix the horizontal and vertical values by a weight taken
 * from the elevation and the polarization tilt. rain_attenuation_db finds the path below the rain
 * height and the specific attenuation at the 0.01 % rain rate, shortens the path by a horizontal
 * and a vertical factor, and scales the 0.01 % result to the asked percentage.
 */
#include "rain.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kEffectiveEarthKm = 8500;  // the effective radius of the Earth, km

// The curve fits of Recommendation ITU-R P.838-3 (Tables 1 to 4): log10 k, or alpha, is
// the sum over j of a_j exp(-((log10 f - b_j) / c_j)^2), plus m log10 f + c.
struct Fit {
    int terms;
    double a[5], b[5], c[5];
    double m, c0;
    // Works on x = log10(f): the linear part first, then one Gaussian term for each of the first
    // `terms` entries, so a four-term fit ignores its fifth slot.
    double at(double freq_ghz) const {
        const double x = std::log10(freq_ghz);
        double s = m * x + c0;
        for (int j = 0; j < terms; ++j) s += a[j] * std::exp(-std::pow((x - b[j]) / c[j], 2));
        return s;
    }
};
// The k fits give log10 k, which rain_coefficients raises to a power of ten; the alpha fits give
// alpha directly.
constexpr Fit kKH{4, {-5.33980, -0.35351, -0.23789, -0.94158}, {-0.10008, 1.26970, 0.86036, 0.64552},
                  {1.13098, 0.45400, 0.15354, 0.16817}, -0.18961, 0.71147};
constexpr Fit kKV{4, {-3.80595, -3.44965, -0.39902, 0.50167}, {0.56934, -0.22911, 0.73042, 1.07319},
                  {0.81061, 0.51059, 0.11899, 0.27195}, -0.16398, 0.63297};
constexpr Fit kAlphaH{5, {-0.14318, 0.29591, 0.32177, -5.37610, 16.1721}, {1.82442, 0.77564, 0.63773, -0.96230, -3.29980},
                      {-0.55187, 0.19822, 0.13164, 1.47828, 3.43990}, 0.67849, -1.95537};
constexpr Fit kAlphaV{5, {-0.07771, 0.56727, -0.20238, -48.2991, 48.5833}, {2.33840, 0.95545, 1.14520, 0.791669, 0.791459},
                      {-0.76284, 0.54039, 0.26809, 0.116226, 0.116479}, -0.053739, 0.83433};

}  // namespace

RainCoefficients rain_coefficients(double freq_ghz) {
    return {std::pow(10, kKH.at(freq_ghz)), std::pow(10, kKV.at(freq_ghz)), kAlphaH.at(freq_ghz), kAlphaV.at(freq_ghz)};
}

namespace {

// P.838's equations (4) and (5) weigh the two polarizations by this.
double polarization_weight(double cos_elevation, double tilt_deg) {
    // Tilt 45 (circular) makes cos 90 degrees zero, so w is 0 and the two polarizations count
    // equally; tilt 0 on a level path gives w = 1, purely horizontal.
    return cos_elevation * cos_elevation * std::cos(2 * tilt_deg * kDeg);
}
// With w = 0 this is (k_h + k_v) / 2; with w = 1 it is k_h.
double k_of(const RainCoefficients& c, double w) { return (c.k_h + c.k_v + (c.k_h - c.k_v) * w) / 2; }
double alpha_of(const RainCoefficients& c, double w, double k) {
    // Divides by the mixed k, so callers pass the k that k_of gave for the same w.
    return (c.k_h * c.alpha_h + c.k_v * c.alpha_v + (c.k_h * c.alpha_h - c.k_v * c.alpha_v) * w) / (2 * k);
}

}  // namespace

double RainCoefficients::k(double elevation_deg, double tilt_deg) const {
    // Recomputes the weight on each call; alpha() does the same and also needs k first.
    return k_of(*this, polarization_weight(std::cos(elevation_deg * kDeg), tilt_deg));
}

double RainCoefficients::alpha(double elevation_deg, double tilt_deg) const {
    const double w = polarization_weight(std::cos(elevation_deg * kDeg), tilt_deg);
    return alpha_of(*this, w, k_of(*this, w));
}

double rain_attenuation_db(const RainPath& p, double percent) {
    // Works out the coefficients on every call; the three-argument overload lets callers reuse
    // them across paths of one frequency.
    return rain_attenuation_db(p, percent, rain_coefficients(p.freq_ghz));
}

double rain_attenuation_db(const RainPath& p, double percent, const RainCoefficients& rc) {
    const double above = p.rain_height_km - p.station_km;
    // Written as !(x > 0) so NaN inputs also give 0, like a station above the rain, no rain rate
    // or a path at or below the horizon.
    if (!(above > 0) || !(p.rain_rate_001 > 0) || !(p.elevation_deg > 0)) return 0;
    // Below 5 degrees the slant length uses the curved-Earth form with kEffectiveEarthKm instead
    // of above / sin.
    const double theta = p.elevation_deg, sin_t = std::sin(theta * kDeg), cos_t = std::cos(theta * kDeg);
    // The slant path below the rain height, and its horizontal projection (km).
    const double slant = theta >= 5 ? above / sin_t
                                    : 2 * above / (std::sqrt(sin_t * sin_t + 2 * above / kEffectiveEarthKm) + sin_t);
    const double ground = slant * cos_t;
    const double w = polarization_weight(cos_t, p.tilt_deg), k = k_of(rc, w);
    const double gamma = k * std::pow(p.rain_rate_001, alpha_of(rc, w, k));
    const double f = p.freq_ghz;
    // The horizontal reduction factor, then the vertical adjustment factor, for 0.01 %.
    const double r001 = 1 / (1 + 0.78 * std::sqrt(ground * gamma / f) - 0.38 * (1 - std::exp(-2 * ground)));
    // In degrees: if the reduced horizontal path and the rain height subtend more than the
    // elevation, the path leaves the rain through its side, otherwise through its top.
    const double zeta = std::atan2(above, ground * r001) / kDeg;
    const double rain_length = zeta > theta ? ground * r001 / cos_t : above / sin_t;
    const double lat = std::abs(p.latitude_deg);
    // Only stations within 36 degrees of the equator get a nonzero chi; latitude 10 gives chi =
    // 26.
    const double chi = lat < 36 ? 36 - lat : 0;
    const double v001 = 1 / (1 + std::sqrt(sin_t) * (31 * (1 - std::exp(-theta / (1 + chi))) *
                                                      std::sqrt(rain_length * gamma) / (f * f) - 0.45));
    const double a001 = gamma * rain_length * v001;
    // Also keeps log(a001) in the exponent below from a non-positive or NaN argument.
    if (!(a001 > 0)) return 0;
    // Other percentages of the year.
    const double q = std::clamp(percent, 0.001, 5.0);
    double beta = 0;
    // Beta stays 0 at 1 % and above, and at latitudes of 36 degrees or more.
    if (q < 1 && lat < 36) beta = theta >= 25 ? -0.005 * (lat - 36) : -0.005 * (lat - 36) + 1.8 - 4.25 * sin_t;
    const double exponent = -(0.655 + 0.033 * std::log(q) - 0.045 * std::log(a001) - beta * (1 - q) * sin_t);
    // At q = 0.01 the ratio is 1, so the result is a001 whatever the exponent.
    return a001 * std::pow(q / 0.01, exponent);
}

}  // namespace analysis
