// Rain on a slant path, by the ITU-R methods: the specific attenuation of rain
// (Recommendation ITU-R P.838-3), the rain height (P.839-4) and the attenuation exceeded
// for a percentage of an average year on an Earth-space path (P.618-13, section 2.2.1.1).
#pragma once

namespace analysis {

// The power law of rain's specific attenuation, gamma = k R^alpha (dB/km, R in mm/h), at
// `freq_ghz` (1 to 1000 GHz).
struct RainCoefficients {
    double k_h, k_v, alpha_h, alpha_v;  // for horizontal and vertical polarization
    // For a path of elevation `elevation_deg` and a polarization tilt `tilt_deg` from the
    // horizontal (45 for circular).
    double k(double elevation_deg, double tilt_deg) const;
    double alpha(double elevation_deg, double tilt_deg) const;
};
RainCoefficients rain_coefficients(double freq_ghz);

// The mean annual rain height above mean sea level, km, from the mean 0 degree C isotherm
// height h0 (km).
inline double rain_height_km(double isotherm_km) { return isotherm_km + 0.36; }

// An Earth-space path through rain.
struct RainPath {
    double freq_ghz = 0;
    double elevation_deg = 0;    // of the path at the station
    double latitude_deg = 0;     // of the station
    double station_km = 0;       // the station's height above mean sea level
    double rain_height_km = 0;   // see rain_height_km()
    double rain_rate_001 = 0;    // mm/h exceeded 0.01 % of an average year
    double tilt_deg = 45;        // polarization tilt (45: circular)
};
// The attenuation exceeded for `percent` of an average year (0.001 to 5), dB; 0 where the
// path has no rain (no rain rate, or a station above the rain).
double rain_attenuation_db(const RainPath& path, double percent);
// The same with the path's frequency's coefficients worked out before.
double rain_attenuation_db(const RainPath& path, double percent, const RainCoefficients& coefficients);

}  // namespace analysis
