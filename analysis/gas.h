// The atmosphere's gases on a slant path, by the approximate method of Recommendation
// ITU-R P.676-10, Annex 2: the specific attenuations of dry air and water vapour at the
// surface, their equivalent heights, and the path through the whole atmosphere.
//
// The dry-air fit of that annex is used below 54 GHz, which holds every band of the
// network (S, X, Ku, Ka); frequencies from 1 to 54 GHz are accepted.
#pragma once

namespace analysis {

// The surface's weather.
struct Surface {
    double pressure_hpa = 1013.25;  // total (dry air and water vapour)
    double temperature_c = 15;
    double water_vapour_g_m3 = 7.5;  // density
};

constexpr double kGasMinGhz = 1, kGasMaxGhz = 54;

// Specific attenuation, dB/km, of dry air and of water vapour at `freq_ghz`.
double dry_air_db_km(double freq_ghz, const Surface& surface);
double water_vapour_db_km(double freq_ghz, const Surface& surface);
// Equivalent heights, km.
double dry_air_height_km(double freq_ghz, double pressure_hpa);
double water_vapour_height_km(double freq_ghz, double pressure_hpa);

// The attenuation through the whole atmosphere along a path leaving the surface at
// `elevation_deg` (from 0 to 90; below 5 degrees by the annex's curved-path form), dB.
double gas_attenuation_db(double freq_ghz, double elevation_deg, const Surface& surface);

// The same in two parts: what depends on the frequency and the weather only, worked out
// once for a station and a band, and the path at an elevation.
struct GasColumn {
    double dry_db_km = 0, wet_db_km = 0;  // specific attenuations
    double dry_km = 0, wet_km = 0;        // equivalent heights
};
GasColumn gas_column(double freq_ghz, const Surface& surface);
double gas_attenuation_db(const GasColumn& column, double elevation_deg);

}  // namespace analysis
