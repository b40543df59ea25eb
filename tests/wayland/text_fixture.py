"""A GTK window with a text entry and a password entry for the Wayland tests.

Run as `text_fixture.py 3` or `text_fixture.py 4` (the GTK version). Every
change and focus move is printed as one JSON line on standard output; the
entry has the focus at start, Tab moves it to the password entry.
"""

import json
import sys

version = sys.argv[1] if len(sys.argv) > 1 else "4"
import gi  # noqa: E402

gi.require_version("Gtk", "3.0" if version == "3" else "4.0")
from gi.repository import GLib, Gtk  # noqa: E402


def report(**values):
    print(json.dumps(values, ensure_ascii=False), flush=True)


def watch(entry, name):
    entry.connect("changed", lambda e: report(field=name, text=e.get_text()))


def build(window):
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    entry = Gtk.Entry()
    password = Gtk.Entry()
    password.set_visibility(False)
    password.set_input_purpose(Gtk.InputPurpose.PASSWORD)
    watch(entry, "text")
    watch(password, "password")
    for widget in (entry, password):
        if version == "3":
            box.pack_start(widget, False, False, 0)
        else:
            box.append(widget)
    if version == "3":
        window.add(box)
    else:
        window.set_child(box)
    return entry


def ready():
    report(ready=True)
    return GLib.SOURCE_REMOVE


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Koravel fixture")
    entry = build(window)
    if version == "3":
        window.show_all()
    else:
        window.present()
    entry.grab_focus()
    GLib.timeout_add(300, ready)


# An application id of its own, as the per-application modes see it.
app = Gtk.Application(application_id="org.koravel.TextFixture")
app.connect("activate", activate)
app.run([])
