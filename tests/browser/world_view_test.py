#!/usr/bin/env python3
"""The live page's world view in headless Chromium, with software WebGL.

Starts `orvenet-sim default --serve` (its session: network generated, tracking on, the
map open) on a free port, runs it at 100x, opens the world view and reads back what the
globe draws:

- every station where its configuration file puts it (longitude, latitude) within 0.01
  degree, on a sphere of the host's radius;
- every network vessel and the focus vessel where the host has it (the frame's
  Earth-fixed positions) within 0.01 degree;
- the link lines to the station and relay the telemetry names;
- each relay's drawn +z axis toward Earth's centre within 0.1 degree;
- pixels of the globe drawn; no request to any host but the server; no console error.

Saves a screenshot (world-view.png) into --out.
"""
import argparse
import base64
import csv
import datetime
import json
import math
import os
import re
import struct
import sys
import tempfile
import time
import zlib

sys.path.insert(0, os.path.dirname(__file__))
from page_setup import browser, start_server  # noqa: E402

import subprocess  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def configured_stations():
    """Name -> (longitude, latitude) from the bundled lists of stations."""
    places = {}
    for name in ("Zeravivadad.cfg", "DSN.cfg"):
        items = {}
        with open(os.path.join(ROOT, "data", "config", "Orvenet", name)) as f:
            for line in f:
                if "=" in line and not line.lstrip().startswith(";"):
                    key, value = (part.strip() for part in line.split("=", 1))
                    items[key] = value
        for i in range(1, int(items["N"]) + 1):
            places[items[f"Base {i}"]] = (float(items[f"Long {i}"]), float(items[f"Lat {i}"]))
    return places


