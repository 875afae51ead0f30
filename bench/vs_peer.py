#!/usr/bin/python3
"""A day of contacts, side by side with the peer, Skyfield's find_events for the default
scenario's orbit and the 15 bundled ground stations over a day (bench/peer/skyfield_day.py).
Whole processes, run one after the other RUNS times; prints each one's median wall time,
the ratio of the medians and the median of the run-by-run ratios. orvenet-sim either

  day:     flies the default scenario for a simulated day (bench/day.session) and
           reports what happened, or
  predict: predicts the coming day's windows of the whole network (27 vessels) after the
           scenario's set-up (--predict 24, bench/predict.session: one step).

    /usr/bin/python3 bench/vs_peer.py [day|predict] [RUNS]        (from the project folder)

Needs a release build (cmake --preset release && cmake --build --preset release) and
Debian's python3-skyfield for the peer (tools/deps installs it)."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

what = sys.argv[1] if len(sys.argv) > 1 else "day"
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
if what not in ("day", "predict"):
    sys.exit("usage: vs_peer.py [day|predict] [RUNS]")
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
out = tempfile.mkdtemp(prefix="orv-day-")
ours = [os.path.join(root, "build/release/apps/orvenet-sim/orvenet-sim"), "default", "--quiet",
        "--session", os.path.join(here, f"{what}.session"), "--map-every", "0", "--out", out]
if what == "predict":
    ours += ["--predict", "24"]
peer = ["/usr/bin/python3", os.path.join(here, "peer/skyfield_day.py"),
        os.path.join(root, "data/config/Orvenet/Zeravivadad.cfg")]


def wall(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=root)
    return time.perf_counter() - start


times = {"orvenet-sim": [], "peer (Skyfield)": []}
for _ in range(runs):  # interleaved, so both see the same machine
    times["orvenet-sim"].append(wall(ours))
    times["peer (Skyfield)"].append(wall(peer))
for name, t in times.items():
    print(f"{name:16s} median {statistics.median(t):.3f} s  (min {min(t):.3f}, max {max(t):.3f}, {runs} runs)")
ratio = statistics.median(times["peer (Skyfield)"]) / statistics.median(times["orvenet-sim"])
print(f"orvenet-sim is {ratio:.2f}x the peer's speed (above 1: faster)")
# Run by run, each pair on the same machine at about the same moment: steadier than the
# ratio of the medians when the machine's speed drifts during the call.
pairs = [p / o for o, p in zip(times["orvenet-sim"], times["peer (Skyfield)"])]
print(f"pair by pair: median {statistics.median(pairs):.2f}x (min {min(pairs):.2f}, max {max(pairs):.2f})")
