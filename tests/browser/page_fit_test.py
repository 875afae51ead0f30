#!/usr/bin/python3
"""The live page right at every warp, in headless Chromium, over three scenarios.

lunar (its set-up: network generated, tracking on, the map open):
  - the coming events foretell the controller's own loss of signal (the Moon before
    Earth), and the readouts then drop to 0.00 % and come back exactly at the steps
    foretold; the timeline draws the loss ahead;
  - every chart's value axis is as wide as its longest label (the lag reads 1.342, not .342);
  - the world view opens with the Earth-Moon preset there.
probe: the pass list holds the deep-space stations alone, as the band allows.
default (its set-up):
  - a ground station in focus is never predicted to serve itself;
  - the pass list scrolls past eight rows and puts the passes of a later day under its date;
  - the Scenario list shows the running scenario;
  - "Both" keeps the host's windows within its pane; the world view's first view frames
    Earth, the geostationary ring and the focus vessel; labels never overlap; the hover tip
    shows the focus vessel at its mark and keeps its numbers current; the 2D map shows
    the whole world; the timeline spans the kept contacts and the predicted orbit;
  - a loaded scenario's windows open at the top left.

    page_fit_test.py --runner PATH/orvenet-sim --out FOLDER
"""
import argparse
import math
import os
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_setup import browser, start_server  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def js(driver, script, *args):
    return driver.execute_script(script, *args)


def wait(driver, script, timeout=60, *args):
    WebDriverWait(driver, timeout).until(lambda d: d.execute_script(script, *args))


def open_page(driver, url):
    driver.get(url)
    wait(driver, "return !!(window.orvenet && orvenet.state.frame)")


def warp(driver, factor):
    js(driver, "orvenet.send({action: 'warp', factor: arguments[0]})", factor)


def current_prediction(driver):
    wait(driver, "const p = orvenet.state.prediction, f = orvenet.state.frame;"
                 "return p && f.prediction !== 0 && f.prediction === p.number;", 120)
    return js(driver, "return orvenet.state.prediction")


def utc_second(frame, t):
    """HH:MM:SS UTC of simulation time t, rounded to the second as the page shows it."""
    mjd = frame["mjd"] + (round(t) - frame["time"]) / 86400
    seconds = round((mjd - math.floor(mjd)) * 86400) % 86400
    return f"{seconds // 3600:02d}:{seconds // 60 % 60:02d}:{seconds % 60:02d}"


def axes_fit(driver):
    """Each value axis' labels against its width: the widest label, ticks and gap within it."""
    return js(driver, """
        const out = [];
        for (const name of ['strengthChart', 'lagChart', 'marginChart', 'rateChart']) {
          const u = orvenet.charts[name];
          const a = u.axes[1];
          u.ctx.font = a.font[0];
          const labels = (a._values ?? []).filter((v) => v !== null && v !== '');
          const widest = Math.max(0, ...labels.map((v) => u.ctx.measureText(v).width / devicePixelRatio));
          out.push({name, labels, fits: widest + a.ticks.size + a.gap <= a._size, size: a._size, widest});
        }
        return out;""")


def open_world(driver, view="world"):
    driver.find_element(By.CSS_SELECTOR, f'#views button[data-view="{view}"]').click()
    wait(driver, "return import('/world.js').then((m) => m.isOpen())", 120)
    wait(driver, "return import('/world.js').then((m) => { const d = m.drawn(); return d && d.focus && d.focusOnScreen; })", 60)
    time.sleep(1)


def world(driver, expression):
    return driver.execute_async_script(
        "const done = arguments[arguments.length - 1];"
        f"import('/world.js').then((m) => done({expression})).catch((e) => done({{error: String(e)}}));")


