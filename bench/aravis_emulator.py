"""What the GenICam benchmarks share: Aravis's GigE Vision camera emulator on 127.0.0.1, the
port lock that every program holding a server on port 55555 takes, and the Python package
that drives the server (python/capture_server of this checkout)."""

import contextlib
import fcntl
import os
import socket
import subprocess
import sys
import time

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, os.path.join(ROOT, "python"))

from capture_server import CaptureServer  # noqa: E402  (the path above first)

EMULATOR = ["arv-fake-gv-camera-0.8", "-i", "127.0.0.1", "-s", "BENCH1"]


@contextlib.contextmanager
def port_lock():
    with open(os.path.join(ROOT, "scripts", "lib", "port-lock-path")) as path:
        lock_path = path.read().strip()
    with open(lock_path, "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def genicam_server(binary, folder, timeout, **env):
    """The server with the GenICam backend in folder, connected as its client."""
    return CaptureServer(os.path.abspath(binary), folder=folder, timeout=timeout,
                         env=dict(env, CAMERA_SDK_BACKEND="genicam"), start_timeout=30)


def start_emulator():
    """The emulator, and the time its control port opened."""
    emulator = subprocess.Popen(EMULATOR, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            probe.bind(("127.0.0.1", 3956))
        except OSError:
            return emulator, time.monotonic()
        finally:
            probe.close()
        time.sleep(0.01)


def stop_emulator(emulator):
    emulator.kill()
    emulator.wait()
