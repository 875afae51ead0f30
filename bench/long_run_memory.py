#!/usr/bin/env python3
"""Memory and disk of long runs: runs the default scenario with the network tracking for
two lengths of simulated time, reads each process's peak resident memory, and
extrapolates to a day at 100,000x (8.64e9 simulated seconds: what a live run at that
warp covers in 24 hours).

    bench/long_run_memory.py build/release/apps/orvenet-sim/orvenet-sim [SECONDS SECONDS]

A live run at 100,000x keeps what the batch run keeps (the same recorder) plus the page's
bounded state, so the batch run stands for it and takes a fraction of the wall time.
"""
import os
import subprocess
import sys
import tempfile
import time

DAY_AT_100000X = 86400 * 100000.0


def run(binary, seconds, folder):
    session = os.path.join(folder, "long.session")
    with open(session, "w") as f:
        f.write('command Orvenet\npress "Orvenet Controller" "Generate Network"\n'
                f'press "Orvenet Controller" "Enable Track"\nrun {seconds}\n')
    out = os.path.join(folder, f"out-{seconds}")
    start = time.monotonic()
    proc = subprocess.Popen([binary, "default", "--session", session, "--map-every", "0", "--max-out", "64M",
                             "--quiet", "--out", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"the run of {seconds} s failed")
    sizes = {name: os.path.getsize(os.path.join(out, name)) for name in ("contacts.csv", "visibility.csv")}
    left = [n for n in os.listdir(out) if ".spool." in n]
    return usage.ru_maxrss * 1024, wall, sizes, left


def main():
    binary = sys.argv[1] if len(sys.argv) > 1 else "build/release/apps/orvenet-sim/orvenet-sim"
    lengths = [int(a) for a in sys.argv[2:4]] or [2_000_000, 10_000_000]
    with tempfile.TemporaryDirectory() as folder:
        results = []
        for seconds in lengths:
            rss, wall, sizes, left = run(binary, seconds, folder)
            results.append((seconds, rss))
            print(f"{seconds:>12,} s simulated: peak {rss / 2**20:8.1f} MiB, {wall:6.1f} s wall, "
                  f"contacts.csv {sizes['contacts.csv'] / 2**20:.1f} MiB, visibility.csv "
                  f"{sizes['visibility.csv'] / 2**20:.1f} MiB" + (f", left behind: {left}" if left else ""))
        (s0, m0), (s1, m1) = results
        slope = max(0.0, (m1 - m0) / (s1 - s0))  # bytes per simulated second; none when it does not grow
        day = m1 + slope * (DAY_AT_100000X - s1)
        per_day = {k: v / s1 * DAY_AT_100000X for k, v in sizes.items()}
        print(f"growth {slope * 1e6 / 2**20:.3f} MiB per million simulated seconds; "
              f"a day at 100,000x: {day / 2**30:.2f} GiB of memory, contacts.csv "
              f"{per_day['contacts.csv'] / 2**30:.1f} GiB, visibility.csv {per_day['visibility.csv'] / 2**30:.1f} GiB")


if __name__ == "__main__":
    main()