def png_pixels(data):
    """Width, height and RGB rows of an 8-bit RGB or RGBA PNG (what Chromium's screenshots are)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), (depth, colour)
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[i:i + 3]) for i in range(0, stride, channels)])
        previous = line
    return width, height, rows


def angle_deg(a, b):
    dot = sum(x * y for x, y in zip(a, b))
    na, nb = math.sqrt(sum(x * x for x in a)), math.sqrt(sum(x * x for x in b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot / (na * nb)))))


def lon_lat(p):
    return math.degrees(math.atan2(p[1], p[0])), math.degrees(math.asin(p[2] / math.sqrt(sum(c * c for c in p))))


def degrees_apart(a, b):
    return max(abs((a[0] - b[0] + 180) % 360 - 180), abs(a[1] - b[1]))


def replay_failures(args):
    """A finished run's run.czml served by --replay and read by the globe library: every
    network vessel and the focus vessel, and the focus vessel where readouts.csv has it."""
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "run")
        subprocess.run([args.runner, "default", "--out", out, "--quiet"], check=True, stdout=subprocess.DEVNULL)
        proc = subprocess.Popen([args.runner, "--replay", out, "--serve", "127.0.0.1:0"], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, text=True)
        line = proc.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:\d+/", line)
        if not match:
            proc.kill()
            return [f"--replay did not say where it serves: {line!r}"]
        driver = browser(os.path.join(tmp, "profile"))
        try:
            driver.set_window_size(1600, 900)
            driver.get(match.group(0))
            deadline = time.time() + 60
            while time.time() < deadline and not driver.execute_script("return window.orvReplay && (orvReplay.ready || orvReplay.error)"):
                time.sleep(0.3)
            if not driver.execute_script("return orvReplay.ready"):
                return failures + [f"the replay did not load run.czml: {driver.execute_script('return orvReplay.error')}"]
            vessels = driver.execute_script("return orvReplay.vessels()")
            if len(vessels) != 28 or "focus/Kestrel" not in vessels:
                failures.append(f"the replay holds {len(vessels)} vessels, not the 27 of the network and Kestrel")
            with open(os.path.join(out, "run.czml")) as f:
                doc = json.load(f)
            epoch = next(p for p in doc if p["id"] == "focus/Kestrel")["position"]["epoch"]
            start = datetime.datetime.fromisoformat(epoch.replace("Z", "+00:00"))
            altitude = {}
            with open(os.path.join(out, "readouts.csv")) as f:
                for row in csv.DictReader(f):
                    altitude[float(row["time_s"])] = float(row["altitude_m"])
            for t in (95.0, 2000.0, 5001.0):
                iso = (start + datetime.timedelta(seconds=t)).isoformat().replace("+00:00", "Z")
                p = driver.execute_script("return orvReplay.positionAt('focus/Kestrel', arguments[0])", iso)
                if not p:
                    failures.append(f"the replay has no Kestrel at {iso}")
                    continue
                off = math.sqrt(sum(c * c for c in p)) - 6371010 - altitude[t]
                if abs(off) > 100:
                    failures.append(f"the replay's Kestrel at {t} s is {off:.1f} m off the altitude readouts.csv gives")
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            if errors:
                failures.append(f"replay console errors: {errors[:3]}")
            driver.save_screenshot(os.path.join(args.out, "replay.png"))
        finally:
            driver.quit()
            proc.terminate()
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
    return failures


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        proc, url = start_server(args.runner, os.path.join(tmp, "out"), setup=())  # with its session
        driver = browser(os.path.join(tmp, "profile"))
        try:
            driver.set_window_size(1600, 900)
            driver.get(url)
            deadline = time.time() + 30
            while time.time() < deadline and not driver.execute_script("return !!(orvenet.state.frame && orvenet.state.frame.world)"):
                time.sleep(0.2)
            driver.execute_script("document.querySelector('#warps button[data-warp=\"100\"]').click()")
            driver.execute_script("document.querySelector('#views button[data-view=\"world\"]').click()")
            # The focus vessel moves along the frames' places a little late, at the pace the
            # host keeps; paused, it stands where the host has it.
            deadline = time.time() + 60
            moving = []
            while time.time() < deadline:
                d = driver.execute_async_script(
                    """const done = arguments[arguments.length - 1];
                       import('/world.js').then((m) => done(m.drawn()));""")
                if d and d["focus"] and d["focus"]["time"] is not None:
                    moving.append(d["focus"]["time"])
                if len(moving) >= 10:
                    break
                time.sleep(0.1)
            if len(moving) < 10 or any(b < a for a, b in zip(moving, moving[1:])) or moving[-1] <= moving[0]:
                failures.append(f"the focus vessel's time in the view went back or stood still: {moving}")
            driver.execute_script("document.getElementById('pause').click()")
            deadline = time.time() + 60
            seen = None
            while time.time() < deadline:
                seen = driver.execute_async_script(
                    """const done = arguments[arguments.length - 1];
                       import('/world.js').then((m) => done({drawn: m.drawn(), frame: orvenet.state.frame}));""")
                d, f = seen["drawn"], seen["frame"]
                if d and len(d["vessels"]) == 27 and d["focus"] and f["paused"] and d["focus"]["time"] == f["time"]:
                    break
                time.sleep(0.5)
            drawn, frame = seen["drawn"], seen["frame"]
            if not drawn or len(drawn["vessels"]) != 27:
                failures.append(f"the world view draws {len(drawn['vessels']) if drawn else 0} network vessels, not 27")
            else:
                if drawn["ellipsoid"] != [6371010, 6371010, 6371010]:
                    failures.append(f"the globe is not the host's sphere: {drawn['ellipsoid']}")
                # Stations where the configuration puts them.
                for name, place in configured_stations().items():
                    at = drawn["vessels"].get(name)
                    if not at or degrees_apart(at, place) > 0.01:
                        failures.append(f"{name} drawn at {at}, configured at {place}")
                # Every vessel where the host has it.
                host = {v["name"]: v for v in frame["world"]["network"]}
                for name, at in drawn["vessels"].items():
                    if degrees_apart(at, lon_lat(host[name]["pos"])) > 0.01:
                        failures.append(f"{name} drawn at {at[:2]}, the host has it at {lon_lat(host[name]['pos'])}")
                focus = frame["world"]["focus"]
                if drawn["focus"]["name"] != focus["name"] or degrees_apart(drawn["focus"]["at"], lon_lat(focus["pos"])) > 0.01:
                    failures.append(f"focus drawn as {drawn['focus']}, the host has {focus['name']} at {lon_lat(focus['pos'])}")
                # The links join the focus vessel to the station and relay the telemetry names.
                for kind in ("station", "relay"):
                    named = frame["readouts"][kind]
                    link = drawn["links"].get(kind)
                    if named in ("N/A", ""):
                        if link:
                            failures.append(f"a {kind} link drawn with no {kind} serving: {link}")
                    elif not link or link["vessel"] != named:
                        failures.append(f"the {kind} link goes to {link}, the telemetry names {named}")
                    elif frame.get("budget") and kind in frame["budget"]:
                        # In the colour of its margin, by the link budget.
                        b = frame["budget"][kind]
                        want = "#e0301e" if b["state"] != "up" else "#1fbf3f" if b["margin_db"] >= 6 else "#9acd32" if b["margin_db"] >= 3 else "#ffb000"
                        if link.get("colour") != want:
                            failures.append(f"the {kind} link drawn {link.get('colour')}, its budget ({b['state']}, {b['margin_db']:.2f} dB) wants {want}")
                # The focus vessel's horizon: every point of the circle drawn where the vessel
                # stands on the horizon (seen from the sphere at the circle's angle from
                # the point below it), as on the plug-in's map.
                if not drawn.get("horizon"):
                    failures.append("no horizon circle drawn around the focus vessel")
                else:
                    p = drawn["horizon"]["from"]
                    want = math.degrees(math.acos(6371010 / math.sqrt(sum(c * c for c in p))))
                    off = max(abs(angle_deg(q, p) - want) for q in drawn["horizon"]["points"])
                    if off > 0.01:
                        failures.append(f"the horizon circle is {off:.3f} degrees off the vessel's horizon ({want:.2f} degrees)")
                # The predicted ground track: from the focus vessel on, over the next two orbits.
                predicted = drawn.get("predicted")
                period = 5569  # the default orbit's, s
                if not predicted:
                    failures.append("no predicted ground track drawn")
                else:
                    start_off = degrees_apart(predicted["points"][0], drawn["focus"]["at"])
                    if predicted["from"] < frame["time"] or start_off > 1.5 or predicted["to"] - frame["time"] < 1.9 * period:
                        failures.append(f"the predicted ground track runs from {predicted['from']} ({start_off:.2f} degrees "
                                        f"from the focus vessel) to {predicted['to']}, at {frame['time']}")
                # The view's clock is the simulation's UTC: the library's Sun stands where the
                # host has it (the two ephemerides and Earth's turn agree to a fraction of a
                # degree; a clock a day off would put it a degree away, an hour off 15).
                sun_off = angle_deg(drawn["sun"], frame["world"]["sun"])
                if sun_off > 0.5:
                    failures.append(f"the drawn Sun is {sun_off:.2f} degrees off the host's (clock {drawn['clock']}, "
                                    f"simulation {frame['utc']})")
                # Each relay's +z axis toward Earth's centre.
                for name, axis in drawn["axes"].items():
                    off = angle_deg(axis["direction"], [-c for c in axis["from"]])
                    if off > 0.1:
                        failures.append(f"{name}'s +z axis is {off:.3f} degrees off Earth's centre")
            # Pixels of the globe (once its imagery is in): the middle of the view is not the
            # black of space, on the day side or the night side.
            deadline = time.time() + 60
            while time.time() < deadline and not driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "import('/world.js').then((m) => done(m.drawn().tilesLoaded));"):
                time.sleep(0.5)
            time.sleep(1)
            shot = base64.b64decode(driver.get_screenshot_as_base64())
            with open(os.path.join(args.out, "world-view.png"), "wb") as f:
                f.write(shot)
            box = driver.execute_script(
                "const r = document.getElementById('world').getBoundingClientRect();"
                "return [r.left, r.top, r.width, r.height, devicePixelRatio];")
            width, height, rows = png_pixels(shot)
            cx, cy = int((box[0] + box[2] / 2) * box[4]), int((box[1] + box[3] / 2) * box[4])
            lit = sum(1 for y in range(cy - 60, cy + 60, 6) for x in range(cx - 60, cx + 60, 6) if sum(rows[y][x]) > 8)
            if lit < 200:
                failures.append(f"the globe is not drawn: {lit} of 400 pixels at the view's middle are lit")
            # Following the focus vessel, the camera keeps it near the view's middle.
            driver.execute_script("document.querySelector('#world .world-follow').click()")
            deadline = time.time() + 30
            followed = None
            while time.time() < deadline:
                followed = driver.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "import('/world.js').then((m) => { const d = m.drawn(); done([d.following, d.focusOnScreen]); });")
                on = followed[1]
                if followed[0] and on and abs(on[0] - on[2] / 2) < on[2] * 0.1 and abs(on[1] - on[3] / 2) < on[3] * 0.1:
                    break
                time.sleep(0.5)
            else:
                failures.append(f"following, the focus vessel is not near the view's middle: {followed}")
            driver.execute_script("document.querySelector('#world .world-follow').click()")  # free again
            # Nothing from any other host.
            resources = driver.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
            host = re.match(r"http://([^/]+)/", url).group(1)
            others = [r for r in resources if not (r.startswith(f"http://{host}/") or r.startswith("blob:") or r.startswith("data:"))]
            if others:
                failures.append(f"requests to other hosts: {others[:5]}")
            errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
            if errors:
                failures.append(f"browser console errors: {errors[:3]}")
        finally:
            driver.quit()
            proc.terminate()
            try:
                proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
    failures += replay_failures(args)
    for f in failures:
        print("FAIL:", f)
    print("world view:", "OK" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
