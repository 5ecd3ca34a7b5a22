#!/usr/bin/python3
"""Runs the real program with --automation on a copy of the demo instrument, unattended and
offscreen, on the private session bus that dbus-run-session gives this script, and drives it
with the Python client as a script would.

Usage: dbus-run-session -- /usr/bin/python3 bus_test.py TAVRIN DEMO_DIR TOOLS_DIR

Expected values come from the demo's own files: the motor names and park positions of
MOTORS.DAT, the limits (X and Y 5000 to 75000), the stored positions of POSITION.MDB (read here
with sqlite3), and peak positions worked out by hand (Si Ka on TAP 27745.6, U Ma on PET
44735.8; see the x-ray tests).
"""

import os
import select
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time
import unittest

TAVRIN, DEMO, TOOLS = sys.argv[1:4]
del sys.argv[1:4]
sys.path.insert(0, TOOLS)

from dbus.mainloop.glib import DBusGMainLoop  # noqa: E402
from gi.repository import GLib  # noqa: E402

DBusGMainLoop(set_as_default=True)
import dbus  # noqa: E402
import tavrin_client  # noqa: E402
from tavrin_client import Tavrin, TavrinError  # noqa: E402

# Generous bounds: the demo stage crosses its whole range in 25 s.
START_SECONDS = 60
MOVE_SECONDS = 60


def pump(seconds, until=lambda: False):
    """Lets the bus's signals reach their handlers for up to seconds, or until until()."""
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
    """Starts an X server of its own; returns (process, display name)."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
        pass_fds=(write_end,),
        stdin=subprocess.DEVNULL,
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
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


class Program:
    """One unattended run of the real program on its own copy of the demo. It draws offscreen;
    the private X server is only where its start-up looks for other programs of the suite, so
    that processes elsewhere on the machine do not count."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="tavrin-bus-", dir=os.environ.get("TMPDIR"))
        shutil.copytree(DEMO, os.path.join(self.dir, "demo"))
        self.xvfb, display = private_display()
        env = dict(os.environ)
        env.update(
            TAVRIN_UNATTENDED="1",
            QT_QPA_PLATFORM="offscreen",
            TAVRIN_LOCK_FILE=os.path.join(self.dir, "lock"),
            DISPLAY=display,
        )
        self.err = open(os.path.join(self.dir, "stderr.txt"), "w+")
        self.process = subprocess.Popen(
            [TAVRIN, "--automation", "--program-dir", os.path.join(self.dir, "demo")],
            env=env,
            stdout=subprocess.DEVNULL,
            stderr=self.err,
        )
        self.client = None
        self.bus = dbus.SessionBus()
        end = time.monotonic() + START_SECONDS
        while time.monotonic() < end and self.process.poll() is None:
            try:
                client = Tavrin(self.bus)
                client.move_running()
                # Start-up has finished once a request is no longer refused as NotReady.
                client.move_to({"NoSuchMotor": 0.0})
            except TavrinError as error:
                if error.name == "UnknownMotor":
                    self.client = client
                    break
            except dbus.exceptions.DBusException:
                pass
            time.sleep(0.1)
        if self.client is None:
            output = self.stderr()
            self.stop()
            raise RuntimeError("the program did not offer its interface:\n" + output)

    def read(self, name):
        """A file of the program directory."""
        with open(os.path.join(self.dir, "demo", name), newline="") as f:
            return f.read()

    def remove(self, name):
        os.remove(os.path.join(self.dir, "demo", name))

    def stderr(self):
        self.err.flush()
        with open(self.err.name) as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(30)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.err.close()
        self.xvfb.terminate()
        self.xvfb.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class Signals:
    """The interface's signals as they arrive."""

    def __init__(self, client):
        self.changes = []
        self.finished = []
        client.on_properties_changed(self.changes.append)
        client.on_move_finished(lambda ok, text: self.finished.append((ok, text)))

    def clear(self):
        pump(0.3)
        self.changes.clear()
        self.finished.clear()

    def changed(self, name):
        return [c[name] for c in self.changes if name in c]


class BusTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.program = Program()
        cls.t = cls.program.client
        cls.signals = Signals(cls.t)

    @classmethod
    def tearDownClass(cls):
        cls.program.stop()

    def setUp(self):
        # Every check starts with no move running.
        self.t.wait_for_move(MOVE_SECONDS)
        self.signals.clear()

    def assertRefused(self, name, call, *args, text=None):
        with self.assertRaises(TavrinError) as caught:
            call(*args)
        self.assertEqual(caught.exception.name, name, caught.exception.message)
        if text is not None:
            self.assertIn(text, caught.exception.message)

    def assertNear(self, value, expected, tolerance):
        self.assertLessEqual(abs(value - expected), tolerance, "%r is not %r" % (value, expected))

    def start_long_x_move(self):
        """Starts a move of X across most of its range; returns the target."""
        x = self.t.positions()["X"]
        target = 70000.0 if x < 40000 else 10000.0
        self.t.move_to({"X": target})
        self.assertTrue(pump(10, lambda: abs(self.t.positions()["X"] - x) > 100))
        return target

    def test_properties_follow_the_motor_table(self):
        self.assertEqual(
            self.t.motor_names(), ["Sp1", "Sp2", "Sp3", "Sp4", "Sp5", "X", "Y", "Z"]
        )
        self.assertEqual(len(self.t.crystals()), 5)
        self.assertEqual(self.t.crystals()[0], "TAP")
        self.assertEqual(len(self.t.positions()), 8)
        self.assertFalse(self.t.move_running())
        self.assertIsInstance(self.t.beam_blanked(), bool)

    def test_refusals_carry_their_error_names_and_the_programs_text(self):
        cases = [
            ("UnknownMotor", self.t.move_to, {"Q": 1.0}, "Q"),
            ("UnknownMotor", self.t.move_to_xray, "X", "Si", "ka", "", "X"),
            ("OutOfLimits", self.t.move_to, {"X": 100.0}, "out of limits for motor X"),
            ("OutOfLimits", self.t.move_to, {"Y": 75001.0}, "out of limits for motor Y"),
            ("OutOfLimits", self.t.move_to, {"X": float("nan")}, "out of limits"),
            ("NoXrayData", self.t.move_to_xray, "Sp1", "Xx", "ka", "", "Xx"),
            ("NoXrayData", self.t.move_to_xray, "Sp1", "Si", "qq", "", "qq"),
            ("InvalidArgs", self.t.move_to_xray, "Sp1", "Si", "ka", "NOSUCH", "NOSUCH"),
            ("InvalidArgs", self.t.park, "table", "table"),
            ("InvalidArgs", self.t.go_to_position, 0, 1, None),
            ("InvalidArgs", self.t.go_to_position, 999, 1, "999"),
        ]
        for name, call, *args, text in cases:
            with self.subTest(name=name, args=args):
                self.assertRefused(name, call, *args, text=text)
        self.assertFalse(self.t.move_running())

    def test_long_texts_are_refused_with_a_shortened_echo(self):
        # 1 MB of two-byte characters; 64 of them are echoed, then an ellipsis.
        long_text = "\u00e9" * 500000
        echoed = "\u00e9" * 64 + "\u2026"
        cases = [
            ("UnknownMotor", self.t.move_to, {long_text: 1.0},
             "There is no motor %s in MOTORS.DAT" % echoed),
            ("NoXrayData", self.t.move_to_xray, "Sp1", long_text, "ka", "",
             "Element %s is not in the element table" % echoed),
            ("InvalidArgs", self.t.park, long_text,
             'Park takes "stage" or "spectrometers", not "%s".' % echoed),
        ]
        for name, call, *args, text in cases:
            with self.subTest(name=name):
                with self.assertRaises(TavrinError) as caught:
                    call(*args)
                self.assertEqual((caught.exception.name, caught.exception.message), (name, text))
        # And the program goes on answering as before.
        self.assertRefused("UnknownMotor", self.t.move_to, {"Q": 1.0}, text="no motor Q")
        self.assertFalse(self.t.move_running())

    def test_one_motor_named_twice_is_refused_and_nothing_moves(self):
        before = self.t.positions()
        # Names match without letter case, so these two name X.
        self.assertRefused("InvalidArgs", self.t.move_to, {"X": 66000.0, "x": 67000.0},
                           text="Motor X is named twice")
        # A bus dictionary can even hold one name twice (gdbus writes it as it is given).
        gdbus = subprocess.run(
            ["gdbus", "call", "--session", "-d", tavrin_client.SERVICE, "-o", tavrin_client.PATH,
             "-m", tavrin_client.INTERFACE + ".MoveTo", "{'Y': 66000.0, 'Y': 67000.0}"],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=60)
        self.assertNotEqual(gdbus.returncode, 0)
        self.assertIn("org.freedesktop.DBus.Error.InvalidArgs", gdbus.stderr)
        self.assertIn("Motor Y is named twice (Y and Y)", gdbus.stderr)
        self.assertFalse(self.t.move_running())
        pump(0.5)
        self.assertEqual(self.t.positions(), before)

    def test_pipelined_calls_are_each_answered_in_order_during_a_move(self):
        self.start_long_x_move()
        obj = self.program.bus.get_object(tavrin_client.SERVICE, tavrin_client.PATH,
                                          introspect=False)
        props = dbus.Interface(obj, tavrin_client.PROPERTIES)
        methods = dbus.Interface(obj, tavrin_client.INTERFACE)
        count = 2000
        answers = []

        def answer(index):
            return (lambda *reply: answers.append((index, "reply", reply)),
                    lambda error: answers.append((index, "error", error.get_dbus_name())))

        for i in range(count):
            ok, failed = answer(i)
            if i % 3 == 0:
                props.Get(tavrin_client.INTERFACE, "Positions", reply_handler=ok,
                          error_handler=failed, timeout=300)
            elif i % 3 == 1:
                props.GetAll(tavrin_client.INTERFACE, reply_handler=ok, error_handler=failed,
                             timeout=300)
            else:
                methods.MoveTo(dbus.Dictionary({"Y": 20000.0}, signature="sd"),
                               reply_handler=ok, error_handler=failed, timeout=300)
        self.assertTrue(pump(300, lambda: len(answers) == count), len(answers))
        # Answered in the order sent, each as its kind of call is.
        self.assertEqual([a[0] for a in answers], list(range(count)))
        for index, kind, reply in answers:
            if index % 3 == 0:
                self.assertEqual((kind, len(reply[0])), ("reply", 8), index)
            elif index % 3 == 1:
                self.assertEqual(kind, "reply", index)
                self.assertEqual(sorted(reply[0].keys()), sorted(
                    ["MotorNames", "Positions", "Crystals", "MoveRunning", "BeamBlanked"]))
            else:
                self.assertEqual((kind, reply), ("error", "org.kalvoran.Tavrin.Error.Busy"),
                                 index)
        self.assertTrue(self.t.move_running())
        self.t.stop()

    def test_the_bus_interfaces_answer_as_the_bus_expects(self):
        obj = self.program.bus.get_object(tavrin_client.SERVICE, tavrin_client.PATH,
                                          introspect=False)
        props = dbus.Interface(obj, tavrin_client.PROPERTIES)
        xml = obj.Introspect(dbus_interface="org.freedesktop.DBus.Introspectable")
        for part in ['interface name="org.kalvoran.Tavrin1"', 'method name="MoveTo"',
                     'signal name="MoveFinished"', 'property name="Positions" type="ad"',
                     'interface name="org.freedesktop.DBus.Properties"']:
            self.assertIn(part, xml)
        cases = [
            ("UnknownProperty", lambda: props.Get(tavrin_client.INTERFACE, "Nope")),
            ("UnknownInterface", lambda: props.Get("org.example.Other", "Positions")),
            ("PropertyReadOnly",
             lambda: props.Set(tavrin_client.INTERFACE, "MoveRunning", True, signature="ssv")),
            # Park takes a string.
            ("UnknownMethod",
             lambda: obj.Park(dbus.Int32(1), dbus_interface=tavrin_client.INTERFACE)),
            ("UnknownMethod", lambda: obj.Fly(dbus_interface=tavrin_client.INTERFACE)),
        ]
        for name, call in cases:
            with self.subTest(name=name):
                with self.assertRaises(dbus.exceptions.DBusException) as caught:
                    call()
                self.assertEqual(caught.exception.get_dbus_name(),
                                 "org.freedesktop.DBus.Error." + name)
        # Without an interface named, a property is found as with it.
        self.assertEqual(len(props.Get("", "MotorNames")), 8)
        self.assertFalse(self.t.move_running())

    def test_move_to_reports_its_end_and_the_properties_follow(self):
        x = self.t.positions()["X"]
        target = 20000.0 if abs(x - 20000.0) > 1000 else 30000.0
        began = time.monotonic()
        self.t.move_to({"X": target})
        self.assertTrue(self.t.move_running())
        ok, message = self.t.wait_for_move(MOVE_SECONDS)
        pump(0.3)
        elapsed = time.monotonic() - began
        self.assertEqual((ok, message), (True, "The move has ended."))
        self.assertNear(self.t.positions()["X"], target, target * 1e-4 + 1)
        self.assertTrue(pump(5, lambda: self.signals.finished))
        self.assertEqual(self.signals.finished, [(True, "The move has ended.")])
        running = self.signals.changed("MoveRunning")
        self.assertEqual([bool(r) for r in running], [True, False])
        # The demo's DefaultBlankBeamFlag keeps the cup in after a stage move.
        self.assertTrue(self.t.beam_blanked())
        # The positions were announced on the way, X going monotonically to its target.
        xs = [float(p[5]) for p in self.signals.changed("Positions")]
        self.assertGreater(len(xs), 3)
        # At most one announcement per position-timer tick (RealTimeInterval 0.2 s).
        self.assertLessEqual(len(xs), elapsed / 0.2 + 2)
        self.assertNear(xs[-1], target, target * 1e-4 + 1)
        # Nothing runs now: the wait answers at once.
        self.assertEqual(self.t.wait_for_move(5), (True, "No move is running."))

    def test_a_wait_that_times_out_leaves_the_move_running(self):
        target = self.start_long_x_move()
        ok, message = self.t.wait_for_move(0.5)
        self.assertFalse(ok)
        self.assertIn("still running", message)
        self.assertTrue(self.t.move_running())
        self.assertEqual(self.t.wait_for_move(MOVE_SECONDS)[0], True)
        self.assertNear(self.t.positions()["X"], target, target * 1e-4 + 1)

    def test_requests_are_refused_while_a_move_runs(self):
        self.start_long_x_move()
        cases = [
            (self.t.move_to, {"Y": 20000.0}),
            (self.t.move_to_xray, "Sp1", "Si", "ka", ""),
            (self.t.park, "stage"),
            (self.t.go_to_position, 1, 1),
        ]
        for call, *args in cases:
            with self.subTest(call=call.__name__):
                self.assertRefused("Busy", call, *args, text="A move is running")
        self.t.stop()

    def test_stop_during_a_move_ends_it_and_nothing_moves_afterwards(self):
        self.start_long_x_move()
        self.t.stop()
        self.assertFalse(self.t.move_running())
        self.assertTrue(pump(5, lambda: self.signals.finished))
        self.assertEqual(self.signals.finished, [(False, "The move was stopped.")])
        # Several position-timer ticks (0.2 s each) later the stage stands where it stopped.
        pump(0.5)
        before = self.t.positions()
        pump(2)
        self.assertEqual(self.t.positions(), before)
        self.assertEqual(self.t.wait_for_move(5), (True, "No move is running."))

    def test_a_stop_in_the_cup_wait_before_a_move_ends_the_start_and_nothing_moves(self):
        # The demo's cup takes 0.5 s to go in before a stage move; the stop comes in the middle.
        x = self.t.positions()["X"]
        target = 70000.0 if x < 40000 else 10000.0
        replies = []
        self.t._methods.MoveTo(
            dbus.Dictionary({"X": target}, signature="sd"),
            reply_handler=lambda *args: replies.append(("ok", "")),
            error_handler=lambda e: replies.append((e.get_dbus_name(), e.get_dbus_message())),
        )
        pump(0.2)
        self.assertEqual(replies, [], "the start did not wait for the cup")
        self.t.stop()
        self.assertTrue(pump(5, lambda: replies))
        self.assertEqual(replies[0][1], "The move was stopped.")
        self.assertFalse(self.t.move_running())
        self.assertTrue(self.t.beam_blanked())
        pump(2)
        self.assertEqual(self.t.positions()["X"], x)

    def test_a_client_that_disappears_mid_move_leaves_the_move_to_end_normally(self):
        x = self.t.positions()["X"]
        target = 15000.0 if x > 40000 else 65000.0
        script = (
            "import sys; sys.path.insert(0, %r)\n"
            "from tavrin_client import Tavrin\n"
            "t = Tavrin(); t.move_to({'X': %r}); print('started', flush=True)\n"
            "t.wait_for_move(600)\n" % (TOOLS, target)
        )
        other = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, text=True)
        self.assertEqual(other.stdout.readline().strip(), "started")
        self.assertTrue(self.t.move_running())
        other.kill()
        other.wait()
        other.stdout.close()
        ok, message = self.t.wait_for_move(MOVE_SECONDS)
        self.assertEqual((ok, message), (True, "The move has ended."))
        self.assertNear(self.t.positions()["X"], target, target * 1e-4 + 1)

    def test_move_to_xray_returns_and_reaches_the_peak_position(self):
        cases = [
            ("Sp1", "Si", "ka", "", 27745.6, "TAP"),
            # Another crystal is changed to, through the flip position, as Go does.
            ("Sp4", "U", "ma", "PET", 44735.8, "PET"),
        ]
        for spectrometer, element, line, crystal, expected, placed in cases:
            with self.subTest(spectrometer=spectrometer):
                target = self.t.move_to_xray(spectrometer, element, line, crystal)
                self.assertNear(target, expected, expected * 1e-4)
                self.assertEqual(self.t.wait_for_move(MOVE_SECONDS), (True, "The move has ended."))
                index = self.t.motor_names().index(spectrometer)
                self.assertNear(self.t.positions()[spectrometer], target, target * 1e-4 + 1)
                self.assertEqual(self.t.crystals()[index], placed)

    def test_go_to_position_reaches_the_stored_coordinates(self):
        with sqlite3.connect(os.path.join(DEMO, "POSITION.MDB")) as db:
            x, y = db.execute(
                "SELECT StageX, StageY FROM Position WHERE PosToRow = 2 AND PosOrder = 2"
            ).fetchone()
        self.t.go_to_position(2, 2)
        self.assertEqual(self.t.wait_for_move(MOVE_SECONDS), (True, "The move has ended."))
        here = self.t.positions()
        self.assertNear(here["X"], x, x * 1e-4 + 1)
        self.assertNear(here["Y"], y, y * 1e-4 + 1)

    def test_park_stage_goes_to_the_park_positions(self):
        # MOTORS.DAT parks X and Y at 70000.
        self.t.park("stage")
        self.assertEqual(self.t.wait_for_move(MOVE_SECONDS), (True, "The move has ended."))
        here = self.t.positions()
        self.assertNear(here["X"], 70000.0, 8)
        self.assertNear(here["Y"], 70000.0, 8)


