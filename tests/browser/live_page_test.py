#!/usr/bin/python3
"""The live page in headless Chromium, as a user drives it.

Starts `orvenet-sim --serve` on a free port with the bare default scenario (no session),
opens the page, opens "Orvenet" from the custom commands, clicks Generate Network, Enable
Track and MAP on the dialog's picture at those buttons' places, sets 100x, and expects
within seconds a serving station or relay with its strength in the telemetry, marks on
the map window, points in the charts and nothing in the browser's console at error
level. Then Ctrl-C ends the run: it exits 0 with its outputs written and no contract
violation. Saves a screenshot of the page.

    live_page_test.py --runner PATH/orvenet-sim --out FOLDER
"""
import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_setup import browser, start_server  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


def window_info(driver, caption):
    return driver.execute_script(
        "const w = [...orvenet.state.windows.values()].find((w) => w.info.caption === arguments[0]);"
        "return w && w.version !== null ? w.info : null;", caption)


def click_control(driver, caption, text):
    """Clicks the middle of a control on the window's picture, as a user would."""
    info = WebDriverWait(driver, 10).until(lambda d: window_info(d, caption))
    control = next(c for c in info["controls"] if c["text"] == text)
    left, top, right, bottom = control["rect"]
    img = driver.find_element(By.CSS_SELECTOR, f'.window[data-caption="{caption}"] img')
    # Offsets from the element's centre (Selenium 4).
    x = (left + right) // 2 - info["width"] // 2
    y = (top + bottom) // 2 - info["height"] // 2
    ActionChains(driver).move_to_element_with_offset(img, x, y).click().perform()


