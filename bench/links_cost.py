#!/usr/bin/python3
"""What the link budget adds to a simulated day: the default scenario over a day
(bench/day.session) with the bundled link configuration, serving links and --links all,
against the same day without one (a copy of data/ without config/Orvenet/Links.cfg).
Whole processes, interleaved, RUNS rounds; prints each one's median wall and processor
time and, pair by pair against the run without a budget in the same round, the median
ratio of the wall times (steadier than the ratio of the medians on a busy machine).

    /usr/bin/python3 bench/links_cost.py [RUNS]        (from the project folder)

Needs a release build (cmake --preset release && cmake --build --preset release)."""
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

runs = int(sys.argv[1]) if len(sys.argv) > 1 else 15
here = os.path.dirname(os.path.abspath(__file__))
root = os.path.dirname(here)
work = tempfile.mkdtemp(prefix="orv-links-cost-")
bare = os.path.join(work, "data")
shutil.copytree(os.path.join(root, "data"), bare, symlinks=True)
os.remove(os.path.join(bare, "config/Orvenet/Links.cfg"))
sim = os.path.join(root, "build/release/apps/orvenet-sim/orvenet-sim")


def command(name, *more):
    return [sim, "default", "--quiet", "--session", os.path.join(here, "day.session"), "--map-every", "0",
            "--out", os.path.join(work, name), *more]


variants = {
    "no budget": command("none", "--root", bare),
    "serving links": command("serving"),
    "--links all": command("all", "--links", "all"),
}


def measure(argv):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, cwd=root)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


walls = {name: [] for name in variants}
cpus = {name: [] for name in variants}
for _ in range(runs):
    for name, argv in variants.items():
        wall, cpu = measure(argv)
        walls[name].append(wall)
        cpus[name].append(cpu)
for name in variants:
    line = (f"{name:14s} wall median {statistics.median(walls[name]):.3f} s, "
            f"processor {statistics.median(cpus[name]):.3f} s")
    if name != "no budget":
        pairs = [w / n for w, n in zip(walls[name], walls["no budget"])]
        line += f"; adds {100 * (statistics.median(pairs) - 1):.1f} % (pair by pair, {runs} rounds)"
    print(line)
shutil.rmtree(work)
