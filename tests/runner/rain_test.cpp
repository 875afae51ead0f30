// Rain on a slant path by the ITU-R methods.
#include <gtest/gtest.h>

#include <cmath>

#include "analysis/rain.h"

// The power-law coefficients against the values Recommendation ITU-R P.838-3's own table
// gives (to its digits).
TEST(Rain, TheSpecificAttenuationsCoefficientsAreTheRecommendations) {
    const struct {
        double f, k_h, k_v, alpha_h, alpha_v;
    } table[] = {
        {12, 0.02386, 0.02455, 1.1825, 1.1216},
        {20, 0.09164, 0.09611, 1.0568, 0.9847},
        {30, 0.2403, 0.2291, 0.9485, 0.9129},
    };
    for (const auto& t : table) {
        const analysis::RainCoefficients c = analysis::rain_coefficients(t.f);
        EXPECT_NEAR(c.k_h, t.k_h, 0.5e-4 * std::max(1.0, t.k_h * 10)) << t.f;
        EXPECT_NEAR(c.k_v, t.k_v, 0.5e-4 * std::max(1.0, t.k_v * 10)) << t.f;
        EXPECT_NEAR(c.alpha_h, t.alpha_h, 0.5e-4) << t.f;
        EXPECT_NEAR(c.alpha_v, t.alpha_v, 0.5e-4) << t.f;
        // A vertical path sees the mean of the two polarizations, whatever the tilt.
        EXPECT_NEAR(c.k(90, 0), (c.k_h + c.k_v) / 2, 1e-12);
        // A horizontal path with horizontal polarization sees k_h and alpha_h.
        EXPECT_NEAR(c.k(0, 0), c.k_h, 1e-12);
        EXPECT_NEAR(c.alpha(0, 0), c.alpha_h, 1e-12);
    }
}

TEST(Rain, TheAttenuationGrowsWithRainAndFrequencyAndLessTimeOfTheYear) {
    analysis::RainPath p;
    p.freq_ghz = 20;
    p.elevation_deg = 30;
    p.latitude_deg = 40;
    p.station_km = 0.1;
    p.rain_height_km = analysis::rain_height_km(3.0);
    p.rain_rate_001 = 40;
    const double a = analysis::rain_attenuation_db(p, 0.01);
    EXPECT_GT(a, 0);
    EXPECT_GT(analysis::rain_attenuation_db(p, 0.001), a);
    EXPECT_LT(analysis::rain_attenuation_db(p, 1), a);
    analysis::RainPath wetter = p;
    wetter.rain_rate_001 = 80;
    EXPECT_GT(analysis::rain_attenuation_db(wetter, 0.01), a);
    analysis::RainPath x_band = p;
    x_band.freq_ghz = 8.4;
    EXPECT_LT(analysis::rain_attenuation_db(x_band, 0.01), a);
    // No rain: none; a station above the rain: none.
    analysis::RainPath dry = p;
    dry.rain_rate_001 = 0;
    EXPECT_EQ(analysis::rain_attenuation_db(dry, 0.01), 0);
    analysis::RainPath high = p;
    high.station_km = 4;
    EXPECT_EQ(analysis::rain_attenuation_db(high, 0.01), 0);
}
