// What the link budget knows of the network and the vessels: config/Orvenet/Links.cfg,
// beside the network's lists, read by the run's analysis only (the plug-in never reads
// it).
//
// The file is lines "key = value" under section headers in brackets; ';' starts a
// comment. Sections:
//   [budget]              the whole budget's settings
//   [ground stations]     values for every ground station of the network's list
//   [deep-space stations] values for every deep-space station
//   [relays]              values for every relay satellite
//   [station NAME]        one station's own values, over its list's
//   [relay NAME]          one relay's own values, over the relays'
//   [vessel CLASS]        a vessel class's transmitter; [vessel default] for the others
// A value that belongs to a band is keyed by the band's name and a dot: "X.freq_mhz".
// Every key, its unit and its range are in the table of link_config.cpp and the README.
//
// A file with any fault (an unknown section or key, a value that is not a number or is
// out of range, a key twice in one section, a network vessel without a value it needs)
// is refused whole: load() throws LinkConfigError naming the file, the line and the
// offending text, and the run goes on without a budget.
#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "gas.h"
#include "rain.h"
#include "visibility.h"

namespace analysis {

struct LinkConfigError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The station's weather and place, the atmosphere models' inputs.
struct Climate {
    double rain_rate_mm_h = 0;     // exceeded 0.01 % of an average year
    double rain_height_km = 0;     // above mean sea level
    double water_vapour_g_m3 = 0;  // surface density
    double temperature_c = 0;
    double pressure_hpa = 0;
    double height_m = 0;           // the station above mean sea level
    double latitude_deg = 0;       // the network's list's
};

// A band a receiver listens on.
struct ReceiveBand {
    std::string band;  // "S", "X", "Ku", "Ka"
    double freq_hz = 0;
    double g_over_t_db_k = 0;  // given, or gain less 10 log10(system noise temperature)
    // At a station: the atmosphere's parts that depend on the band and the weather only.
    GasColumn gas;
    RainCoefficients rain{};
};

// A ground or deep-space station, or a relay satellite, as a receiver.
struct ReceiverConfig {
    std::vector<ReceiveBand> bands;
    double mask_deg = 0;        // stations: the lowest elevation they track
    double sun_outage_deg = 0;  // the Sun this near the line of sight blinds the receiver
    Climate climate;            // stations
    // Relays: the hop from the relay down to its ground terminal (a ground station of
    // the network, whose climate it sees).
    struct Feeder {
        std::string terminal;
        std::size_t terminal_index = 0;  // among the targets
        ReceiveBand band;                // at the terminal
        double eirp_dbw = 0;             // the relay's, for the user's channel
        double other_db = 0;
    } feeder;
};

// A vessel's transmitter on one band.
struct TransmitBand {
    std::string band;
    double power_w = 0;
    double omni_gain_dbi = 0;
    double hga_gain_dbi = 0;
    double hga_beamwidth_deg = 0;  // half-power, full width
    std::vector<double> rates_bps;  // ascending
    double required_ebn0_db = 0;   // of its coding, at the wanted error rate
    double other_db = 0;           // polarization, circuits, modulation
    // Worked out when read: 10 log10 of the power (dBW) and of each rate (dBHz).
    double power_dbw = 0;
    std::vector<double> rates_db;
};

struct VesselLinkClass {
    std::vector<TransmitBand> bands;  // in the order the vessel prefers them
};

struct LinkConfig {
    std::filesystem::path file;
    double rain_percent = 0.1;  // the rain attenuation exceeded this much of the year
    double polarization_tilt_deg = 45;
    // Per network vessel, in the visibility analysis' order of targets.
    std::vector<ReceiverConfig> receivers;
    std::map<std::string, VesselLinkClass> classes;  // by class name, lower case
    VesselLinkClass default_class;

    const VesselLinkClass& vessel(const std::string& class_name) const;
};

// Links.cfg's place under the host's root.
std::filesystem::path link_config_path(const std::filesystem::path& root);
// Reads `file` for the network vessels `targets` (network_lists()); throws
// LinkConfigError.
LinkConfig load_link_config(const std::filesystem::path& file, const std::vector<VisibilityAnalysis::Target>& targets);
// The same from a text; `source` names it in the errors.
LinkConfig parse_link_config(const std::string& text, const std::string& source,
                             const std::vector<VisibilityAnalysis::Target>& targets);

}  // namespace analysis
