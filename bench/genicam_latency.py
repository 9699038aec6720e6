"""GenICam capture latency against the emulators: the server (command sent to reply received)
beside a Python peer on Aravis through PyGObject that does the same capture (start, first
whole frame after the start, stop, the pixels written to a file), then the server kept armed
for software triggers (CAMERA_SDK_TRIGGER=software) beside its floor. With --usb3-emulator,
the same over USB3 Vision against the device emulator of tests/usb3-emulator, whose camera is
the same fake camera. The camera's exposure is 1 ms throughout. Prints the median, p95 and
slowest of each, in ms, and how often the server's camera started acquiring. Run on loopback
only, with Debian's python3-gi and gir1.2-aravis-0.8 for the peer:

    scripts/loopback-only.sh /usr/bin/python3 bench/genicam_latency.py build/bin/capture-server \
        --usb3-emulator build/bin/usb3-emulator

The floor of a triggered capture: the peer's time from executing TriggerSoftware to the
frame's buffer in hand (the command's round trip, the exposure and the frame's transfer), then
the longer of the server's 10 ms pause and 1.25 times a plain write and rename of the saved
file, as capture_latency's goals' floor; each measured in the same run. Over USB3 Vision only:
Aravis's GigE Vision emulator answers a trigger on its 25 Hz frame grid.
"""

import argparse
import json
import logging
import os
import statistics
import subprocess
import sys
import tempfile
import time

from aravis_emulator import genicam_server, port_lock, start_emulator, stop_emulator

WARM_UP = 2
EXPOSURE = "ExposureTimeAbs=1000"
PAUSE_MS = 10.0
PLAIN_WRITE_ALLOWANCE = 1.25
ARMED = ": acquisition started, kept running for"


def percentiles(times):
    times = sorted(times)
    return statistics.median(times), times[int(0.95 * len(times))], times[-1]


def summary(name, times):
    return "%s, %d captures: median %.2f ms, p95 %.2f ms, slowest %.2f ms" % (
        (name, len(times)) + percentiles(times))


class _Lines(logging.Handler):
    """Counts the server's console lines that say its camera started acquiring."""

    def __init__(self):
        super().__init__()
        self.armed = 0

    def emit(self, record):
        self.armed += ARMED in record.getMessage()


def server_times(binary, captures, folder, trigger, **env):
    """Reply times, and how often the camera started acquiring (every start command does
    without a trigger)."""
    lines = _Lines()
    logging.getLogger("capture_server").addHandler(lines)
    times = []
    try:
        with genicam_server(binary, folder, 30, CAMERA_SDK_TRIGGER=trigger,
                            CAMERA_SDK_FEATURES=EXPOSURE, **env) as server:
            for index in range(captures + WARM_UP):
                sent = time.perf_counter()
                server.capture_file(1 + index % 2)
                if index >= WARM_UP:
                    times.append((time.perf_counter() - sent) * 1000)
    finally:
        logging.getLogger("capture_server").removeHandler(lines)
    return times, lines.armed if trigger != "off" else captures + WARM_UP


def peer_camera():
    import gi
    gi.require_version("Aravis", "0.8")
    from gi.repository import Aravis
    Aravis.update_device_list()
    camera = Aravis.Camera.new(Aravis.get_device_id(0))
    stream = camera.create_stream(None, None)
    for _ in range(4):
        stream.push_buffer(Aravis.Buffer.new_allocate(camera.get_payload()))
    device = camera.get_device()
    device.set_float_feature_value("ExposureTimeAbs", 1000.0)
    return Aravis, stream, device


def pop_frame(Aravis, stream, since_ns):
    """The data of the first whole frame whose first packet came after since_ns."""
    while True:
        buffer = stream.timeout_pop_buffer(10_000_000)
        if buffer is None:
            raise SystemExit("the peer had no frame within 10 s")
        whole = (buffer.get_status() == Aravis.BufferStatus.SUCCESS
                 and buffer.get_system_timestamp() >= since_ns)
        data = buffer.get_data() if whole else None
        stream.push_buffer(buffer)
        if data is not None:
            return data


def peer_times(captures, folder):
    """The peer's own captures: start, first whole frame, stop, the pixels to a file."""
    Aravis, stream, device = peer_camera()
    times = []
    for index in range(captures + WARM_UP):
        sent = time.perf_counter()
        started_ns = time.time_ns()
        device.execute_command("AcquisitionStart")
        data = pop_frame(Aravis, stream, started_ns)
        device.execute_command("AcquisitionStop")
        with open(os.path.join(folder, "%04d.raw" % (1 + index % 2)), "wb") as out:
            out.write(data)
        if index >= WARM_UP:
            times.append((time.perf_counter() - sent) * 1000)
    return times


