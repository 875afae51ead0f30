// A host step with the network generated, tracking on and the map open: three marks
// drawn by the plug-in (relay, station, focus vessel), plus the searches and readouts.
#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/core/vecmath.h"
#include "sim/simulator.h"
#include "sim/ui/window_system.h"

namespace {

// arg 0: 0.1 ms steps, so the map's full repaint (every 3 s of simulation time) never
// comes and every mark is drawn; arg 1: 1 s steps, the runs' own cadence, where the marks
// of three steps are repainted over before anyone looks.
void BM_StepWithMapAndThreeMarks(benchmark::State& state) {
    sim::Simulator s(ORV_DATA_DIR);
    s.load_plugin("Kavrin");
    MATRIX3 R;
    oapiGetRotationMatrix(s.body(sim::BodyId::Earth), &R);
    const double lng = -78.0 * 0.017453292519943295, lat = 28.5 * 0.017453292519943295, d = 6371010.0 + 400e3;
    VesselCreateStatus st{};
    st.version = 2;
    st.rbody = s.body(sim::BodyId::Earth);
    st.rpos = sim::mul(R, VECTOR3{d * std::cos(lat) * std::cos(lng), d * std::sin(lat), d * std::cos(lat) * std::sin(lng)});
    s.set_focus(s.create_vessel("Watcher", "Plain", st));
    s.run_command("Orvenet");
    HWND controller = s.windows().find_window("Orvenet Controller");
    s.windows().press(controller, "Generate Network");
    s.windows().press(controller, "Enable Track");
    s.windows().press(controller, "MAP");
    const double dt = state.range(0) == 0 ? 1e-4 : 1.0;
    for (auto _ : state) s.step(dt);
}
BENCHMARK(BM_StepWithMapAndThreeMarks)->ArgName("one_second_steps")->Arg(0)->Arg(1);

}  // namespace
