// Interactive mode: the console on a terminal, one command at a prompt.
#include <iostream>

#include "run.h"

namespace runner {

RunEnd run_interactive(Run& run) {
    const CommandResult r = run.console().run(std::cin, "orvenet> ");
    if (r == CommandResult::Failed || r == CommandResult::Unknown) return RunEnd::SessionFailed;
    if (r == CommandResult::Interrupted) return RunEnd::Interrupted;
    return RunEnd::Complete;
}

}  // namespace runner
