#!/usr/bin/python3
"""The real program on the tango variant of the demo instrument (demo-variants/tango), against
the simulated TANGO motor server on a loopback port in real time, driven over a private session
bus by the Python client: start-up, moves, park, stop, a server killed in
mid-move (the move fails, the cup is in, one message), a server that comes back, and the next
start without a server. Stored positions are read from POSITION.MDB with sqlite3.

Usage: dbus-run-session -- /usr/bin/python3 tango_program_test.py TAVRIN SOURCE_DIR

Expected positions are the targets sent (the simulated motors arrive exactly) and the demo's
park positions from MOTORS.DAT (X and Y 70000).
"""

import os
import re
import select
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

TAVRIN, SOURCE = sys.argv[1:3]
del sys.argv[1:3]
sys.path.insert(0, os.path.join(SOURCE, "tools"))

from dbus.mainloop.glib import DBusGMainLoop  # noqa: E402
from gi.repository import GLib  # noqa: E402

DBusGMainLoop(set_as_default=True)
import dbus  # noqa: E402
import tango  # noqa: E402
from tavrin_client import Tavrin, TavrinError  # noqa: E402

SIM = os.path.join(SOURCE, "tools", "tango-motor-sim", "tango-motor-sim")
START_SECONDS = 60
MOVE_SECONDS = 60


def pump(seconds, until=lambda: False):
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.pending():
            context.iteration(False)
        if until():
            return True
        time.sleep(0.02)
    return until()


