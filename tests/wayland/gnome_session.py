"""A private headless GNOME Wayland session for the desktop tests.

gnome-shell runs headless on a virtual monitor with a private session bus and
a private second bus as its system bus, in a private XDG_RUNTIME_DIR and HOME,
with the Koravel IBus component on IBUS_COMPONENT_PATH and the engine as the
only input source. Keys are sent through mutter's RemoteDesktop API over one
session held for the whole test (a new session drops its first key, and
stopping one removes the seat's keyboard). Only the processes started here are
stopped, by pid.
"""

import json
import os
import shutil
import signal
import subprocess
import tempfile
import time

import gi

gi.require_version("Gio", "2.0")
from gi.repository import Gio, GLib  # noqa: E402

SKIP = 77

REQUIRED_PROGRAMS = ["gnome-shell", "dbus-daemon", "ibus-daemon", "gsettings"]


def missing_programs(extra=()):
    return [p for p in list(REQUIRED_PROGRAMS) + list(extra) if shutil.which(p) is None]


def wait_until(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class GnomeSession:
    def __init__(self, component_dir, engine="koravel", defaults=None):
        self.component_dir = component_dir
        self.engine = engine
        self.defaults = defaults
        self.pids = []
        self.root = tempfile.mkdtemp(prefix="koravel-wayland-")
        self.env = {}
        self.keyboard = None

    # --- processes ---

    def _bus(self, name):
        process = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
            stdout=subprocess.PIPE, env=self.env, text=True)
        self.pids.append(process.pid)
        address = process.stdout.readline().strip()
        if not address:
            raise RuntimeError(f"the {name} bus did not start")
        return address

    def spawn(self, argv, extra_env=None, **kwargs):
        env = dict(self.env)
        env.update(extra_env or {})
        process = subprocess.Popen(argv, env=env, **kwargs)
        self.pids.append(process.pid)
        return process

    def stop_process(self, process):
        """Stops one program started by spawn."""
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        if process.pid in self.pids:
            self.pids.remove(process.pid)

    def run(self, argv, timeout=15):
        return subprocess.run(argv, env=self.env, timeout=timeout, check=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)

    def start(self):
        runtime = os.path.join(self.root, "run")
        home = os.path.join(self.root, "home")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(home)
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_RUNTIME_DIR": runtime,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_CACHE_HOME": os.path.join(home, ".cache"),
            "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
            "LANG": "C.UTF-8",
            "NO_AT_BRIDGE": "0",
        }
        if self.defaults is not None:
            self.write_defaults(self.defaults)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self._bus("session")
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
        self.connection = Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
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

    def write_defaults(self, defaults):
        """Replaces Koravel's defaults file as the program does: a rename."""
        folder = os.path.join(self.env["XDG_CONFIG_HOME"], "koravel")
        os.makedirs(folder, exist_ok=True)
        temporary = os.path.join(folder, "defaults.json.new")
        with open(temporary, "w") as f:
            json.dump(defaults, f)
        os.rename(temporary, os.path.join(folder, "defaults.json"))

    def engine_status(self):
        """The properties the Koravel engine publishes; empty when it is not there."""
        try:
            reply = self.connection.call_sync(
                "org.koravel.Engine", "/org/koravel/Engine", "org.freedesktop.DBus.Properties",
                "GetAll", GLib.Variant("(s)", ("org.koravel.Engine1",)),
                GLib.VariantType("(a{sv})"), Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return {}

    def overview_active(self):
        try:
            reply = self.connection.call_sync(
                "org.gnome.Shell", "/org/gnome/Shell", "org.freedesktop.DBus.Properties", "Get",
                GLib.Variant("(ss)", ("org.gnome.Shell", "OverviewActive")),
                GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return None

    def has_owner(self, name):
        try:
            reply = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return False

    def log(self, name="gnome-shell.log"):
        try:
            with open(os.path.join(self.root, name)) as f:
                return f.read()
        except OSError:
            return ""

    def stop(self):
        if self.keyboard:
            self.keyboard.close()
            self.keyboard = None
        for pid in reversed(self.pids):
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
        deadline = time.monotonic() + 5
        for pid in reversed(self.pids):
            while time.monotonic() < deadline:
                try:
                    done, _ = os.waitpid(pid, os.WNOHANG)
                except ChildProcessError:
                    break
                if done:
                    break
                time.sleep(0.05)
            else:
                try:
                    os.kill(pid, signal.SIGKILL)
                    os.waitpid(pid, 0)
                except (ProcessLookupError, ChildProcessError):
                    pass
        self.pids = []
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        try:
            self.start()
        except BaseException:
            print(self.log())
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()


# evdev codes of the US layout's keys (mutter adds the X offset itself).
KEYCODES = {
    "Escape": 1, "BackSpace": 14, "Tab": 15, "Return": 28, "space": 57,
    "Shift_L": 42, "Shift_R": 54, "Control_L": 29, "Alt_L": 56, "Left": 105, "Right": 106,
    "Home": 102, "End": 107,
}
for row, first in (("1234567890-=", 2), ("qwertyuiop[]", 16), ("asdfghjkl;'`", 30),
                   ("\\zxcvbnm,./", 43)):
    for i, ch in enumerate(row):
        KEYCODES[ch] = first + i
SHIFTED = {'~': '`', '!': '1', '@': '2', '#': '3', '$': '4', '%': '5', '^': '6', '&': '7',
           '*': '8', '(': '9', ')': '0', '_': '-', '+': '=', '{': '[', '}': ']', '|': '\\',
           ':': ';', '"': "'", '<': ',', '>': '.', '?': '/'}


class RemoteKeyboard:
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

    def tap(self, name, pause=0.03):
        self.key(name, True)
        time.sleep(pause)
        self.key(name, False)
        time.sleep(pause)

    def chord(self, *names):
        for name in names:
            self.key(name, True)
            time.sleep(0.03)
        for name in reversed(names):
            self.key(name, False)
            time.sleep(0.03)

    def type(self, text):
        """Types the US-layout keys of `text` (what comes out depends on the engine)."""
        for ch in text:
            if ch == " ":
                self.tap("space")
            elif ch in SHIFTED or ch.isupper():
                self.chord("Shift_L", SHIFTED.get(ch, ch.lower()))
            else:
                self.tap(ch)

    def double_shift(self):
        self.tap("Shift_L", 0.04)
        time.sleep(0.06)
        self.tap("Shift_L", 0.04)

    def close(self):
        try:
            self._call(self.path, "org.gnome.Mutter.RemoteDesktop.Session", "Stop", None, None)
        except GLib.Error:
            pass
