"""The times of a lost camera, with the GenICam backend against Aravis's emulator: a capture
while the camera is away (the first after the emulator is killed, then the next), and the
time from the emulator's return to the first Done, for a capture sent after the return and for
one that waits when it returns. Run on loopback only:

    scripts/loopback-only.sh python3 bench/camera_return.py build/bin/capture-server
"""

import argparse
import tempfile
import threading
import time

from aravis_emulator import genicam_server, port_lock, start_emulator, stop_emulator
from capture_server import CaptureFailed  # found through aravis_emulator's path


def capture(server, slot):
    """Done or Fail, and the seconds the capture took."""
    sent = time.monotonic()
    try:
        server.capture_file(slot)
        answer = "Done"
    except CaptureFailed:
        answer = "Fail"
    return answer, time.monotonic() - sent


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("server", help="the capture-server binary")
    arguments = parser.parse_args()
    with port_lock(), tempfile.TemporaryDirectory() as folder:
        emulator, _ = start_emulator()
        with genicam_server(arguments.server, folder, 60) as server:
            print("healthy: %s in %.2f s" % capture(server, 1))
            stop_emulator(emulator)
            for slot in (2, 1):
                print("while away: %s in %.2f s" % capture(server, slot))
            emulator, back = start_emulator()
            answer, _ = capture(server, 2)
            print("sent after the return: %s %.2f s after it" % (answer, time.monotonic() - back))
            stop_emulator(emulator)
            print("while away again: %s in %.2f s" % capture(server, 1))
            # The emulator comes back a second into the next capture's wait.
            returned = {}

            def come_back():
                returned["emulator"], returned["at"] = start_emulator()

            timer = threading.Timer(1.0, come_back)
            timer.start()
            answer, _ = capture(server, 2)
            timer.join()
            print("waiting at the return: %s %.2f s after it"
                  % (answer, time.monotonic() - returned["at"]))
        print("server status %d" % server.returncode)
        stop_emulator(returned["emulator"])


if __name__ == "__main__":
    main()