def private_display():
    """An X server of its own, only for the start-up's look for the suite's other programs."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL)
    os.close(write_end)
    data = b""
    end = time.monotonic() + 20
    while not data.endswith(b"\n") and time.monotonic() < end:
        if select.select([read_end], [], [], 0.5)[0]:
            chunk = os.read(read_end, 64)
            if not chunk:
                break
            data += chunk
    os.close(read_end)
    if not data.strip():
        xvfb.kill()
        raise RuntimeError("the private X server did not start")
    return xvfb, ":" + data.decode().strip()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    """The simulated TANGO motor server on the program directory's TANGOSIM.INI."""

    def __init__(self, folder, port):
        self.folder, self.port = folder, port
        self.process = None

    def start(self):
        path = os.path.join(self.folder, "tango-motor-sim.log")
        with open(path, "w") as log:
            self.process = subprocess.Popen(
                [SIM, "--port", str(self.port), "--config",
                 os.path.join(self.folder, "TANGOSIM.INI")],
                stdout=log, stderr=subprocess.STDOUT)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            with open(path) as log:
                if "Ready to accept request" in log.read():
                    return
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError("the simulated TANGO server did not start")

    def kill(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(10)

    def device(self, name):
        return tango.DeviceProxy(f"tango://127.0.0.1:{self.port}/{name}#dbase=no")


def program_directory():
    folder = tempfile.mkdtemp(prefix="tavrin-tango-", dir=os.environ.get("TMPDIR"))
    demo = os.path.join(folder, "demo")
    shutil.copytree(os.path.join(SOURCE, "demo"), demo)
    variant = os.path.join(SOURCE, "demo-variants", "tango")
    for name in os.listdir(variant):
        shutil.copy(os.path.join(variant, name), demo)
    port = free_port()
    path = os.path.join(demo, "TANGO.INI")
    with open(path, newline="") as f:
        text = f.read()
    with open(path, "w", newline="") as f:
        f.write(re.sub(r"^Host=.*$", f"Host=127.0.0.1:{port}\r", text, flags=re.M))
    return folder, demo, port


def unattended_env(folder, display):
    env = dict(os.environ)
    env.update(TAVRIN_UNATTENDED="1", QT_QPA_PLATFORM="offscreen",
               TAVRIN_LOCK_FILE=os.path.join(folder, "lock"), DISPLAY=display)
    return env


class TangoProgramTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder, cls.demo, port = program_directory()
        cls.server = Server(cls.demo, port)
        cls.server.start()
        cls.xvfb, cls.display = private_display()
        cls.err = open(os.path.join(cls.folder, "stderr.txt"), "w+")
        cls.process = subprocess.Popen(
            [TAVRIN, "--automation", "--program-dir", cls.demo],
            env=unattended_env(cls.folder, cls.display), stdout=subprocess.DEVNULL, stderr=cls.err)
        cls.bus = dbus.SessionBus()
        cls.t = None
        end = time.monotonic() + START_SECONDS
        while time.monotonic() < end and cls.process.poll() is None:
            try:
                client = Tavrin(cls.bus)
                client.move_to({"NoSuchMotor": 0.0})
            except TavrinError as error:
                if error.name == "UnknownMotor":
                    cls.t = client
                    break
            except dbus.exceptions.DBusException:
                pass
            time.sleep(0.1)
        if cls.t is None:
            cls.tearDownClass()
            raise RuntimeError("the program did not offer its interface:\n" + cls.stderr())
        cls.finished = []
        cls.t.on_move_finished(lambda ok, text: cls.finished.append((ok, text)))

    @classmethod
    def stderr(cls):
        cls.err.flush()
        with open(cls.err.name) as f:
            return f.read()

    @classmethod
    def tearDownClass(cls):
        if cls.process.poll() is None:
            cls.process.send_signal(signal.SIGTERM)
            try:
                cls.process.wait(30)
            except subprocess.TimeoutExpired:
                cls.process.kill()
                cls.process.wait()
        cls.server.kill()
        cls.err.close()
        cls.xvfb.terminate()
        cls.xvfb.wait()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.t.wait_for_move(MOVE_SECONDS)
        pump(0.3)
        self.finished.clear()

    def server_position(self, motor):
        return self.server.device(f"sim/motor/{motor}").Position

    # The tests run in name order; the killed server comes last.

    def test_1_moves_reach_the_tango_motors(self):
        self.t.move_and_wait({"X": 30000.0, "Y": 45000.0}, MOVE_SECONDS)
        self.assertAlmostEqual(self.server_position(6), 30000.0, places=2)
        self.assertAlmostEqual(self.server_position(7), 45000.0, places=2)
        self.assertTrue(pump(5, lambda: abs(self.t.positions()["X"] - 30000.0) < 0.5))
        self.t.move_and_wait({"Sp2": 40000.0}, MOVE_SECONDS)
        self.assertAlmostEqual(self.server_position(2), 40000.0, places=2)

    def test_2_park_moves_the_tango_stage(self):
        self.t.park("stage")
        ok, text = self.t.wait_for_move(MOVE_SECONDS)
        self.assertTrue(ok, text)
        self.assertAlmostEqual(self.server_position(6), 70000.0, places=2)
        self.assertAlmostEqual(self.server_position(7), 70000.0, places=2)

    def test_2b_a_stored_position_reaches_the_tango_stage(self):
        with sqlite3.connect(os.path.join(self.demo, "POSITION.MDB")) as db:
            x, y = db.execute(
                "SELECT StageX, StageY FROM Position WHERE PosToRow = 2 AND PosOrder = 2"
            ).fetchone()
        self.t.go_to_position(2, 2)
        ok, text = self.t.wait_for_move(MOVE_SECONDS)
        self.assertTrue(ok, text)
        self.assertLessEqual(abs(self.server_position(6) - x), x * 1e-4 + 1)
        self.assertLessEqual(abs(self.server_position(7) - y), y * 1e-4 + 1)

    def test_3_a_stop_stops_the_tango_motor(self):
        x = self.server_position(6)
        target = 10000.0 if x > 40000 else 70000.0
        self.t.move_to({"X": target})
        self.assertTrue(pump(10, lambda: abs(self.server_position(6) - x) > 1000))
        self.t.stop()
        pump(1.0)
        stopped = self.server_position(6)
        pump(1.0)
        self.assertEqual(self.server_position(6), stopped)
        self.assertGreater(abs(stopped - target), 1000)

    def test_3b_a_switch_or_an_alarm_in_mid_move_ends_it_with_the_cup_in(self):
        control = self.server.device("sim/control/1")
        cases = [
            ("switch", "Motor limit switch tripped on motor  7 (upper switch of device sim/motor/7)"),
            ("alarm", "The TANGO device of motor 7 (Y, device sim/motor/7) reports ALARM"),
        ]
        for kind, message in cases:
            with self.subTest(kind=kind):
                errors_before = self.read_error_log()
                self.finished.clear()
                control.Fault(["7", kind, "0"])
                y = self.server_position(7)
                self.t.move_to({"Y": 10000.0 if y > 40000 else 70000.0})
                self.assertTrue(pump(MOVE_SECONDS, lambda: self.finished))
                ok, text = self.finished[0]
                self.assertFalse(ok)
                self.assertIn(message, text)
                self.assertTrue(self.t.beam_blanked())
                self.assertTrue(self.server.device("sim/digital/1").FaradayIn)
                pump(1.0)
                new = self.read_error_log()[len(errors_before):]
                self.assertEqual(new.count("Error: "), 1, new)

    def test_4_a_killed_server_fails_the_move_with_the_cup_in_and_the_next_start_says_so(self):
        errors_before = self.read_error_log()
        x = self.server_position(6)
        target = 10000.0 if x > 40000 else 70000.0
        self.t.move_to({"X": target})
        self.assertTrue(pump(10, lambda: abs(self.server_position(6) - x) > 1000))
        self.server.kill()
        self.assertTrue(pump(MOVE_SECONDS, lambda: self.finished))
        ok, text = self.finished[0]
        self.assertFalse(ok)
        self.assertIn("does not answer", text)
        self.assertTrue(self.t.beam_blanked())
        pump(2.0)
        new = self.read_error_log()[len(errors_before):]
        # One message, naming the motor, and saying plainly that the beam could not be blanked
        # (the cup's device is on the same server).
        self.assertEqual(new.count("Error: "), 1, new)
        self.assertIn("does not answer", new)
        self.assertIn("motor 6 (X, device sim/motor/6)", new)
        self.assertIn("The beam could not be blanked", new)

        # The server comes back: moves work again without restarting the program.
        self.server.start()
        end = time.monotonic() + 20
        while True:
            try:
                self.t.move_and_wait({"X": 35000.0}, MOVE_SECONDS)
                break
            except TavrinError:
                if time.monotonic() > end:
                    raise
                pump(1.0)
        self.assertAlmostEqual(self.server_position(6), 35000.0, places=2)

        # A start without the server ends with a message naming the cup's device.
        self.server.kill()
        second = subprocess.run(
            [TAVRIN, "--program-dir", self.demo],
            env=dict(unattended_env(self.folder, self.display),
                     TAVRIN_LOCK_FILE=os.path.join(self.folder, "lock2")),
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, timeout=120)
        self.assertEqual(second.returncode, 1, second.stderr)
        self.assertIn("The Faraday cup's TANGO device sim/digital/1 cannot be reached", second.stderr)

    def read_error_log(self):
        try:
            with open(os.path.join(self.demo, "KALVORAN.ERR"), encoding="latin-1") as f:
                return f.read()
        except FileNotFoundError:
            return ""


if __name__ == "__main__":
    unittest.main(verbosity=2)
