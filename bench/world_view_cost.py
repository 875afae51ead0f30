#!/usr/bin/env python3
"""What the live page's world view costs: the default scenario live at 100,000x (or --warp; its
session: network generated, tracking on, the map open) with

  - no page connected,
  - a page showing the host's windows (it reads every state and fetches the pictures),
  - a page showing the world view (the globe in headless Chromium, software WebGL),

each for --seconds of wall time. Prints the steps a wall second the host achieved in each,
the bytes a second the page's WebSocket carried, and the frames a second the page drew
(requestAnimationFrame callbacks, which the globe library renders in) at the window size
given, and the pictures a second the globe drew (its own count, after each picture).

  /usr/bin/python3 bench/world_view_cost.py build/release/apps/orvenet-sim/orvenet-sim
"""
import argparse
import os
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "browser"))
from page_setup import start_server  # noqa: E402

from selenium import webdriver  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402

# Counts what the page's WebSocket receives and the frames the page draws, from before the
# page's own scripts run.
COUNTERS = """
window.__bytes = 0; window.__frames = 0;
const Original = window.WebSocket;
window.WebSocket = class extends Original {
  constructor(...a) {
    super(...a);
    this.addEventListener('message', (e) => { window.__bytes += e.data.length; });
  }
};
const tick = () => { window.__frames++; requestAnimationFrame(tick); };
requestAnimationFrame(tick);
"""


def browser(profile, width, height):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 f"--window-size={width},{height}", "--enable-unsafe-swiftshader", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
    driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": COUNTERS})
    return driver


def reading(driver):
    return driver.execute_script(
        "const f = orvenet.state.frame;"
        "return f && {steps: f.steps, wall: performance.now() / 1000, bytes: window.__bytes, frames: window.__frames,"
        " pictures: window.__pictures ?? 0};")


def open_page(driver, url):
    driver.get(url)
    WebDriverWait(driver, 60).until(lambda d: d.execute_script("return !!(window.orvenet && orvenet.state.frame)"))


def measure(driver, seconds):
    """Steps, bytes and frames a second over `seconds`, read every half second; medians of
    the half-second rates beside the whole stretch's."""
    first = last = reading(driver)
    rates = []
    end = time.time() + seconds
    while time.time() < end:
        time.sleep(0.5)
        now = reading(driver)
        rates.append((now["steps"] - last["steps"]) / (now["wall"] - last["wall"]))
        last = now
    wall = last["wall"] - first["wall"]
    return {"steps_per_s": (last["steps"] - first["steps"]) / wall, "median_steps_per_s": statistics.median(rates),
            "bytes_per_s": (last["bytes"] - first["bytes"]) / wall, "frames_per_s": (last["frames"] - first["frames"]) / wall,
            "pictures_per_s": (last["pictures"] - first["pictures"]) / wall}


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("runner")
    parser.add_argument("--seconds", type=float, default=30)
    parser.add_argument("--size", default="1600x900", help="the browser window, WIDTHxHEIGHT")
    parser.add_argument("--warp", type=int, default=100000, help="the time warp the run goes at")
    args = parser.parse_args()
    width, height = (int(v) for v in args.size.split("x"))
    with tempfile.TemporaryDirectory() as tmp:
        proc, url = start_server(args.runner, os.path.join(tmp, "out"), setup=())
        driver = browser(os.path.join(tmp, "profile"), width, height)
        try:
            open_page(driver, url)
            driver.execute_script("orvenet.send({action: 'warp', factor: arguments[0]});", args.warp)
            WebDriverWait(driver, 30).until(lambda d: d.execute_script(
                "return orvenet.state.frame.warp === arguments[0] && orvenet.state.frame.windows.length === 2", args.warp))
            time.sleep(3)  # past the warp's first second

            # No page: the steps between two short visits.
            before = reading(driver)
            driver.get("about:blank")
            time.sleep(args.seconds)
            open_page(driver, url)
            after = reading(driver)
            alone = (after["steps"] - before["steps"]) / args.seconds  # the visit's load time is about 1 %

            windows = measure(driver, args.seconds)
            driver.find_element("css selector", '#views button[data-view="world"]').click()
            WebDriverWait(driver, 120).until(lambda d: d.execute_script(
                "return import('/world.js').then((m) => m.isOpen())"))
            # The globe's own pictures, counted after each one it draws.
            driver.execute_script("import('/world.js').then((m) => { window.__pictures = 0; m.onRender(() => window.__pictures++); })")
            time.sleep(5)  # the imagery loaded
            world = measure(driver, args.seconds)
        finally:
            driver.quit()
            proc.terminate()
            proc.wait()

    print(f"default scenario at {args.warp:,}x, {args.seconds:.0f} s each, browser {width}x{height}")
    print(f"  no page:      {alone:10.0f} steps/s")
    for name, m in (("windows page", windows), ("world view", world)):
        print(f"  {name}: {m['steps_per_s']:10.0f} steps/s (median {m['median_steps_per_s']:.0f}), "
              f"{m['bytes_per_s'] / 1024:6.1f} KiB/s, {m['frames_per_s']:5.1f} page frames/s"
              + (f", {m['pictures_per_s']:5.1f} globe pictures/s" if name == "world view" else ""))
    print(f"  windows page costs {100 * (1 - windows['steps_per_s'] / alone):.1f} % of no page's warp")
    print(f"  world view costs {100 * (1 - world['steps_per_s'] / windows['steps_per_s']):.1f} % of the windows "
          f"page's warp, {100 * (1 - world['steps_per_s'] / alone):.1f} % of no page's")


if __name__ == "__main__":
    main()