def trigger_round_trips(captures):
    """The peer's time from TriggerSoftware to the frame in hand, the camera kept acquiring."""
    Aravis, stream, device = peer_camera()
    device.set_string_feature_value("TriggerSelector", "FrameStart")
    device.set_string_feature_value("TriggerMode", "On")
    device.set_string_feature_value("TriggerSource", "Software")
    device.execute_command("AcquisitionStart")
    times = []
    for index in range(captures + WARM_UP):
        sent = time.perf_counter()
        since_ns = time.time_ns()
        device.execute_command("TriggerSoftware")
        pop_frame(Aravis, stream, since_ns)
        if index >= WARM_UP:
            times.append((time.perf_counter() - sent) * 1000)
    device.execute_command("AcquisitionStop")
    device.set_string_feature_value("TriggerMode", "Off")  # as the server's off runs need it
    return times


def trigger_round_trips_in_process(captures, **env):
    """trigger_round_trips in a process of its own, for a libusb that must load first."""
    output = subprocess.run(
        [sys.executable, os.path.abspath(__file__), "--peer-triggers", str(captures)],
        env=dict(os.environ, **env), check=True, capture_output=True, text=True).stdout
    return json.loads(output)


def plain_write_ms(folder, captures):
    """The plain writes' median and p95: the saved file's bytes written and renamed over."""
    with open(os.path.join(folder, "0001.tiff"), "rb") as saved:
        data = saved.read()
    times = []
    for _ in range(captures):
        began = time.perf_counter()
        temporary = os.path.join(folder, ".plain.tmp")
        with open(temporary, "wb") as out:
            out.write(data)
        os.replace(temporary, os.path.join(folder, "plain.tiff"))
        times.append((time.perf_counter() - began) * 1000)
    median, p95, _ = percentiles(times)
    return median, p95


def compare(name, binary, captures, folder, round_trips=None, **env):
    """The server without and with software triggers, the latter beside its floor where the
    peer's round trips are given: Aravis's GigE Vision emulator answers a trigger only on its
    25 Hz grid, which the pause would not add to."""
    for trigger in ("off", "software"):
        times, starts = server_times(binary, captures, folder, trigger, **env)
        print("%s; acquisition started %d times" % (
            summary("%s, trigger %s" % (name, trigger), times), starts))
    if round_trips is None:
        return
    plain_median, plain_p95 = plain_write_ms(folder, captures)
    trip_median, trip_p95, _ = percentiles(round_trips)
    floor_median = trip_median + max(PAUSE_MS, PLAIN_WRITE_ALLOWANCE * plain_median)
    floor_p95 = trip_p95 + max(PAUSE_MS, PLAIN_WRITE_ALLOWANCE * plain_p95)
    median, p95, _ = percentiles(times)
    print("  floor: trigger to frame in hand (peer) median %.2f, p95 %.2f; plain write median "
          "%.2f, p95 %.2f; floor median %.2f, p95 %.2f; over it median %+.2f, p95 %+.2f" % (
              trip_median, trip_p95, plain_median, plain_p95, floor_median, floor_p95,
              median - floor_median, p95 - floor_p95))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("server", nargs="?", help="the capture-server binary")
    parser.add_argument("--captures", type=int, default=200)
    parser.add_argument("--usb3-emulator", metavar="FOLDER",
                        help="the USB3 Vision device emulator's folder (<build>/bin/usb3-emulator)")
    parser.add_argument("--peer-triggers", type=int, help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.peer_triggers:
        print(json.dumps(trigger_round_trips(arguments.peer_triggers)))
        return
    with port_lock(), tempfile.TemporaryDirectory() as folder:
        emulator, _ = start_emulator()
        try:
            print(summary("python peer, GigE Vision", peer_times(arguments.captures, folder)))
            print(summary("python peer, GigE Vision, TriggerSoftware to frame",
                          trigger_round_trips(arguments.captures)))
            compare("server over GigE Vision", arguments.server, arguments.captures, folder)
        finally:
            stop_emulator(emulator)
        if arguments.usb3_emulator:
            usb3 = {"LD_LIBRARY_PATH": os.path.abspath(arguments.usb3_emulator)}
            compare("server over USB3 Vision", arguments.server, arguments.captures, folder,
                    trigger_round_trips_in_process(arguments.captures, **usb3), **usb3)


if __name__ == "__main__":
    main()