def count_pixels(driver, caption, rgb):
    """Pixels of exactly this colour in the window's picture as the page shows it."""
    return driver.execute_script(
        """const img = document.querySelector(`.window[data-caption="${arguments[0]}"] img`);
        if (!img || !img.complete || !img.naturalWidth) return 0;
        const c = document.createElement('canvas');
        c.width = img.naturalWidth; c.height = img.naturalHeight;
        const g = c.getContext('2d'); g.drawImage(img, 0, 0);
        const d = g.getImageData(0, 0, c.width, c.height).data;
        let n = 0;
        for (let i = 0; i < d.length; i += 4)
          if (d[i] === arguments[1][0] && d[i + 1] === arguments[1][1] && d[i + 2] === arguments[1][2]) n++;
        return n;""", caption, rgb)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--out", required=True)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    run_out = os.path.join(args.out, "run")
    proc, url = start_server(args.runner, run_out)
    profile = tempfile.mkdtemp(prefix="orv-chromium-")
    driver = browser(profile)
    failures = []
    try:
        driver.get(url)
        wait = WebDriverWait(driver, 20, poll_frequency=0.2)
        wait.until(lambda d: d.find_element(By.ID, "connection").text == "live")
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'button[data-command="Orvenet"]'))
        driver.find_element(By.CSS_SELECTOR, 'button[data-command="Orvenet"]').click()
        for button in ("Generate Network", "Enable Track", "MAP"):
            click_control(driver, "Orvenet Controller", button)
            time.sleep(0.3)
        driver.find_element(By.CSS_SELECTOR, 'button[data-warp="100"]').click()

        def serving(d):
            station, relay = d.find_element(By.ID, "t-station").text, d.find_element(By.ID, "t-relay").text
            strength = d.find_element(By.ID, "t-station-strength").text + d.find_element(By.ID, "t-relay-strength").text
            return (station not in ("", "N/A") or relay not in ("", "N/A")) and "%" in strength

        wait.until(serving)
        # The coming passes: the next station with a countdown in simulation time that
        # goes down as the run goes; the timeline goes on past "now" with predicted bars.
        def seconds(text):
            parts = [float(p) for p in text.split(":")]
            return parts[0] * 3600 + parts[1] * 60 + parts[2]

        def passes(d):
            return d.execute_script("return [...document.querySelectorAll('#passes tbody tr:not(.in-pass)')]"
                                    ".map((row) => [...row.cells].map((c) => c.textContent));")

        # A pass more than five minutes ahead (two seconds are 200 s at 100x), and the same
        # pass (station and AOS) again.
        before = wait.until(lambda d: next((p for p in passes(d) if seconds(p[2]) > 300), None))
        time.sleep(2)
        after = next((p for p in passes(driver) if p[:2] == before[:2]), None)
        print("next pass:", before, "then", after)
        if not after or not seconds(after[2]) < seconds(before[2]) - 50:
            failures.append(f"the countdown to the next pass does not go down: {before} then {after}")
        if "Next contact:" not in driver.find_element(By.ID, "next-events").text:
            failures.append(f"no next contact: {driver.find_element(By.ID, 'next-events').text!r}")
        ahead = driver.execute_script(
            """const now = orvenet.state.frame.time, bars = orvenet.charts.shownBars();
               const predicted = bars.filter((b) => b.predicted), past = bars.filter((b) => !b.predicted);
               return {predicted: predicted.length, before_now: predicted.filter((b) => b.from < now - 60).length,
                       past_after_now: past.filter((b) => b.to > now + 60).length,
                       range: orvenet.charts.timeline.scales.x.max - now};""")
        print("timeline ahead:", ahead)
        if ahead["predicted"] < 2 or ahead["before_now"] or ahead["past_after_now"] or ahead["range"] < 600:
            failures.append(f"the timeline has no predicted bars after now, apart from the past: {ahead}")
        wait.until(lambda d: window_info(d, "MAP"))
        wait.until(lambda d: count_pixels(d, "MAP", [0, 0, 255]) > 10)  # the focus vessel's mark
        wait.until(lambda d: d.execute_script("return orvenet.charts.strengthChart.data[0].length") > 3)
        # The link budget beside the strength: margin and rate charts with values, the
        # serving links' budget in the frame, each coming pass's expected volume.
        budget = wait.until(lambda d: d.execute_script(
            """const f = orvenet.state.frame, m = orvenet.charts.marginChart.data, r = orvenet.charts.rateChart.data;
               const any = (a) => a && a.some((v) => v !== null && v !== undefined);
               return f.budget && (any(m[1]) || any(m[2])) && (any(r[1]) || any(r[2]))
                 ? {budget: f.budget, head: [...document.querySelectorAll('#passes th')].map((th) => th.textContent),
                    volumes: [...document.querySelectorAll('#passes tbody tr')].map((tr) => tr.lastChild.textContent)}
                 : null;"""))
        print("budget:", {k: (v["target"], v["state"], round(v["margin_db"], 2), v["rate_bps"]) for k, v in budget["budget"].items()})
        if budget["head"][-1] != "Volume" or not any(v.endswith("bit") for v in budget["volumes"]):
            failures.append(f"the pass list shows no data volumes: {budget['head']} {budget['volumes']}")
        wait.until(lambda d: d.find_elements(By.CSS_SELECTOR, 'button[data-warp="100"].active'))
        time.sleep(1.5)  # a few more frames: the charts and the timeline drawn
        print("telemetry:", driver.find_element(By.ID, "telemetry").text.replace("\n", " | "))
        print("warp:", driver.find_element(By.ID, "warp-achieved").text)
        # A landed vessel's altitude is a hair either side of zero from step to step: what
        # rounds to zero is shown without a sign.
        for metres, shown in ((-0.001, "0.0 km"), (-49.0, "0.0 km"), (-51.0, "-0.1 km"), (420000.0, "420.0 km")):
            got = driver.execute_async_script(
                "const [m, done] = arguments; import('/format.js').then((f) => done(f.formatKilometres(m)));", metres)
            if got != shown:
                failures.append(f"altitude {metres} m shown as {got!r}, not {shown!r}")
        # Simulation time as days and h:mm:ss, never a bare count of seconds.
        for seconds, shown in ((0, "0:00:00"), (221, "0:03:41"), (16325957, "188 d 22:59:17"), (100000.5, "1 d 3:46:40.5")):
            got = driver.execute_async_script(
                "const [s, done] = arguments; import('/format.js').then((f) => done(f.formatSeconds(s)));", seconds)
            if got != shown:
                failures.append(f"simulation time {seconds} s shown as {got!r}, not {shown!r}")
        if "out folder" not in driver.find_element(By.ID, "t-steps").text:
            failures.append("the page does not show the out folder's size")
        if driver.execute_script("return orvenet.state.frame.violations") != 0:
            failures.append("contract violations in the page's state")
        driver.save_screenshot(os.path.join(args.out, "live-page.png"))
        # The timeline's axis of names is as wide as its longest name (a fixed width cut
        # "Honeysuckle Creek" off at the left); a very long name is cut with an ellipsis.
        labels = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               orvenet.charts.showContacts({...orvenet.state.frame, prediction: 0, run: "axis-check", time: 30, contacts_total: 2, contacts: [
                 {vessel: "Honeysuckle Creek", kind: "station", from: 0, to: 10},
                 {vessel: "A station with a name far too long for any axis", kind: "station", from: 12, to: 20}]});
               // uPlot draws in a microtask queued by showContacts: this one runs after it,
               // before the next frame from the server can draw the timeline again.
               queueMicrotask(() => {
                 const axis = orvenet.charts.timeline.axes[1];
                 orvenet.charts.timeline.ctx.font = axis.font[0];
                 const widths = axis._values.map((v) => orvenet.charts.timeline.ctx.measureText(v).width / devicePixelRatio);
                 done({values: axis._values, size: axis._size, widest: Math.max(...widths)});
               });""")
        if labels["size"] < labels["widest"] + 10:
            failures.append(f"timeline names cut: axis {labels['size']} px for a name {labels['widest']:.0f} px wide")
        if "Honeysuckle Creek" not in labels["values"] or not any(v.endswith("\u2026") for v in labels["values"]):
            failures.append(f"timeline names: {labels['values']}")
        # Axis labels: a lag axis with ticks 0.0005 s apart never repeats a label, and the
        # time labels of a long run never run into each other.
        axes = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               const t = [], lag = [];
               for (let i = 0; i <= 200; i++) { t.push(i * 7500); lag.push(0.12201 + 0.00004 * Math.sin(i / 9)); }
               orvenet.charts.lagChart.setData([t, lag, lag]);
               queueMicrotask(() => {
                 const y = orvenet.charts.lagChart.axes[1]._values, x = orvenet.charts.lagChart.axes[0]._values, splits = orvenet.charts.lagChart.axes[0]._splits;
                 orvenet.charts.lagChart.ctx.font = orvenet.charts.lagChart.axes[0].font[0];
                 const boxes = x.map((v, i) => {
                   const w = orvenet.charts.lagChart.ctx.measureText(v).width / devicePixelRatio, c = orvenet.charts.lagChart.valToPos(splits[i], "x");
                   return [c - w / 2, c + w / 2];
                 }).filter((b, i) => x[i] !== null && x[i] !== "");
                 done({y, x, overlap: boxes.some((b, i) => i > 0 && b[0] < boxes[i - 1][1] + 2)});
               });""")
        if len(set(axes["y"])) != len(axes["y"]):
            failures.append(f"lag axis repeats a label: {axes['y']}")
        if axes["overlap"]:
            failures.append(f"time axis labels overlap: {axes['x']}")
        # Two contacts of one vessel with nothing between them are two bars, not one: the
        # row is bare between them (the relay colour is 210, 105, 30).
        bars = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               orvenet.state.zoom = [0, 400];  // the timeline shows the charts' range: this one
               orvenet.charts.showContacts({...orvenet.state.frame, prediction: 0, run: "bars-check", time: 400, contacts_total: 2, contacts: [
                 {vessel: "TDRS-13", kind: "relay", from: 0, to: 100},
                 {vessel: "TDRS-13", kind: "relay", from: 300, to: 400}]});
               queueMicrotask(() => {
                 const colour = (t) => {
                   const x = Math.round(orvenet.charts.timeline.valToPos(t, "x", true)), y = Math.round(orvenet.charts.timeline.valToPos(0, "y", true));
                   return [...orvenet.charts.timeline.ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
                 };
                 done({during: colour(50), between: colour(200), second: colour(350)});
                 orvenet.state.zoom = null;
               });""")
        relay = [210, 105, 30]
        if bars["during"] != relay or bars["second"] != relay or bars["between"] == relay:
            failures.append(f"timeline bars of one vessel joined or missing: {bars}")
        # A contact's stretch without signal (the Moon in the way) is drawn apart, on its
        # own row and on "no station": the station served, but no usable one.
        dead = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               orvenet.state.zoom = [0, 400];
               orvenet.charts.showContacts({...orvenet.state.frame, prediction: 0, run: "dead-check", time: 400, contacts_total: 1, contacts: [
                 {vessel: "DSS-43 Canberra", kind: "station", from: 0, to: 400, dead: [[100, 300]]}]});
               queueMicrotask(() => {
                 const colour = (t, row) => {
                   const x = Math.round(orvenet.charts.timeline.valToPos(t, "x", true)), y = Math.round(orvenet.charts.timeline.valToPos(row, "y", true));
                   return [...orvenet.charts.timeline.ctx.getImageData(x, y, 1, 1).data.slice(0, 3)];
                 };
                 done({live: colour(50, 0), dead: colour(200, 0), none: colour(200, 1), noneLive: colour(50, 1)});
                 orvenet.state.zoom = null;
               });""")
        grey, station = [110, 110, 110], [47, 111, 179]
        if dead["live"] != station or dead["dead"] != grey or dead["none"] != grey or dead["noneLive"] == grey:
            failures.append(f"timeline stretch without signal not drawn apart: {dead}")
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        if errors:
            failures.append(f"browser console errors: {errors}")

        # The bar stays one line at the widths of common screens.
        for width in (1600, 1280):
            driver.set_window_size(width, 900)
            tops = driver.execute_script(
                "return [...document.getElementById('bar').children].filter((e) => e.offsetWidth)"
                ".map((e) => Math.round(e.getBoundingClientRect().top + e.offsetHeight / 2));")
            if max(tops) - min(tops) > 4:
                failures.append(f"the bar wraps at {width} px: item middles at {tops}")
            spill = driver.execute_script("const b = document.getElementById('bar'); return b.scrollWidth - b.clientWidth;")
            if spill > 0:
                failures.append(f"the bar runs {spill} px past the window at {width} px")
            side = driver.execute_script("const s = document.getElementById('side'); return s.scrollWidth - s.clientWidth;")
            if side > 0:
                failures.append(f"the side panel runs {side} px past its width at {width} px (the passes' table)")
            if width == 1280:
                driver.save_screenshot(os.path.join(args.out, "live-page-1280.png"))
        # At 100,000x every pass reaches the charts: the station's strength breaks off between
        # the stretches served by stations as often as contacts.csv says it must (every gap
        # longer than two of the charts' stretches, 3333 s a frame / 16). A zoom holds while
        # the run goes on, and the charts and the timeline show one range.
        driver.find_element(By.CSS_SELECTOR, 'button[data-warp="100000"]').click()
        # (A sanitizer build holds a fraction of 100,000x: up to two minutes for it.)
        WebDriverWait(driver, 120, poll_frequency=0.5).until(lambda d: d.execute_script("return orvenet.state.frame.time") > 200000)
        passes = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               fetch('/download/contacts.csv').then((r) => r.text()).then((text) => {
                 const stations = text.trim().split('\\n').slice(1).map((l) => l.split(','))
                   .filter((f) => f[2] === 'station').map((f) => [Number(f[3]), Number(f[5])]).sort((a, b) => a[0] - b[0]);
                 const until = orvenet.state.series.t[orvenet.state.series.t.length - 1];
                 let gaps = 0;
                 for (let i = 1; i < stations.length; i++)
                   if (stations[i][1] <= until && stations[i][0] - stations[i - 1][1] > 2 * 3334 / 16) gaps++;
                 const ss = orvenet.state.series.ss;
                 let breaks = 0;
                 for (let i = 1; i < ss.length; i++) if ((ss[i] === null) && ss[i - 1] !== null) breaks++;
                 done({gaps, breaks, points: ss.length, contacts: stations.length});
               });""")
        print("passes:", passes)
        if passes["contacts"] < 15 or passes["breaks"] < passes["gaps"]:
            failures.append(f"the charts lose passes at 100,000x: {passes}")
        zoom = driver.execute_async_script(
            """const done = arguments[arguments.length - 1];
               const t = orvenet.state.series.t;
               orvenet.state.zoom = [t[0] + 1000, t[0] + 50000];
               orvenet.charts.applyTimeRange();
               setTimeout(() => {
                 const ranges = [orvenet.charts.strengthChart, orvenet.charts.lagChart, orvenet.charts.timeline].map((u) => [u.scales.x.min, u.scales.x.max]);
                 done({ranges, frame: orvenet.state.frame.time});
               }, 1500);""")
        if any(r != zoom["ranges"][0] for r in zoom["ranges"]) or abs(zoom["ranges"][0][1] - zoom["ranges"][0][0] - 49000) > 1:
            failures.append(f"the zoom did not hold or the charts and the timeline differ: {zoom}")
        driver.execute_script("orvenet.state.zoom = null; orvenet.charts.applyTimeRange();")
        driver.find_element(By.CSS_SELECTOR, 'button[data-warp="100"]').click()
        # At 1280x720 the map opens where it does not cover the controller (it covered
        # the controller's buttons, so a click meant for them landed on the map).
        driver.set_window_size(1280, 720)
        driver.refresh()
        wait.until(lambda d: window_info(d, "MAP") and window_info(d, "Orvenet Controller"))
        rects = driver.execute_script(
            "return [...document.querySelectorAll('.window')].map((e) => e.getBoundingClientRect().toJSON());")
        a, b = rects[0], rects[1]
        if a["left"] < b["right"] and b["left"] < a["right"] and a["top"] < b["bottom"] and b["top"] < a["bottom"]:
            failures.append(f"windows open over each other at 1280x720: {rects}")

        # The server goes away: the page says so plainly and takes no input; a server
        # started again on the same address is a new run, and the page shows it alone.
        port = int(re.search(r":(\d+)/", url).group(1))
        proc.send_signal(signal.SIGINT)
        first_output, _ = proc.communicate(timeout=60)
        wait.until(lambda d: d.execute_script(
            "return document.body.classList.contains('stale') && !document.getElementById('offline').hidden"
            " && document.getElementById('pause').disabled"))
        if proc.returncode != 0 or "contract violations 0" not in first_output:
            failures.append(f"the first server: exit {proc.returncode}, {first_output[-300:]}")
        proc, url = start_server(args.runner, os.path.join(args.out, "run-again"), port)
        wait.until(lambda d: d.find_element(By.ID, "connection").text == "live")
        wait.until(lambda d: d.execute_script("return orvenet.state.frame && orvenet.state.frame.time >= 2"))
        time.sleep(0.6)  # a chart redraw
        again = driver.execute_script(
            """const t = orvenet.charts.strengthChart.data[0];
               return {windows: orvenet.state.windows.size, stale: document.body.classList.contains('stale'),
                       increasing: t.every((x, i) => i === 0 || t[i - 1] <= x), last: t[t.length - 1] ?? null,
                       now: orvenet.state.frame.time, disabled: document.getElementById('pause').disabled};""")
        if again["windows"] != 0 or again["stale"] or again["disabled"]:
            failures.append(f"after the restart the page still shows the old run: {again}")
        if not again["increasing"] or (again["last"] is not None and again["last"] > again["now"]):
            failures.append(f"after the restart the charts mix the runs: {again}")
    finally:
        driver.quit()
        proc.send_signal(signal.SIGINT)
        try:
            output, _ = proc.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            proc.kill()
            output, _ = proc.communicate()
            failures.append("the server did not end on Ctrl-C")
    if proc.returncode != 0:
        failures.append(f"the server exited {proc.returncode}")
    if "contract violations 0" not in output:
        failures.append("the run reported contract violations")
    for name in ("readouts.csv", "contacts.csv", "final.scn", "manifest.txt", "map-final.png", "controller.png"):
        if not os.path.exists(os.path.join(run_out, name)):
            failures.append(f"{name} not written")
    if failures:
        print(output)
        sys.exit("FAILED:\n  " + "\n  ".join(failures))
    print("live page: OK")


if __name__ == "__main__":
    main()