def lunar(args, tmp):
    proc, url = start_server(args.runner, os.path.join(args.out, "lunar"), setup=(), scenario="lunar")
    driver = browser(os.path.join(tmp, "lunar"))
    driver.set_window_size(1600, 900)
    try:
        open_page(driver, url)
        p = current_prediction(driver)
        lost = p.get("signal_lost", [])
        check(len(lost) >= 1, f"lunar: the prediction foretells the controller's loss of signal: {lost}")
        if not lost:
            return
        first, back = lost[0]
        frame = js(driver, "return orvenet.state.frame")
        wait(driver, "return [...document.querySelectorAll('#next-events li')].some((l) => l.textContent.startsWith('Signal lost'))", 30)
        line = js(driver, "return [...document.querySelectorAll('#next-events li')].map((l) => l.textContent).find((t) => t.startsWith('Signal lost'))")
        check(f"Earth) at {utc_second(frame, first)} UTC" in line and f"back at {utc_second(frame, back)} UTC" in line,
              f"lunar: the next events say when the signal goes and comes back: {line!r}")
        bars = js(driver, "return orvenet.charts.shownBars().filter((b) => b.predicted && b.colour === '#6e6e6e')")
        check(any(abs(b["from"] - first) < 1e-6 for b in bars), f"lunar: the timeline draws the loss ahead from {first} s")

        # Past the return: the readouts showed 0.00 % exactly over the steps foretold.
        warp(driver, 10000)
        wait(driver, "return orvenet.state.frame.time > arguments[0]", 60, back + 30)
        warp(driver, 1)
        dead = js(driver, "return orvenet.state.frame.contacts.flatMap((c) => c.dead ?? [])")
        check([first, back] in dead, f"lunar: the readouts' 0.00 % stretch is the one foretold, [{first}, {back}]: {dead}")

        wait(driver, "return orvenet.charts.lagChart.axes[1]._values && orvenet.charts.lagChart.axes[1]._values.length > 1", 30)
        time.sleep(1)
        for a in axes_fit(driver):
            check(a["fits"], f"lunar: the {a['name']} axis holds its labels {a['labels']} "
                             f"(widest {a['widest']:.1f} px in {a['size']} px)")
        # Where the lag changes in its fourth decimal (a relay's hand-over, zoomed): labels
        # such as 1.3415 that a fixed width cut to .3415. Paused, so no new point redraws it.
        js(driver, "orvenet.send({action: 'pause', paused: true})")
        wait(driver, "return orvenet.state.frame.paused", 10)
        time.sleep(0.5)
        js(driver, "orvenet.charts.lagChart.setScale('y', {min: 1.3412, max: 1.3418})")
        time.sleep(0.3)
        lag = [a for a in axes_fit(driver) if a["name"] == "lagChart"][0]
        check(lag["fits"] and lag["labels"] == ["1.34125", "1.34150", "1.34175"],
              f"lunar: zoomed, the lag axis holds its long labels {lag['labels']} (widest {lag['widest']:.1f} px in {lag['size']} px)")

        js(driver, "orvenet.send({action: 'pause', paused: false})")
        open_world(driver)
        shown = world(driver, "!document.querySelector('.world-views button[data-preset=\"moon\"]').hidden")
        check(shown is True, "lunar: the world view offers the Earth-Moon preset")
        on_screen = world(driver, "m.drawn().focusOnScreen")
        x, y, w, h = on_screen
        check(0 <= x <= w and 0 <= y <= h, f"lunar: the first view shows the focus vessel: {on_screen}")
        driver.save_screenshot(os.path.join(args.out, "page-fit-lunar.png"))
    finally:
        driver.quit()
        proc.terminate()
        proc.wait()


def probe(args, tmp):
    proc, url = start_server(args.runner, os.path.join(args.out, "probe"), setup=(), scenario="probe")
    driver = browser(os.path.join(tmp, "probe"))
    try:
        open_page(driver, url)
        current_prediction(driver)
        wait(driver, "return document.querySelectorAll('#passes tbody tr:not(.day)').length > 0", 30)
        rows = js(driver, "return [...document.querySelectorAll('#passes tbody tr:not(.day)')].map((r) => "
                          "[r.cells[0].textContent, r.cells[0].className])")
        check(all(c == "deep" for _, c in rows), f"probe: the pass list holds deep-space stations alone: {rows}")
    finally:
        driver.quit()
        proc.terminate()
        proc.wait()


