/*
 * Works out how much the atmosphere's gases weaken a slant path. The surface pressure and
 * temperature become ratios to reference values. Those ratios drive fitted specific attenuations
 * (dB/km) of dry air and water vapour, and fitted equivalent heights (km). gas_column gathers the
 * four numbers once, and gas_attenuation_db turns them into the path's loss at an elevation, so
 * one column serves many elevations.
 */
#include "gas.h"

#include <algorithm>
#include <cmath>

namespace analysis {

namespace {

constexpr double kDeg = M_PI / 180;
constexpr double kEffectiveEarthKm = 8500;  // the effective radius of the Earth, with refraction

// At the default surface (1013.25 hPa, 15 °C), p is about 1.0002 and t is exactly 1; the
// temperature is taken as 273 plus the Celsius value.
struct Ratios {
    double p, t;  // pressure over 1013 hPa, 288 K over the temperature
};
Ratios ratios(const Surface& s) { return {s.pressure_hpa / 1013, 288 / (273 + s.temperature_c)}; }

// With p and t both 1, every power and the exponential are 1, so each factor built this way is 1
// at the reference weather and moves away from 1 as the weather does.
double phi(const Ratios& r, double a, double b, double c, double d) {
    return std::pow(r.p, a) * std::pow(r.t, b) * std::exp(c * (1 - r.p) + d * (1 - r.t));
}

// The line shape's correction for a line far from f.
double g(double f, double line) { return 1 + std::pow((f - line) / (f + line), 2); }

}  // namespace

// The accepted range ends at 54 GHz because 54 - f below is raised to a non-integer power, which
// std::pow only turns into a number when the base is not negative.
double dry_air_db_km(double f, const Surface& s) {
    const Ratios r = ratios(s);
    const double xi1 = phi(r, 0.0717, -1.8132, 0.0156, -1.6515);
    const double xi2 = phi(r, 0.5146, -4.6368, -0.1921, -5.7416);
    const double xi3 = phi(r, 0.3414, -6.5851, 0.2130, -8.5854);
    return (7.2 * std::pow(r.t, 2.8) / (f * f + 0.34 * r.p * r.p * std::pow(r.t, 1.6)) +
            0.62 * xi3 / (std::pow(54 - f, 1.16 * xi1) + 0.83 * xi2)) *
           f * f * r.p * r.p * 1e-3;
}

double water_vapour_db_km(double f, const Surface& s) {
    const Ratios r = ratios(s);
    const double rho = s.water_vapour_g_m3;
    const double eta1 = 0.955 * r.p * std::pow(r.t, 0.68) + 0.006 * rho;
    const double eta2 = 0.735 * r.p * std::pow(r.t, 0.5) + 0.0353 * std::pow(r.t, 4) * rho;
    const double u = 1 - r.t;
    // Each water-vapour line: strength, its temperature exponent, centre and width (0 for
    // the lines whose width the annex leaves out).
    auto line = [&](double a, double e, double centre, double w, double eta) {
        const double d = f - centre;
        return a * eta * std::exp(e * u) / (d * d + w * eta * eta);
    };
    const double sum = line(3.98, 2.23, 22.235, 9.42, eta1) * g(f, 22) +
                       line(11.96, 0.7, 183.31, 11.14, eta1) +
                       line(0.081, 6.44, 321.226, 6.29, eta1) +
                       line(3.66, 1.6, 325.153, 9.22, eta1) +
                       line(25.37, 1.09, 380, 0, eta1) +
                       line(17.4, 1.46, 448, 0, eta1) +
                       line(844.6, 0.17, 557, 0, eta1) * g(f, 557) +
                       line(290, 0.41, 752, 0, eta1) * g(f, 752) +
                       line(8.3328e4, 0.99, 1780, 0, eta2) * g(f, 1780);
    // The whole sum scales with the vapour density: a surface with 0 g/m3 gives 0 dB/km.
    return sum * f * f * std::pow(r.t, 2.5) * rho * 1e-4;
}

double dry_air_height_km(double f, double pressure_hpa) {
    const double rp = pressure_hpa / 1013;
    const double t1 = 4.64 / (1 + 0.066 * std::pow(rp, -2.3)) *
                      std::exp(-std::pow((f - 59.7) / (2.87 + 12.4 * std::exp(-7.9 * rp)), 2));
    const double t2 = 0.14 * std::exp(2.12 * rp) / (std::pow(f - 118.75, 2) + 0.031 * std::exp(2.2 * rp));
    const double t3 = 0.0114 / (1 + 0.14 * std::pow(rp, -2.6)) * f * (-0.0247 + 0.0001 * f + 1.61e-6 * f * f) /
                      (1 - 0.0169 * f + 4.1e-5 * f * f + 3.2e-7 * f * f * f);
    const double h = 6.1 / (1 + 0.17 * std::pow(rp, -1.1)) * (1 + t1 + t2 + t3);
    // Every accepted frequency is below 70 GHz, so the cap always applies; at 1013 hPa it is 10.7
    // km.
    return f < 70 ? std::min(h, 10.7 * std::pow(rp, 0.3)) : h;
}

double water_vapour_height_km(double f, double pressure_hpa) {
    const double rp = pressure_hpa / 1013;
    const double sw = 1.013 / (1 + std::exp(-8.6 * (rp - 0.57)));
    return 1.66 * (1 + 1.39 * sw / (std::pow(f - 22.235, 2) + 2.56 * sw) +
                   3.37 * sw / (std::pow(f - 183.31, 2) + 4.69 * sw) +
                   1.58 * sw / (std::pow(f - 325.1, 2) + 2.89 * sw));
}

GasColumn gas_column(double f, const Surface& s) {
    return {dry_air_db_km(f, s), water_vapour_db_km(f, s), dry_air_height_km(f, s.pressure_hpa),
            water_vapour_height_km(f, s.pressure_hpa)};
}

double gas_attenuation_db(double f, double elevation_deg, const Surface& s) {
    return gas_attenuation_db(gas_column(f, s), elevation_deg);
}

double gas_attenuation_db(const GasColumn& c, double elevation_deg) {
    const double go = c.dry_db_km, gw = c.wet_db_km, ho = c.dry_km, hw = c.wet_km;
    const double el = std::clamp(elevation_deg, 0.0, 90.0);
    // The zenith attenuation divided by the sine of the elevation: at 30 degrees it is twice the
    // zenith value, at 90 degrees equal to it.
    if (el >= 5) return (go * ho + gw * hw) / std::sin(el * kDeg);
    // Low paths: the curved atmosphere's form.
    auto F = [](double x) { return 1 / (0.661 * x + 0.339 * std::sqrt(x * x + 5.51)); };
    // Negative elevations were clamped to 0, where t is 0 and F gives about 1.257 for both gases.
    const double t = std::tan(el * kDeg);
    return std::sqrt(kEffectiveEarthKm) *
           (go * std::sqrt(ho) * F(t * std::sqrt(kEffectiveEarthKm / ho)) +
            gw * std::sqrt(hw) * F(t * std::sqrt(kEffectiveEarthKm / hw))) /
           std::cos(el * kDeg);
}

}  // namespace analysis