class SignalDuringAMoveTest(unittest.TestCase):
    """Told to end (SIGTERM, SIGHUP) in mid-move, the program ends the move as a stop does
    before its save at exit: process flag 2 ("move in progress", the second line of PROCESS.DAT)
    is 0 in the file it leaves for the suite's other programs, and KALVORAN.COR holds where the
    stage stopped (its sixth line is X)."""

    def test_a_signal_in_mid_move_stops_and_releases_the_move_before_the_save(self):
        for signum in (signal.SIGTERM, signal.SIGHUP):
            with self.subTest(signal=signum.name):
                program = Program()
                try:
                    t = program.client
                    x = t.positions()["X"]
                    target = 70000.0 if x < 40000 else 10000.0
                    t.move_to({"X": target})
                    self.assertTrue(pump(10, lambda: abs(t.positions()["X"] - x) > 100))
                    self.assertEqual(program.read("PROCESS.DAT").split()[1], "1")
                    seen = t.positions()["X"]
                    program.remove("KALVORAN.COR")  # written again at exit

                    program.process.send_signal(signum)
                    self.assertEqual(program.process.wait(30), 0, program.stderr())
                    self.assertEqual(program.read("PROCESS.DAT").split()[1], "0")
                    saved = float(program.read("KALVORAN.COR").split("\r\n")[5])
                    # On its way: past where it was last seen, well short of the target.
                    self.assertLessEqual(abs(saved - seen), abs(target - seen))
                    self.assertLess(abs(saved - x), abs(target - x) - 1000)
                    self.assertGreaterEqual(abs(saved - x), abs(seen - x))
                finally:
                    program.stop()


if __name__ == "__main__":
    unittest.main(verbosity=2)
