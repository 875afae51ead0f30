/*
 * Fills one step's ReadoutRow from the simulator's clock, the focus vessel's distance from Earth's
 * centre, and the controls of the controller dialog as the window system models them. The
 * returning overload wraps the one that reuses a row's strings. Each field is set on every call,
 * cleared or defaulted first, so nothing from an earlier step survives.
 */
#include "readouts.h"

#include <cmath>

#include "sim/core/vecmath.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"
#include "sources/plugin/link/constants.h"
#include "sources/plugin/resource_ids.h"

namespace runner {

namespace {

// The -1 leaves room for the terminating null that GetWindowTextA writes.
constexpr std::size_t kMaxText = TEXT_SIZE - 1;  // what the plug-in's buffers hold

}  // namespace

analysis::ReadoutRow read_readouts(sim::Simulator& sim) {
    analysis::ReadoutRow r;
    read_readouts(sim, r);
    return r;
}

void read_readouts(sim::Simulator& sim, analysis::ReadoutRow& r) {
    r.time = sim.sim_time();
    r.mjd = sim.mjd();
    // With no focus vessel, focus is empty and altitude is NaN.
    if (sim::Vessel* f = sim.vessel(sim.focus())) {
        r.focus = f->name();
        const VECTOR3 d = sim::operator-(sim.global_pos(*f), sim.global_pos(*sim.object(sim.body(sim::BodyId::Earth))));
        r.altitude = sim::length(d) - EARTH_RADIUS;
    } else {
        r.focus.clear();
        r.altitude = NAN;
    }
    // Any comparison with NaN is false, so a row with no focus falls through to "deep space".
    r.band = r.altitude < RELAY_CEILING ? "stations+relays" : r.altitude < DEEP_SPACE_FLOOR ? "stations" : "deep space";
    // The controls' texts as GetWindowTextA gives them into a 256-byte buffer, read from
    // the dialog's model in one pass: this runs every step.
    r.antenna = "Omni";
    // Cleared, so a missing dialog or control leaves empty texts, not those of the step before.
    for (std::string* text : {&r.station, &r.station_strength, &r.station_lag, &r.relay, &r.relay_strength, &r.relay_lag})
        text->clear();
    const sim::WindowSystem& windows = sim.windows();
    static const std::string caption = kControllerCaption;
    if (const sim::Dialog* dialog = windows.model(windows.find_window(caption))) {
        bool seen[6] = {}, antenna_seen = false;  // the first control of an id counts
        for (const sim::Control& c : dialog->controls) {
            int k;
            std::string* text;
            switch (c.id) {
                case IDC_STATION_NAME: k = 0, text = &r.station; break;
                case IDC_STATION_STRENGTH: k = 1, text = &r.station_strength; break;
                case IDC_STATION_LAG: k = 2, text = &r.station_lag; break;
                case IDC_RELAY_NAME: k = 3, text = &r.relay; break;
                case IDC_RELAY_STRENGTH: k = 4, text = &r.relay_strength; break;
                case IDC_RELAY_LAG: k = 5, text = &r.relay_lag; break;
                case IDC_HIGH_GAIN:
                    // Only the first IDC_HIGH_GAIN control decides, and only when it is a checked
                    // radio button.
                    if (!antenna_seen && c.kind == ControlKind::RadioButton && c.checked) r.antenna = "High Gain";
                    antenna_seen = true;
                    continue;
                default: continue;
            }
            if (seen[k]) continue;
            seen[k] = true;
            // Longer texts are cut to kMaxText characters, as the dialog's buffer would cut them.
            text->assign(c.text, 0, kMaxText);
        }
    }
    // Called last, once every text is final.
    r.read_numbers();
}

}  // namespace runner
