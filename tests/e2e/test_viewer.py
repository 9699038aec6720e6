"""capture-view's page in headless Chromium: the frames it shows (the canvas's pixels are the
file's, reduced as the view reduces them), the histogram's saturated pixels, End, watching
another client's captures, and the refusals of requests that a web page of another site could
send. Runs the Linux build, or the Windows build under Wine (both programs through Wine).
"""

import http.client
import os
import signal
import subprocess
import threading
import time
import unittest

from harness import (CLOSING_LINES, END_LINE, SMALL, TIMEOUT, UNDER_WINE, ServerTestCase,
                     server_command, windows_program_command)

RAMP_CAMERA = {"SIMCAM_WIDTH": "640", "SIMCAM_HEIGHT": "480", "SIMCAM_FPS": "200",
               "SIMCAM_PIXEL_FORMAT": "Mono8"}
# Small enough that the picture is reduced (the factor is checked to be above 1).
WINDOW = (700, 600)

# The canvas's pixels, with what the page shows of the same frame, read in one turn of the
# page's script so that both belong to one frame.
SHOWN_FRAME = """
const info = window.view.info;
if (!info) return null;
const canvas = document.getElementById("image");
const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
const rgb = [];
for (let index = 0; index < data.length; index += 4) rgb.push(data[index], data[index + 1], data[index + 2]);
return {info: info, rgb: rgb, saturated: document.getElementById("saturated").dataset.count,
        status: document.getElementById("status").textContent};
"""


def frame_id(shown):
    return int(dict(shown["info"]["description"])["frame_id"])


