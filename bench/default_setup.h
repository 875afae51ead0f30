// The default scenario as its bundled session sets it up, for the benchmarks: the
// plug-in loaded, the controller opened, the network generated and tracking on.
#pragma once

#include <filesystem>

#include "sim/simulator.h"
#include "sim/ui/window_system.h"

inline void set_up_default(sim::Simulator& s) {
    s.load_plugin("Kavrin");
    s.load_scenario(std::filesystem::path(ORV_DATA_DIR) / "Scenarios" / "default.scn");
    s.run_command("Orvenet");
    HWND controller = s.windows().find_window("Orvenet Controller");
    s.windows().press(controller, "Generate Network");
    s.windows().press(controller, "Enable Track");
}
