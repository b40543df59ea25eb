"""Keys for the desktop probes: XTest on the X display of the environment,
through the core keyboard or through one keyboard device (as a physical
keyboard types), and the layout group."""

import ctypes
import ctypes.util
import sys
import time

x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
xi = ctypes.CDLL(ctypes.util.find_library("Xi"))
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst"))
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XkbLockGroup.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeDeviceKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint,
                                         ctypes.c_int, ctypes.c_void_p, ctypes.c_int,
                                         ctypes.c_ulong]
XKB_USE_CORE_KBD = 0x0100


class XDeviceInfo(ctypes.Structure):
    _fields_ = [("id", ctypes.c_ulong), ("type", ctypes.c_ulong), ("name", ctypes.c_char_p),
                ("num_classes", ctypes.c_int), ("use", ctypes.c_int),
                ("inputclassinfo", ctypes.c_void_p)]


xi.XListInputDevices.restype = ctypes.POINTER(XDeviceInfo)
xi.XListInputDevices.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int)]
xi.XOpenDevice.restype = ctypes.c_void_p
xi.XOpenDevice.argtypes = [ctypes.c_void_p, ctypes.c_ulong]

display = x11.XOpenDisplay(None)
if not display:
    sys.exit("probe: cannot open the X display")


def open_device(name):
    """The input device of that name, or None."""
    count = ctypes.c_int(0)
    devices = xi.XListInputDevices(display, ctypes.byref(count))
    for i in range(count.value):
        if devices[i].name == name.encode():
            return xi.XOpenDevice(display, devices[i].id)
    return None


def keycode(name):
    return x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))


def key(code, down, device=None):
    if device:
        xtst.XTestFakeDeviceKeyEvent(display, device, code, 1 if down else 0, None, 0, 0)
    else:
        xtst.XTestFakeKeyEvent(display, code, 1 if down else 0, 0)
    x11.XSync(display, 0)


def tap(code, hold=0.01, device=None):
    key(code, True, device)
    time.sleep(hold)
    key(code, False, device)


def english_layout():
    # A correction switches to Russian; the next word is typed in English.
    x11.XkbLockGroup(display, XKB_USE_CORE_KBD, 0)
    x11.XSync(display, 0)
