"""A private X11 desktop with IBus, for the IBus engine's tests on X11.

Xvfb with openbox, a private session bus, and ibus-daemon (no panel) with the
Koravel component on IBUS_COMPONENT_PATH and the engine chosen for every
field; GTK applications reach it through GTK_IM_MODULE=ibus. Keys are typed
through XTest, as a user's. Only the processes started here are stopped, by
pid.
"""

import ctypes
import ctypes.util
import glob
import os
import shutil
import subprocess

from private_session import KEYCODES, Keyboard, PrivateSession, wait_until

REQUIRED_PROGRAMS = ["Xvfb", "openbox", "xprop", "xdotool", "dbus-daemon", "ibus-daemon", "ibus"]


def missing_programs(gtk_version):
    missing = [p for p in REQUIRED_PROGRAMS if shutil.which(p) is None]
    if not ctypes.util.find_library("Xtst"):
        missing.append("libXtst")
    if not glob.glob(f"/usr/lib/*/gtk-{gtk_version}.0/*/immodules/*im-ibus.so"):
        missing.append(f"IBus for GTK {gtk_version} (ibus-gtk{gtk_version})")
    return missing


class XTestKeyboard(Keyboard):
    """Keys through XTest on a connection of its own."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        self.xtest = ctypes.CDLL(ctypes.util.find_library("Xtst"))
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        for function in (self.x11.XFlush, self.x11.XCloseDisplay):
            function.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.xtest.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                                 ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(display.encode())
        if not self.display:
            raise RuntimeError(f"no connection to {display}")

    def key(self, name, pressed):
        # X keycodes are evdev codes plus 8.
        self.xtest.XTestFakeKeyEvent(self.display, KEYCODES[name] + 8, pressed, 0)
        self.x11.XSync(self.display, 0)

    def close(self):
        self.x11.XCloseDisplay(self.display)


class X11IbusSession(PrivateSession):
    main_log = "ibus-daemon.log"

    def __init__(self, component_dir, engine="koravel", defaults=None, before_engine=None):
        """`before_engine` runs with the session once the bus and IBus are up,
        before the engine is started."""
        super().__init__(component_dir, engine, defaults, prefix="koravel-x11-ibus-")
        self.before_engine = before_engine

    def start(self):
        self.start_environment()
        self.env["XDG_SESSION_TYPE"] = "x11"
        self._start_x()
        log = open(os.path.join(self.root, self.main_log), "w")
        self.spawn(["ibus-daemon", "--panel=disable", "--cache=refresh"],
                   extra_env={"IBUS_COMPONENT_PATH":
                              f"{self.component_dir}:/usr/share/ibus/component",
                              "KORAVEL_IBUS_LOG": os.path.join(self.root, "engine.log")},
                   stdout=log, stderr=subprocess.STDOUT)
        if not wait_until(lambda: self.has_owner("org.freedesktop.IBus"), 30):
            raise RuntimeError("the IBus daemon did not come up")
        if self.before_engine:
            self.before_engine(self)
        if not wait_until(self.choose_engine, 30, step=0.3):
            raise RuntimeError(f"the IBus daemon does not know the engine {self.engine}")
        self.env.update({"GTK_IM_MODULE": "ibus", "XMODIFIERS": "@im=ibus",
                         "GDK_BACKEND": "x11"})
        self.keyboard = XTestKeyboard(self.env["DISPLAY"])

    def _start_x(self):
        read, write = os.pipe()
        self.spawn(["Xvfb", "-displayfd", str(write), "-screen", "0", "1024x768x24",
                    "-nolisten", "tcp", "-noreset"], pass_fds=(write,))
        os.close(write)
        with os.fdopen(read) as answer:
            number = answer.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.env["DISPLAY"] = f":{number}"
        # A window manager gives the test window the focus; it is there once
        # it names itself on the root window.
        self.spawn(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

        def managed():
            shown = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                   env=self.env, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, text=True).stdout
            return "window id" in shown
        if not wait_until(managed, 10, step=0.1):
            raise RuntimeError("openbox did not start")

    def choose_engine(self):
        """Makes the engine the one every field gets; false while IBus lacks it."""
        try:
            self.run(["ibus", "engine", self.engine], timeout=5)
            return self.run(["ibus", "engine"], timeout=5).stdout.strip() == self.engine
        except (subprocess.CalledProcessError, subprocess.TimeoutExpired):
            return False

    def focus(self, app):
        """Gives the fixture's window the focus, as a click would: a busy
        openbox may map it without."""
        subprocess.run(["xdotool", "search", "--sync", "--name", "^Koravel fixture$",
                        "windowactivate", "--sync"], env=self.env, timeout=10,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
