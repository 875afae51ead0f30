"""What the browser tests (and bench/world_view_cost.py) share: the runner serving the live
page on a free port, and headless Chromium with software WebGL to open it."""
import re
import subprocess
import sys

from selenium import webdriver
from selenium.webdriver.chrome.service import Service


def start_server(runner, out, port=0, setup=("--no-session",), scenario="default"):
    proc = subprocess.Popen([runner, scenario, *setup, "--serve", f"127.0.0.1:{port}", "--out", out, "--quiet"],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    line = proc.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:\d+/", line)
    if not match:
        proc.kill()
        sys.exit(f"the server did not say where it serves: {line!r}")
    return proc, match.group(0)


def browser(profile):
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update", "--disable-sync",
                 "--window-size=1500,950", "--enable-unsafe-swiftshader", f"--user-data-dir={profile}"):
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
