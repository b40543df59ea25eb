"""A private headless GNOME Wayland session for the desktop tests.

gnome-shell runs headless on a virtual monitor with a private session bus and
a private second bus as its system bus, in a private XDG_RUNTIME_DIR and HOME,
with the Koravel IBus component on IBUS_COMPONENT_PATH and the engine as the
only input source. Keys are sent through mutter's RemoteDesktop API over one
session held for the whole test (a new session drops its first key, and
stopping one removes the seat's keyboard). Only the processes started here are
stopped, by pid.
"""

import os
import shutil
import subprocess

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402
from private_session import KEYCODES, Keyboard, PrivateSession, wait_until  # noqa: E402

REQUIRED_PROGRAMS = ["gnome-shell", "dbus-daemon", "ibus-daemon", "gsettings"]


def missing_programs(gtk_version=None):
    """What the session lacks; GNOME's fields reach IBus through the shell
    whatever the toolkit."""
    return [p for p in REQUIRED_PROGRAMS if shutil.which(p) is None]


class GnomeSession(PrivateSession):
    main_log = "gnome-shell.log"

    def __init__(self, component_dir, engine="koravel", defaults=None):
        super().__init__(component_dir, engine, defaults, prefix="koravel-wayland-")

    def start(self):
        self.start_environment()
        runtime = self.env["XDG_RUNTIME_DIR"]
        self.env["DBUS_SYSTEM_BUS_ADDRESS"] = self._bus("system")
        self.run(["gsettings", "set", "org.gnome.desktop.input-sources", "sources",
                  f"[('ibus', '{self.engine}')]"])
        self.run(["gsettings", "set", "org.gnome.desktop.interface", "toolkit-accessibility",
                  "true"])
        self.display = f"koravel-wayland-{os.getpid()}"
        log = open(os.path.join(self.root, "gnome-shell.log"), "w")
        self.spawn(["gnome-shell", "--headless", "--wayland", "--no-x11", "--virtual-monitor",
                    "1280x800", "--wayland-display", self.display],
                   extra_env={"IBUS_COMPONENT_PATH":
                              f"{self.component_dir}:/usr/share/ibus/component",
                              "KORAVEL_IBUS_LOG": os.path.join(self.root, "engine.log"),
                              "KORAVEL_DIAGNOSTICS": "1"},
                   stdout=log, stderr=subprocess.STDOUT)
        self.env["WAYLAND_DISPLAY"] = self.display
        self.env["XDG_SESSION_TYPE"] = "wayland"
        self.env["GDK_BACKEND"] = "wayland"
        if not wait_until(lambda: os.path.exists(os.path.join(runtime, self.display)), 30):
            raise RuntimeError("gnome-shell did not open its Wayland socket")
        if not wait_until(lambda: self.has_owner("org.gnome.Mutter.RemoteDesktop"), 30):
            raise RuntimeError("mutter's RemoteDesktop service did not appear")
        if not wait_until(lambda: self.has_owner("org.freedesktop.IBus"), 30):
            raise RuntimeError("gnome-shell did not start the IBus daemon")
        self.keyboard = RemoteKeyboard(self.connection)
        # The shell starts in the overview, and the session's first key may be
        # dropped: Escape until the overview is closed.
        for _ in range(20):
            if self.overview_active() is False:
                break
            self.keyboard.tap("Escape")
            wait_until(lambda: self.overview_active() is False, 1)
        else:
            raise RuntimeError("the overview does not close")

    def overview_active(self):
        try:
            reply = self.connection.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")),
                GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None


class RemoteKeyboard(Keyboard):
    """Keys through org.gnome.Mutter.RemoteDesktop, one session throughout."""

    def __init__(self, connection):
        self.connection = connection
        reply = self._call("/org/gnome/Mutter/RemoteDesktop", "org.gnome.Mutter.RemoteDesktop",
                           "CreateSession", None, "(o)")
        self.path = reply[0]
        self._call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "Start", None, None)

    def _call(self, path, interface, method, parameters, reply):
        result = self.connection.call_sync(
            "org.gnome.Mutter.RemoteDesktop", path, interface, method, parameters,
            GLib.VariantType(reply) if reply else None, Gio.DBusCallFlags.NONE, 5000, None)
        return result.unpack() if result else None

    def key(self, name, pressed):
        self._call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "NotifyKeyboardKeycode",
                   GLib.Variant("(ub)", (KEYCODES[name], pressed)), None)

    def close(self):
        try:
            self._call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "Stop", None, None)
        except GLib.Error:
            pass
