"""The IBus engine with a GTK 3 or GTK 4 field.

Under a headless GNOME Wayland session (gnome): corrections by double Shift
and the hot keys, the automatic mode, the layout that follows a correction,
the toggle chord, password fields. On X11 with IBus (x11): the engine lets the
keys through while the tray application runs, and corrects again once it has
quit.

usage: ibus_engine_test.py gnome|x11 GTK_VERSION COMPONENT_DIR
Exit status 77 when the programs it needs are not installed.
"""

import base64
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gnome_session  # noqa: E402
import x11_ibus_session  # noqa: E402
from private_session import SKIP, wait_until  # noqa: E402


def bool_default(value):
    return {"type": "bool", "value": value}


DEFAULTS = {"autoEnabled": bool_default(True), "keyboardUndo.v1": bool_default(True)}


# Steps of a case: each takes the session and the fixture.
def keys(text):
    return lambda session, app: session.keyboard.type(text)


def double_shift(session, app):
    session.keyboard.double_shift()


def chord(*names):
    return lambda session, app: session.keyboard.chord(*names)


def tap(name):
    return lambda session, app: session.keyboard.tap(name)


def pause(seconds):
    return lambda session, app: time.sleep(seconds)


def string_default(value):
    return {"type": "string", "value": value}


def app_modes_default(modes):
    document = json.dumps({"appModes": modes, "ignoredWords": []}).encode()
    return {"type": "bytes", "value": base64.b64encode(document).decode()}


def settings(**values):
    """Writes the defaults as the settings window does; the engine follows."""
    def step(session, app):
        defaults = dict(DEFAULTS)
        defaults.update(values)
        session.write_defaults(defaults)
        time.sleep(0.5)
    return step


class Mismatch(Exception):
    pass


def expect(text, field="text", timeout=3):
    def step(session, app):
        shown = app.wait_text(text, field, timeout)
        if shown != text:
            raise Mismatch(f"{field} shows {shown!r}, expected {text!r}")
        # The layout switch follows the confirmation of the replacement.
        time.sleep(0.3)
    return step


def one_of(*texts, timeout=3):
    """Settles on one of the texts: a correction made or refused, never damage."""
    def step(session, app):
        deadline = time.monotonic() + timeout
        shown = app.fields["text"]
        while time.monotonic() < deadline:
            shown = app.settle(0.2)["text"]
            if shown in texts:
                return
        raise Mismatch(f"text shows {shown!r}, expected one of {texts!r}")
    return step


def stays(text, field="text", seconds=1.0):
    def step(session, app):
        shown = app.settle(seconds)[field]
        if shown != text:
            raise Mismatch(f"{field} shows {shown!r}, expected it to stay {text!r}")
    return step


def engine_status(**expected):
    """The engine's published status (org.koravel.Engine on the session bus)."""
    def step(session, app):
        shown = session.engine_status()
        for name, value in expected.items():
            if shown.get(name) != value:
                raise Mismatch(f"the engine's {name} is {shown.get(name)!r}, expected {value!r}")
    return step


TOGGLE = chord("Alt_L", "Shift_L")

CASES = [
    ("last word by double Shift, and the layout follows",
     [keys("ghbdtn"), expect("ghbdtn"), engine_status(Layout="en"), double_shift,
      expect("привет"), keys(" rfr"), expect("привет как"),
      engine_status(Layout="ru", Application="org.koravel.TextFixture",
                    Status="Раскладка исправлена · повторите Двойной Shift для обратной замены")]),
    ("the same gesture again reverses it",
     [keys("ghbdtn"), expect("ghbdtn"), double_shift, expect("привет"),
      double_shift, expect("ghbdtn")]),
    # GTK 3 reports no selection through the input method (its surrounding
    # text has the cursor only): the caret is then at the start, before any word.
    ("a selection",
     [keys("ghbdtn"), expect("ghbdtn"), chord("Shift_L", "Home"), pause(0.2),
      double_shift, {"4": expect("привет"), "3": stays("ghbdtn")}]),
    # Typed at once after the gesture: held while the correction writes.
    ("keys typed right after the trigger follow the correction",
     [keys("ghbdtn"), expect("ghbdtn"), double_shift, keys("d"), one_of("приветв", "ghbdtnd")]),
    ("undo by Control+Alt+Z",
     [keys("ghbdtn"), expect("ghbdtn"), double_shift, expect("привет"),
      chord("Control_L", "Alt_L", "z"), expect("ghbdtn")]),
    ("the character left of the caret by Control+Alt+period",
     [keys("ghbdtn"), expect("ghbdtn"), chord("Control_L", "Alt_L", "."), expect("ghbdtт")]),
    ("automatic correction of a wrong-layout sentence",
     [keys("ghbdtn rfr ltkf "), expect("привет как дела ", timeout=5)]),
    ("the toggle chord switches the layout both ways",
     [TOGGLE, keys("ghbdtn"), expect("привет"), TOGGLE, keys(" hello"),
      expect("привет hello")]),
    # No spaces: the automatic mode would correct the words.
    ("a toggle chord chosen in the settings, taken up while the engine runs",
     [settings(**{"toggleKey.v1": string_default("control-shift")}), TOGGLE, keys("ghbdtn"), expect("ghbdtn"),
      chord("Control_L", "Shift_L"), keys("ghbdtn"), expect("ghbdtnпривет"),
      settings(), chord("Control_L", "Shift_L"), keys("a"), expect("ghbdtnприветф"),
      TOGGLE, keys("a"), expect("ghbdtnприветфa"),
      settings(**{"toggleKey.v1": string_default("none")}), TOGGLE,
      chord("Control_L", "Shift_L"), keys("a"), expect("ghbdtnприветфaa")]),
    # The fixture's identifier is the one its GApplication owns on the bus.
    ("no correction in an application whose mode is disabled",
     [settings(**{"correctionPreferences.v1":
                  app_modes_default({"org.koravel.TextFixture": "disabled"})}),
      keys("ghbdtn"), expect("ghbdtn"), double_shift, stays("ghbdtn"),
      settings(), double_shift, expect("привет")]),
    ("a password field gets the keys as they are and is never corrected",
     [TOGGLE, tap("Tab"), pause(0.3), keys("ghbdtn"), expect("ghbdtn", "password"),
      double_shift, stays("ghbdtn", "password"), stays("", "text", 0.1)]),
]


