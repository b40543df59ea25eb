#!/usr/bin/env python3
"""A window titled "Koravel GTK fixture" of the application
"org.koravel.GtkFixture", with two entries, "plain" (focused) and "secret"
(a password entry), in GTK 3 or GTK 4.

    gtk_fixture.py 3|4 REPORT [TEXT]

The plain entry starts with TEXT. REPORT gets the plain entry's text whenever
it changes and once the entry has the keyboard focus; REPORT.secret gets the
password entry's text whenever that changes. Both are written whole, by
renaming a finished file over them.
"""

import os
import sys

import gi

version = sys.argv[1]
gi.require_version("Gtk", "3.0" if version == "3" else "4.0")
from gi.repository import Gio, Gtk  # noqa: E402

report = sys.argv[2]
text = sys.argv[3] if len(sys.argv) > 3 else ""


def write(path, value):
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as file:
        file.write(value)
    os.replace(partial, path)


def activate(application):
    window = Gtk.ApplicationWindow(application=application, title="Koravel GTK fixture")
    window.set_default_size(400, 120)
    plain = Gtk.Entry()
    plain.set_text(text)
    secret = Gtk.Entry()
    secret.set_visibility(False)
    secret.set_text("hunter2")
    secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
    plain.connect("changed", lambda entry: write(report, entry.get_text()))
    secret.connect("changed", lambda entry: write(report + ".secret", entry.get_text()))
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    if version == "3":
        box.pack_start(plain, False, False, 0)
        box.pack_start(secret, False, False, 0)
        window.add(box)
        plain.connect("focus-in-event", lambda entry, event: write(report, entry.get_text()))
        window.show_all()
    else:
        box.append(plain)
        box.append(secret)
        window.set_child(box)
        focus = Gtk.EventControllerFocus()
        focus.connect("enter", lambda controller: write(report, plain.get_text()))
        plain.add_controller(focus)
        window.present()
    plain.grab_focus()


application = Gtk.Application(
    application_id="org.koravel.GtkFixture", flags=Gio.ApplicationFlags.NON_UNIQUE
)
application.connect("activate", activate)
application.run(None)