def reduce(width, height, factor, sample):
    """The view's reduction: each display pixel the rounded mean of a factor x factor block,
    cut short at the edges; sample(x, y) gives a pixel's RGB.
    """
    out_width, out_height = -(-width // factor), -(-height // factor)
    rgb = []
    for out_y in range(out_height):
        for out_x in range(out_width):
            sums, counts = [0, 0, 0], [0, 0, 0]
            for y in range(out_y * factor, min(height, (out_y + 1) * factor)):
                for x in range(out_x * factor, min(width, (out_x + 1) * factor)):
                    for channel, value in sample(x, y):
                        sums[channel] += value
                        counts[channel] += 1
            rgb += [(total + count // 2) // count for total, count in zip(sums, counts)]
    return rgb


def open_browser():
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for argument in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     "--window-size=%d,%d" % WINDOW):
        options.add_argument(argument)
    return webdriver.Chrome(options=options, service=Service("/usr/bin/chromedriver"))


def viewer_command(*arguments):
    """capture-view beside the server, run as the server is (through Wine for the Windows
    build)."""
    if os.environ.get("CAPTURE_SERVER_COMMAND"):
        return windows_program_command("capture-view", *arguments)
    return [os.path.join(os.path.dirname(server_command()[-1]), "capture-view")] + list(arguments)


class Viewer:
    """capture-view on a free port, in folder."""

    def __init__(self, folder, *arguments):
        self.process = subprocess.Popen(viewer_command("--port", "0", *arguments), cwd=folder,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.lines = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        address = self.wait_for(lambda line: line.startswith("http://"))
        self.address = address.strip()
        self.port = int(self.address.rstrip("/").rsplit(":", 1)[1])

    def _read(self):
        for line in self.process.stdout:
            self.lines.append(line.decode("utf-8", "replace").replace("\r\n", "\n"))

    def wait_for(self, found, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in list(self.lines):
                if found(line):
                    return line
            time.sleep(0.02)
        raise AssertionError("capture-view did not print the line; it printed %r" % self.lines)

    def request(self, method, path, host=None, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=TIMEOUT)
        headers = {"Host": host or "127.0.0.1:%d" % self.port}
        if body is not None:
            headers["Content-Type"] = "application/x-www-form-urlencoded"
        connection.request(method, path, body=body, headers=headers)
        response = connection.getresponse()
        result = response.status, dict(response.getheaders()), response.read()
        connection.close()
        return result

    def wait_exit(self):
        status = self.process.wait(TIMEOUT)
        self._reader.join(TIMEOUT)
        return status

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait_exit()
        self.process.stdout.close()


class ViewerTest(ServerTestCase):
    def setUp(self):
        super().setUp()
        self.browser = open_browser()
        self.addCleanup(self.browser.quit)

    def start_viewer(self, *arguments):
        viewer = Viewer(self.workdir, *arguments)
        self.addCleanup(viewer.kill)
        return viewer

    def wait_shown(self, ready, timeout=TIMEOUT):
        """The page's frame once ready(shown) holds; fails after timeout."""
        deadline = time.monotonic() + timeout
        shown = None
        while time.monotonic() < deadline:
            shown = self.browser.execute_script(SHOWN_FRAME)
            if shown and ready(shown):
                return shown
            time.sleep(0.02)
        self.fail("the page did not show the frame within %g s; it shows %r, status %r"
                  % (timeout, shown and shown["info"]["description"], shown and shown["status"]))

    def assertReduced(self, shown, expected_rgb):
        display = shown["info"]["display"]
        self.assertGreater(display["factor"], 1, "the window is meant to make the view reduce")
        self.assertEqual(len(shown["rgb"]), display["width"] * display["height"] * 3)
        self.assertTrue(shown["rgb"] == expected_rgb, "the canvas's pixels are not the file's")

    def test_drive_shows_the_frames_and_its_end_button_ends_the_server(self):
        server = self.start_server(RAMP_CAMERA)
        server.wait_ready()
        viewer = self.start_viewer()
        self.browser.get(viewer.address)
        first = self.wait_shown(lambda shown: True)
        shown = self.wait_shown(lambda shown: frame_id(shown) > frame_id(first))

        # The simulated camera's Mono8 frame is the ramp (x + y + frame id) % 256.
        ident, info = frame_id(shown), shown["info"]
        ramp = lambda x, y: (x + y + ident) % 256
        self.assertReduced(shown, reduce(640, 480, info["display"]["factor"],
                                          lambda x, y: [(0, ramp(x, y)), (1, ramp(x, y)),
                                                        (2, ramp(x, y))]))
        saturated = sum(1 for y in range(480) for x in range(640) if ramp(x, y) == 255)
        self.assertGreater(saturated, 0)
        self.assertEqual((info["saturated"], int(shown["saturated"])), (saturated, saturated))

        with self.subTest("requests another site's page could send are refused"):
            for host in ("evil.example:%d" % viewer.port, "127.0.0.1:1", "localhost"):
                status, headers, _ = viewer.request("GET", "/", host=host)
                self.assertEqual(status, 403, host)
            for body in (None, "token=", "token=" + "0" * 32):
                status, headers, _ = viewer.request("POST", "/end", body=body)
                self.assertEqual(status, 403, body)
            self.assertFalse(any(name.lower().startswith("access-control-") for name in headers))
            # Nor can another program take the page's port beside it.
            second = subprocess.run(viewer_command("--port", str(viewer.port), "--watch", "."),
                                    cwd=self.workdir, capture_output=True, timeout=TIMEOUT)
            self.assertEqual(second.returncode, 1, second.stderr)
            latest = frame_id(self.wait_shown(lambda shown: True))
            self.wait_shown(lambda shown: frame_id(shown) > latest)

        self.browser.find_element("id", "end").click()
        self.assertEqual(server.wait_exit(), 0)
        self.assertEqual(server.lines[-3:], [END_LINE] + CLOSING_LINES)
        self.assertEqual(viewer.wait_exit(), 0)
        self.assertIn("End: Terminated\n", viewer.lines)
        self.wait_shown(lambda shown: shown["status"].startswith("Terminated"))

    def test_watch_shows_each_capture_of_another_client_within_a_second(self):
        # A raw mosaic, which the page shows demosaiced: each block's red, green and blue
        # samples averaged apart.
        server, client = self.ready_client(dict(RAMP_CAMERA, SIMCAM_PIXEL_FORMAT="BayerRG8",
                                                CAMERA_SDK_SAVE_AS="raw"))
        viewer = self.start_viewer("--watch", ".")
        self.browser.get(viewer.address)
        colours = {(0, 0): 0, (1, 0): 1, (0, 1): 1, (1, 1): 2}  # RGGB
        for _ in range(2):
            image = self.capture(server, client, b"Get1", 1).image
            shown = self.wait_shown(lambda shown: frame_id(shown) == image.frame_id, timeout=1.0)
            self.assertEqual(image.fields["cfa_pattern"], "RGGB")
            pixels = image.pixels
            self.assertReduced(shown, reduce(
                image.width, image.height, shown["info"]["display"]["factor"],
                lambda x, y: [(colours[(x & 1, y & 1)], pixels[y * image.width + x])]))
        client.send(b"End")
        self.assertEqual(server.wait_exit(), 0)
        if not UNDER_WINE:
            viewer.process.send_signal(signal.SIGINT)
            self.assertEqual(viewer.wait_exit(), 0)


@unittest.skipIf(os.environ.get("CAPTURE_SERVER_COMMAND"), "POSIX signals: the Linux build")
class ViewerInterruptTest(ServerTestCase):
    def test_a_second_ctrl_c_ends_the_view_while_its_capture_waits(self):
        # A trigger line that never fires, under a long bound: the capture waits.
        server = self.start_server(dict(SMALL, CAMERA_SDK_TRIGGER="hardware",
                                        CAMERA_SDK_FEATURES="TriggerSource=Line0",
                                        CAMERA_SDK_FRAME_TIMEOUT="600"))
        server.wait_ready()
        viewer = Viewer(self.workdir)
        self.addCleanup(viewer.kill)
        deadline = time.monotonic() + TIMEOUT
        while "acquisition started" not in server.stderr and time.monotonic() < deadline:
            time.sleep(0.02)
        viewer.process.send_signal(signal.SIGINT)
        time.sleep(0.3)
        self.assertIsNone(viewer.process.poll(), "the first Ctrl-C waits to send End")
        viewer.process.send_signal(signal.SIGINT)
        self.assertEqual(viewer.wait_exit(), -signal.SIGINT)


if __name__ == "__main__":
    unittest.main()