# The tray application's single-instance name, held by a stand-in.
TRAY_NAME = "local.ardel.Koravel"
STANDING_ASIDE = "Исправляет программа Koravel в трее, метод ввода пропускает клавиши"
TAKING_OVER = "Программа Koravel в трее закрыта, исправляет метод ввода"


# The stand-in's connection while it holds the name.
tray = {}


def hold_tray_name(session):
    tray["connection"] = session.own_name(TRAY_NAME)


def release_tray_name():
    """Lets the name go, if it is still held: the stand-in quits."""
    connection = tray.pop("connection", None)
    if connection and not connection.is_closed():
        connection.close_sync(None)


def stands_aside(session, app):
    if not wait_until(lambda: session.engine_status().get("StandsAside") is True, 3):
        raise Mismatch("the engine does not stand aside for the tray application")
    engine_status(Status=STANDING_ASIDE)(session, app)


def tray_starts(session, app):
    hold_tray_name(session)
    stands_aside(session, app)


def tray_quits(session, app):
    release_tray_name()
    if not wait_until(lambda: session.engine_status().get("StandsAside") is False, 3):
        raise Mismatch("the engine still stands aside after the tray application quit")
    engine_status(Status=TAKING_OVER)(session, app)


# On X11 the tray application corrects every window itself: while it runs, the
# engine lets every key through, so that no word is corrected twice.
X11_CASES = [
    ("no correction while the tray application runs, and again once it quits",
     [tray_starts, keys("rfr ghbdtn"), stays("rfr ghbdtn"), double_shift, stays("rfr ghbdtn"),
      chord("Control_L", "Alt_L", "."), stays("rfr ghbdtn"),
      tray_quits, double_shift, expect("rfr привет"), engine_status(Layout="ru")]),
    # The engine's Russian layout types its letters itself; standing aside, it
    # leaves the key to the X keyboard (QWERTY here).
    ("the keys go on as the X keyboard types them",
     [TOGGLE, keys("a"), expect("ф"), tray_starts, keys("a"), expect("фa"), TOGGLE, keys("a"),
      expect("фaa"), tray_quits, keys("a"), expect("фaaф")]),
]

# The session's tray application and IBus start together: the engine comes
# second here, and stands aside from the start.
X11_TRAY_FIRST_CASES = [
    ("an engine started while the tray application runs stands aside at once",
     [stands_aside, keys("ghbdtn"), double_shift, stays("ghbdtn"),
      tray_quits, double_shift, expect("привет")]),
]

# Each desktop's runs: the session, how it starts, and the cases in it.
DESKTOPS = {
    "gnome": (gnome_session.missing_programs,
              [(gnome_session.GnomeSession, {}, CASES)]),
    "x11": (x11_ibus_session.missing_programs,
            [(x11_ibus_session.X11IbusSession, {}, X11_CASES),
             (x11_ibus_session.X11IbusSession, {"before_engine": hold_tray_name},
              X11_TRAY_FIRST_CASES)]),
}


def english_layout(session, app):
    """Puts the engine back to EN: a probe key shows which layout is on."""
    session.keyboard.type("f")
    shown = app.wait_text("f", timeout=1)
    session.keyboard.tap("BackSpace")
    if shown != "f":
        session.keyboard.chord("Alt_L", "Shift_L")
    app.wait_text("")


def toolkit_available(gtk_version):
    try:
        import gi
        gi.require_version("Gtk", f"{gtk_version}.0")
        return True
    except (ImportError, ValueError):
        return False


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in DESKTOPS:
        print(__doc__)
        return 2
    desktop, gtk_version, component_dir = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    missing_programs, runs = DESKTOPS[desktop]
    missing = missing_programs(gtk_version)
    if not toolkit_available(gtk_version):
        missing.append(f"GTK {gtk_version} for Python (gir1.2-gtk-{gtk_version}.0, python3-gi)")
    if missing:
        print("skipped: not installed: " + " ".join(missing))
        return SKIP

    failures = []
    for session_type, options, cases in runs:
        try:
            with session_type(component_dir, defaults=DEFAULTS, **options) as session:
                failures += run_cases(session, gtk_version, cases)
        finally:
            release_tray_name()
    return 1 if failures else 0


def run_cases(session, gtk_version, cases):
    """Runs each case in a fixture of its own; the names of those that failed."""
    from fixture_app import FixtureApp

    failures = []
    for name, steps in cases:
        app = FixtureApp(session, gtk_version)
        try:
            if not app.wait_ready():
                raise Mismatch("the fixture did not start")
            session.focus(app)
            time.sleep(0.3)
            english_layout(session, app)
            for step in steps:
                if isinstance(step, dict):
                    step = step[gtk_version]
                step(session, app)
            print(f"ok: GTK {gtk_version}: {name}")
        except Mismatch as error:
            failures.append(name)
            print(f"FAILED: GTK {gtk_version}: {name}: {error}")
        finally:
            release_tray_name()
            session.stop_process(app.process)
    if failures:
        print(session.log("engine.log"))
    return failures


if __name__ == "__main__":
    sys.exit(main())
