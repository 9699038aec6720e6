"""Triggered captures (CAMERA_SDK_TRIGGER) on the simulated camera: the camera kept acquiring
between captures, each capture's frame one of its own trigger, and each frame's time in UTC
within its stated error.
"""

import datetime
import re
import time
import unittest

from harness import (DONE, FAIL, SMALL, TERMINATED, ServerTestCase, runs_native_binary)

EXPOSURE_US = 1000
SOFTWARE = dict(SMALL, CAMERA_SDK_TRIGGER="software", SIMCAM_FPS="1",
                SIMCAM_EXPOSURE_US=str(EXPOSURE_US))
LINE_PERIOD = 0.05
HARDWARE = dict(SMALL, CAMERA_SDK_TRIGGER="hardware", CAMERA_SDK_FEATURES="TriggerSource=Line0",
                SIMCAM_EXPOSURE_US=str(EXPOSURE_US), SIMCAM_LINE_PERIOD=str(LINE_PERIOD))
ARMED_LINE = ("Jai_Factory: SIMCAM-0: acquisition started, kept running for %s triggers until "
              "the stream closes\n")
UNSAVED_LINE = re.compile(r"Jai_Factory: SIMCAM-0: (\d+) frames were triggered while no capture "
                          r"waited for one \(while the stream was open\) and were not saved; a "
                          r"capture takes only a frame triggered after its request\n")


def utc_seconds(text):
    moment = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ")
    return moment.replace(tzinfo=datetime.timezone.utc).timestamp()


def monotonic_to_utc_offset():
    """UTC less the monotonic clock (which the simulated camera's timestamps count on), read
    in the narrowest of a few windows; returns the offset and its error in seconds.
    """
    best = None
    for _ in range(50):
        before = time.monotonic()
        utc = time.time()
        after = time.monotonic()
        if best is None or after - before < best[1]:
            best = (utc - (before + after) / 2, (after - before) / 2)
    return best


class TriggerTest(ServerTestCase):
    def end(self, server, client):
        client.send(b"End")
        self.assertEqual(client.recv_until_closed(), TERMINATED)
        self.assertEqual(server.wait_exit(), 0)

    def test_software_trigger_takes_each_capture_s_own_frame_and_stamps_it_in_utc(self):
        server, client = self.ready_client(SOFTWARE)
        images = [self.capture(server, client, b"Get%d" % (1 + i % 2), 1 + i % 2).image
                  for i in range(20)]
        offset, offset_error = monotonic_to_utc_offset()
        self.end(server, client)
        # One frame a trigger, none between captures, and the camera started only once.
        ids = [image.frame_id for image in images]
        self.assertEqual(ids, list(range(ids[0], ids[0] + 20)))
        self.assertEqual(server.stderr, ARMED_LINE % "software")
        for image in images:
            utc = utc_seconds(image.fields["timestamp_utc"])
            error = int(image.fields["timestamp_utc_error_us"]) / 1e6
            self.assertLess(error, 0.01)
            # The exposure began at least one exposure before the frame arrived.
            self.assertGreaterEqual(utc_seconds(image.fields["host_time"]) - utc,
                                    EXPOSURE_US / 1e6 - error - 1e-6)
            if runs_native_binary():
                # Its timestamp counts on the host's monotonic clock: the truth is known.
                truth = image.timestamp_us / 1e6 + offset
                self.assertLessEqual(abs(utc - truth), error + offset_error + 2e-6)

    def test_hardware_trigger_saves_only_frames_triggered_after_the_request(self):
        server, client = self.ready_client(HARDWARE)
        for i in range(8):
            # Requests land anywhere between the line's pulses, and pulses pass unsaved.
            time.sleep(LINE_PERIOD * (0.3 + 0.45 * i))
            capture = self.capture(server, client, b"Get1", 1)
            if runs_native_binary():
                self.assertGreaterEqual(capture.image.timestamp_us / 1e6,
                                        capture.requested_clock)
                self.assertLess(capture.image.timestamp_us / 1e6,
                                capture.requested_clock + 3 * LINE_PERIOD)
        self.end(server, client)
        # Started once; the pulses between captures counted, not saved.
        lines = server.stderr.splitlines(keepends=True)
        self.assertEqual(len(lines), 2, server.stderr)
        self.assertEqual(lines[0], ARMED_LINE % "hardware")
        self.assertGreater(int(UNSAVED_LINE.fullmatch(lines[1]).group(1)), 0)

    def test_a_line_that_never_fires_fails_at_the_bound_and_the_server_serves_on(self):
        env = dict(HARDWARE, CAMERA_SDK_FRAME_TIMEOUT="0.5")
        del env["SIMCAM_LINE_PERIOD"]
        server, client = self.ready_client(env)
        capture = self.capture(server, client, b"Get1", 1, reply=FAIL)
        self.assertGreaterEqual(capture.replied_clock - capture.requested_clock, 0.5)
        self.end(server, client)

    def test_a_camera_lost_and_back_is_armed_again(self):
        env = dict(SOFTWARE, SIMCAM_LOST_AFTER="2", SIMCAM_LOST_FOR="1",
                   CAMERA_SDK_FRAME_TIMEOUT="2")
        server, client = self.ready_client(env)
        for _ in range(2):
            self.capture(server, client, b"Get1", 1)
        # Lost after its second frame: the next capture finds it back and triggers it.
        self.capture(server, client, b"Get1", 1)
        self.end(server, client)
        self.assertEqual(server.stderr.count(ARMED_LINE % "software"), 2, server.stderr)


if __name__ == "__main__":
    unittest.main()
