"""Drives a running Tavrin over the user's session bus (Tavrin started with --automation).

    from tavrin_client import Tavrin
    t = Tavrin()
    t.move_to({"X": 20000, "Y": 31000})
    ok, message = t.wait_for_move(120)
    print(t.positions())

Every move goes through Tavrin's own move machinery and shows its status window, where the
operator can pause or cancel it. A refused request raises TavrinError, whose name is the last
part of the bus error ("Busy", "OutOfLimits", "UnknownMotor", "NotReady", "NoXrayData", or the
bus's own "InvalidArgs", "Failed" and, with 10 000 calls waiting, "LimitsExceeded") and whose
message is Tavrin's own text.

Needs Debian's python3-dbus; signals (watch) also need python3-gi for the GLib main loop.
"""

import dbus

SERVICE = "org.kalvoran.Tavrin"
PATH = "/org/kalvoran/Tavrin"
INTERFACE = "org.kalvoran.Tavrin1"
PROPERTIES = "org.freedesktop.DBus.Properties"

# How much longer than a wait the bus call itself may take before the client gives up.
_WAIT_MARGIN_SECONDS = 30.0


class TavrinError(Exception):
    """A request that Tavrin refused, or a bus failure."""

    def __init__(self, name, message):
        super().__init__(message)
        self.name = name
        self.message = message

    def __str__(self):
        return "%s: %s" % (self.name, self.message)


def _translate(error):
    full = error.get_dbus_name() or ""
    return TavrinError(full.rsplit(".", 1)[-1], error.get_dbus_message() or full)


class Tavrin:
    """One connection to Tavrin's scripting interface."""

    def __init__(self, bus=None):
        self.bus = bus if bus is not None else dbus.SessionBus()
        self._object = self.bus.get_object(SERVICE, PATH, introspect=False)
        self._methods = dbus.Interface(self._object, INTERFACE)
        self._properties = dbus.Interface(self._object, PROPERTIES)

    def _call(self, name, *args, timeout=None):
        method = getattr(self._methods, name)
        try:
            if timeout is None:
                return method(*args)
            return method(*args, timeout=timeout)
        except dbus.exceptions.DBusException as error:
            raise _translate(error) from None

    def _get(self, name):
        try:
            return self._properties.Get(INTERFACE, name)
        except dbus.exceptions.DBusException as error:
            raise _translate(error) from None

    # --- Properties ---------------------------------------------------------------------------

    def motor_names(self):
        """The motors of MOTORS.DAT: the tunable spectrometers first, then the stage."""
        return [str(n) for n in self._get("MotorNames")]

    def positions(self):
        """The live positions by motor name, as Tavrin's position timer last read them."""
        values = [float(p) for p in self._get("Positions")]
        return dict(zip(self.motor_names(), values))

    def crystals(self):
        """The crystal in place on each tunable spectrometer."""
        return [str(c) for c in self._get("Crystals")]

    def move_running(self):
        return bool(self._get("MoveRunning"))

    def beam_blanked(self):
        return bool(self._get("BeamBlanked"))

    # --- Methods ------------------------------------------------------------------------------

    def move_to(self, targets):
        """Starts a move of the named motors ({"X": 20000.0, ...}, motor units)."""
        typed = dbus.Dictionary(
            {str(k): float(v) for k, v in targets.items()}, signature="sd"
        )
        self._call("MoveTo", typed)

    def move_to_xray(self, spectrometer, element, line, crystal=""):
        """Moves a spectrometer to an element's line (crystal "" keeps the crystal in place);
        returns the peak position moved to."""
        return float(self._call("MoveToXray", spectrometer, element, line, crystal))

    def stop(self):
        """Ends the running move and stops every motor."""
        self._call("Stop")

    def park(self, group):
        """Parks "stage" or "spectrometers"."""
        self._call("Park", group)

    def go_to_position(self, row, position_number):
        """Moves the stage to a stored position (sample row, position number)."""
        self._call("GoToPosition", dbus.Int32(row), dbus.Int32(position_number))

    def wait_for_move(self, timeout_seconds=600.0):
        """Waits for the running move to end; returns (succeeded, message)."""
        succeeded, message = self._call(
            "WaitForMove",
            dbus.Double(timeout_seconds),
            timeout=float(timeout_seconds) + _WAIT_MARGIN_SECONDS,
        )
        return bool(succeeded), str(message)

    def move_and_wait(self, targets, timeout_seconds=600.0):
        """move_to, then wait_for_move; raises TavrinError when the move does not succeed."""
        self.move_to(targets)
        succeeded, message = self.wait_for_move(timeout_seconds)
        if not succeeded:
            raise TavrinError("MoveFailed", message)
        return message

    # --- Signals (need a GLib main loop: see watch) -------------------------------------------

    def on_move_finished(self, callback):
        """callback(succeeded, message) at the end of every move."""
        return self.bus.add_signal_receiver(
            lambda ok, text: callback(bool(ok), str(text)),
            signal_name="MoveFinished",
            dbus_interface=INTERFACE,
            bus_name=SERVICE,
            path=PATH,
        )

    def on_properties_changed(self, callback):
        """callback({name: value}) whenever properties change (Positions at most at the
        position timer's rate)."""

        def changed(interface, values, invalidated):
            if str(interface) == INTERFACE:
                callback({str(k): v for k, v in values.items()})

        return self.bus.add_signal_receiver(
            changed,
            signal_name="PropertiesChanged",
            dbus_interface=PROPERTIES,
            bus_name=SERVICE,
            path=PATH,
        )


def watch():
    """A Tavrin whose signals reach their callbacks while a GLib main loop runs; returns
    (client, loop)."""
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    return Tavrin(dbus.SessionBus()), GLib.MainLoop()