def default(args, tmp):
    proc, url = start_server(args.runner, os.path.join(args.out, "default"), setup=())
    driver = browser(os.path.join(tmp, "default"))
    driver.set_window_size(1600, 900)
    try:
        open_page(driver, url)
        check(js(driver, "return document.getElementById('scenario').value") == "default",
              "default: the Scenario list shows the running scenario")
        vessel = js(driver, "return orvenet.state.frame.focus")

        # A ground station in focus.
        js(driver, "orvenet.send({action: 'focus', vessel: 'Kourou'})")
        wait(driver, "const p = orvenet.state.prediction, f = orvenet.state.frame;"
                     "return f.focus === 'Kourou' && p && p.focus === 'Kourou' && f.prediction === p.number", 60)
        p = js(driver, "return orvenet.state.prediction")
        time.sleep(0.5)
        texts = js(driver, "return [...document.querySelectorAll('#passes tbody tr, #next-events li')].map((e) => e.textContent)")
        check(not any(v == "Kourou" for v, *_ in p["serving"]) and not any("Kourou" in t for t in texts),
              f"default: Kourou in focus is never predicted to serve itself: {p['serving'][:4]} {texts[:4]}")
        js(driver, "orvenet.send({action: 'focus', vessel: arguments[0]})", vessel)
        wait(driver, "const p = orvenet.state.prediction, f = orvenet.state.frame;"
                     "return f.focus === arguments[0] && p && p.focus === arguments[0] && f.prediction === p.number", 60, vessel)

        # Later in the day: the coming day's passes under their date.
        warp(driver, 10000)
        wait(driver, "return orvenet.state.frame.time > 70000", 60)
        warp(driver, 100)
        wait(driver, "const p = orvenet.state.prediction, f = orvenet.state.frame;"
                     "return p && f.prediction === p.number && p.from >= 43200 && p.until > 86400", 60)
        time.sleep(1)
        rows = js(driver, "return [...document.querySelectorAll('#passes tbody tr')].map((r) => [r.className, r.textContent])")
        scroll = js(driver, "const s = document.getElementById('passes-scroll'); return [s.scrollHeight, s.clientHeight]")
        passes = [r for r in rows if r[0] != "day"]
        check(len(passes) > 8 and scroll[0] > scroll[1], f"default: the pass list scrolls past eight rows: {len(passes)} rows, {scroll}")
        frame = js(driver, "return orvenet.state.frame")
        days = [text for cls, text in rows if cls == "day"]
        check(len(days) >= 1 and days[0] > frame["utc"][:10], f"default: the next day's passes stand under its date: {days}")

        # The timeline: the kept contacts and the predicted orbit.
        span = js(driver, "const b = orvenet.charts.shownBars(); return [Math.min(...b.map((x) => x.from)), "
                          "orvenet.state.predictedEnd, orvenet.state.frame.time]")
        shown = js(driver, "return [orvenet.charts.timeline.scales.x.min, orvenet.charts.timeline.scales.x.max]")
        check(abs(shown[0] - span[0]) < 1 and abs(shown[1] - max(span[1] or 0, span[2])) < 60,
              f"default: the timeline spans the kept contacts and the predicted orbit: {shown} for {span}")

        # Both: the windows within their pane, the world view's first view.
        open_world(driver, "both")
        time.sleep(1)
        wins = js(driver, "const d = document.getElementById('desktop');"
                          "return [d.clientWidth, [...document.querySelectorAll('.window')].map((w) => [w.offsetLeft, w.offsetTop, w.offsetWidth, w.offsetHeight])]")
        width, boxes = wins
        inside = all(left >= 0 and (left + w <= width or left <= 16) for left, _, w, _ in boxes)
        apart = all(not (a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and a[1] < b[1] + b[3] and b[1] < a[1] + a[3])
                    for i, a in enumerate(boxes) for b in boxes[i + 1:])
        check(inside and apart, f"default: Both keeps the windows within the {width} px pane, apart: {boxes}")
        view = world(driver, "m.drawn()")
        x, y, w, h = view["focusOnScreen"]
        check(0 <= x <= w and 0 <= y <= h, f"default: the first view shows the focus vessel: {view['focusOnScreen']}")
        ring = world(driver, "m.ringOnScreen()")
        check(ring and all(ring), f"default: the first view holds the geostationary ring: {ring}")
        labels = world(driver, "m.labelsShown()")
        boxes = labels["boxes"]
        overlap = [(a, b) for i, a in enumerate(boxes) for b in boxes[i + 1:]
                   if a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]]
        check(not overlap and len(labels["names"]) >= 3, f"default: no two labels overlap ({len(labels['names'])} shown)")

        # The hover tip: at the focus vessel's mark (where its links start) the vessel; at
        # a relay's mark, its range kept current while the pointer rests.
        warp(driver, 1)
        canvas = driver.find_element(By.CSS_SELECTOR, "#world canvas")
        size = js(driver, "const r = arguments[0].getBoundingClientRect(); return [r.width, r.height]", canvas)

        def point_at(x, y):
            ActionChains(driver).move_to_element_with_offset(canvas, int(x - size[0] / 2), int(y - size[1] / 2)).perform()
            time.sleep(0.8)

        def tip():
            return js(driver, "const t = document.querySelector('#world .world-tip'); return t && !t.hidden ? t.textContent : ''")

        x, y, _, _ = world(driver, "m.drawn().focusOnScreen")
        point_at(x, y)
        check(tip().startswith(vessel + " (focus)"), f"default: the tip at the focus vessel's mark shows the vessel: {tip()!r}")
        relay = js(driver, "return orvenet.state.frame.readouts.relay")
        at = world(driver, f"m.screenOf({relay!r})")
        warp(driver, 100)
        point_at(*at)
        first = tip()
        time.sleep(1.5)
        then = tip()
        # (Another relay's mark may lie within the pointer's reach: the one under it.)
        same = first.split(" (")[0] == then.split(" (")[0]
        check("(relay)" in first and same and first != then,
              f"default: the tip at {relay}'s mark keeps its range current: {first!r} then {then!r}")
        driver.save_screenshot(os.path.join(args.out, "page-fit-default.png"))

        # The 2D map: the whole world.
        world(driver, "m.morphTo2D()")
        wait(driver, "return import('/world.js').then((m) => m.viewRectangle())", 30)
        time.sleep(1)
        rect = world(driver, "m.viewRectangle()")
        check(rect and rect[0] <= -179.5 and rect[2] >= 179.5, f"default: the 2D map shows -180 to 180: {rect}")

        # A loaded scenario's windows open at the top left, as on a fresh page.
        js(driver, "document.querySelector('#views button[data-view=\"windows\"]').click()")
        js(driver, "document.getElementById('scenario').value = 'gto'; document.getElementById('load').click()")
        wait(driver, "return orvenet.state.frame.scenario === 'gto.scn' && document.querySelectorAll('.window').length >= 1", 60)
        time.sleep(1)
        first = js(driver, "const w = [...document.querySelectorAll('.window')].sort((a, b) => a.offsetTop - b.offsetTop || a.offsetLeft - b.offsetLeft)[0];"
                           "return [w.offsetLeft, w.offsetTop]")
        check(first == [16, 16], f"default: the loaded run's first window opens at the top left: {first}")
        check(js(driver, "return document.getElementById('scenario').value") == "gto", "default: the Scenario list follows the load")
    finally:
        driver.quit()
        proc.terminate()
        proc.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runner", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--only", default="lunar,probe,default")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        for name in args.only.split(","):
            {"lunar": lunar, "probe": probe, "default": default}[name](args, tmp)
    if failures:
        print(f"{len(failures)} failed")
        sys.exit(1)
    print("all passed")


if __name__ == "__main__":
    main()
