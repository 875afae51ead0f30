// Batch mode: a session file (or standard input that is not a terminal) runs command by
// command, or, without one, the simulation runs until --until. A progress bar with the
// latest readouts is drawn on a terminal.
#include <cstdio>
#include <string>

#include "run.h"

namespace runner {

RunEnd run_batch(Run& run, std::istream* session, double until, bool progress) {
    int since_drawn = 0;
    Recorder& recorder = run.recorder();
    run.console().after_step = [&](double done, double total) {
        recorder.sample();
        if (!progress || (++since_drawn < 20 && done < total)) return;
        since_drawn = 0;
        const ReadoutRow& r = *recorder.last();
        constexpr int kBar = 24;
        const int filled = total > 0 ? int(kBar * done / total) : kBar;
        std::fprintf(stderr, "\r[%-*s] %3.0f%%  t=%.0f s  %s %s %s | %s %s %s\033[K", kBar,
                     std::string(std::size_t(filled), '#').c_str(), total > 0 ? 100 * done / total : 100.0, r.time,
                     r.station.c_str(), r.station_strength.c_str(), r.station_lag.c_str(), r.relay.c_str(),
                     r.relay_strength.c_str(), r.relay_lag.c_str());
        if (done >= total) std::fputc('\n', stderr);
    };
    RunEnd end = RunEnd::Complete;
    if (session) {
        const CommandResult r = run.console().run(*session, "");
        if (r == CommandResult::Failed || r == CommandResult::Unknown) end = RunEnd::SessionFailed;
        if (r == CommandResult::Interrupted) end = RunEnd::Interrupted;
    } else if (until > 0) {
        if (!run.console().advance(until)) end = RunEnd::Interrupted;
    }
    if (end == RunEnd::Interrupted && progress) std::fputc('\n', stderr);
    return end;
}

}  // namespace runner
