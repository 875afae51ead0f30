// The plug-in's controller, read as a user reads it: one step's readouts through the
// window system, texts exactly as the dialog shows them.
#pragma once

#include "analysis/contacts.h"

namespace sim {
class Simulator;
}

namespace runner {

// The controller's caption, as the plug-in opens it.
inline constexpr const char* kControllerCaption = "Orvenet Controller";

// Reads the readouts of the plug-in's controller dialog through the window system.
analysis::ReadoutRow read_readouts(sim::Simulator& sim);
// The same into `row`, reusing its strings' storage (every field is written).
void read_readouts(sim::Simulator& sim, analysis::ReadoutRow& row);

}  // namespace runner
