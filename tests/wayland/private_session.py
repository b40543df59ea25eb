"""What the private desktops of the IBus engine's tests share: a folder of
their own with HOME and XDG_RUNTIME_DIR in it, a private session bus, the
programs they started (stopped by pid, and only those), Koravel's defaults
file, the engine's published status and keys typed by name.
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


def wait_until(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class PrivateSession:
    # The main program's log, in the session's folder.
    main_log = ""

    def __init__(self, component_dir, engine="koravel", defaults=None, prefix="koravel-session-"):
        self.component_dir = component_dir
        self.engine = engine
        self.defaults = defaults
        self.pids = []
        self.root = tempfile.mkdtemp(prefix=prefix)
        self.env = {}
        self.keyboard = None
        self.connection = None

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

    def start_environment(self):
        """The private folders and the session bus, connected to."""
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
        self.connection = self.connect()

    def connect(self):
        """A connection of its own to the session bus."""
        return Gio.DBusConnection.new_for_address_sync(
            self.env["DBUS_SESSION_BUS_ADDRESS"],
            Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
            | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)

    # --- the bus ---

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

    def has_owner(self, name):
        try:
            reply = self.connection.call_sync(
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", GLib.Variant("(s)", (name,)), GLib.VariantType("(b)"),
                Gio.DBusCallFlags.NONE, 2000, None)
            return reply.unpack()[0]
        except GLib.Error:
            return False

    def own_name(self, name):
        """Holds `name` on a connection of its own, as another program would;
        the name goes when the returned connection is closed."""
        connection = self.connect()
        do_not_queue, primary_owner = 4, 1
        reply = connection.call_sync(
            "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
            "RequestName", GLib.Variant("(su)", (name, do_not_queue)), GLib.VariantType("(u)"),
            Gio.DBusCallFlags.NONE, 2000, None)
        if reply.unpack()[0] != primary_owner:
            connection.close_sync(None)
            raise RuntimeError(f"{name} is owned already")
        return connection

    def log(self, name=None):
        """A log file in the session's folder; the main program's by default."""
        name = name or self.main_log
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

    def start(self):
        raise NotImplementedError

    def focus(self, app):
        """Makes sure the fixture's window has the focus."""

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


# evdev codes of the US layout's keys.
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


class Keyboard:
    """Keys by name at a typist's pace; key() sends one evdev code."""

    def key(self, name, pressed):
        raise NotImplementedError

    def close(self):
        pass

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
