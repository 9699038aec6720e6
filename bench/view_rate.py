#!/usr/bin/python3
"""capture-view in drive mode against the simulated camera, in headless Chromium: the frames a
second the view captures and the page shows, beside the floor (capture-client's Get1 captures
a second against the same server setting, without the view), and the processor time the view
and the browser take per frame shown.

    /usr/bin/python3 bench/view_rate.py build/bin [--seconds 10] [--setting WxH:FORMAT:FPS]...

Debian's python3, which sees Debian's python3-selenium; chromium and chromium-driver from
Debian (scripts/test.sh installs all three).
"""

import argparse
import os
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
from harness import hold_port_lock  # noqa: E402  the lock of every run on port 55555
from test_viewer import open_browser  # noqa: E402  the tests' headless Chromium

TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pids):
    """User and system time of the processes, in seconds (gone ones count 0)."""
    total = 0
    for pid in pids:
        try:
            with open("/proc/%d/stat" % pid) as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            total += int(fields[11]) + int(fields[12])
        except OSError:
            pass
    return total / TICKS


def browser_pids():
    pids = []
    for name in os.listdir("/proc"):
        if name.isdigit():
            try:
                with open("/proc/%s/comm" % name) as comm:
                    if comm.read().strip() in ("chromium", "chrome"):
                        pids.append(int(name))
            except OSError:
                pass
    return pids


def start_server(binary, folder, width, height, pixel_format, fps):
    env = dict(os.environ, SIMCAM_WIDTH=width, SIMCAM_HEIGHT=height,
               SIMCAM_PIXEL_FORMAT=pixel_format, SIMCAM_FPS=fps)
    server = subprocess.Popen([binary], cwd=folder, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    for line in server.stdout:
        if b"Server is ready" in line:
            # Its console lines drained, so that a full pipe never holds a capture up.
            threading.Thread(target=server.stdout.read, daemon=True).start()
            return server
    raise SystemExit("the server did not start")


def floor_rate(bin_dir, folder, setting, seconds):
    """Get1 captures a second by capture-client alone: what camera, server and disk allow."""
    server = start_server(os.path.join(bin_dir, "capture-server"), folder, *setting)
    count = max(20, int(seconds * 20))
    started = time.monotonic()
    subprocess.run([os.path.join(bin_dir, "capture-client"), "--repeat", str(count), "Get1",
                    "End"], check=True, stdout=subprocess.DEVNULL)
    elapsed = time.monotonic() - started
    server.wait(30)
    return count / elapsed


def view_rate(bin_dir, folder, setting, seconds, browser):
    server = start_server(os.path.join(bin_dir, "capture-server"), folder, *setting)
    viewer = subprocess.Popen([os.path.join(bin_dir, "capture-view"), "--port", "0"], cwd=folder,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    address = viewer.stdout.readline().decode().strip()
    threading.Thread(target=viewer.stdout.read, daemon=True).start()
    browser.get(address)
    state = "return [window.view.shownCount, window.view.info && window.view.info.sequence]"
    time.sleep(2.0)  # warm up: the first frames, the page's first layout
    shown0, stored0 = browser.execute_script(state)
    view0, browser0 = cpu_seconds([viewer.pid]), cpu_seconds(browser_pids())
    started = time.monotonic()
    time.sleep(seconds)
    shown1, stored1 = browser.execute_script(state)
    view1, browser1 = cpu_seconds([viewer.pid]), cpu_seconds(browser_pids())
    elapsed = time.monotonic() - started
    browser.find_element("id", "end").click()
    viewer.wait(30)
    server.wait(30)
    shown = shown1 - shown0
    return {"captured": (stored1 - stored0) / elapsed, "shown": shown / elapsed,
            "view_ms": 1000 * (view1 - view0) / max(1, stored1 - stored0),
            "browser_ms": 1000 * (browser1 - browser0) / max(1, shown)}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("bin_dir")
    parser.add_argument("--seconds", type=float, default=10.0)
    parser.add_argument("--setting", action="append",
                        help="WIDTHxHEIGHT:FORMAT:FPS (default 640x480:Mono8:200 and "
                             "2448x2048:BayerRG8:30)")
    arguments = parser.parse_args()
    arguments.bin_dir = os.path.abspath(arguments.bin_dir)
    settings = arguments.setting or ["640x480:Mono8:200", "2448x2048:BayerRG8:30"]
    with hold_port_lock():
        browser = open_browser()
        try:
            print("| setting | floor: Get1 a second without the view | captured by the view, "
                  "a second | shown, a second | view's processor time per capture | "
                  "browser's per frame shown |")
            print("|---|---|---|---|---|---|")
            for setting in settings:
                size, pixel_format, fps = setting.split(":")
                width, height = size.split("x")
                parts = (width, height, pixel_format, fps)
                with tempfile.TemporaryDirectory() as folder:
                    floor = floor_rate(arguments.bin_dir, folder, parts, arguments.seconds)
                    rates = view_rate(arguments.bin_dir, folder, parts, arguments.seconds, browser)
                print("| %s | %.1f | %.1f | %.1f | %.2f ms | %.2f ms |" % (
                    setting, floor, rates["captured"], rates["shown"], rates["view_ms"],
                    rates["browser_ms"]))
        finally:
            browser.quit()


if __name__ == "__main__":
    main()
