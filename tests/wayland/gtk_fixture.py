#!/usr/bin/env python3
"""A window titled "Koravel GTK fixture" with two entries, "plain" (focused)
and "secret" (a password entry), in GTK 3 or GTK 4.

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
from gi.repository import GLib, Gtk  # noqa: E402

report = sys.argv[2]
text = sys.argv[3] if len(sys.argv) > 3 else ""


def write(path, value):
    partial = path + ".partial"
    with open(partial, "w", encoding="utf-8") as file:
        file.write(value)
    os.replace(partial, path)


def text_of(entry):
    return entry.get_text()


plain = Gtk.Entry()
plain.set_text(text)
secret = Gtk.Entry()
secret.set_visibility(False)
secret.set_text("hunter2")
if version == "4":
    secret.set_input_purpose(Gtk.InputPurpose.PASSWORD)
plain.connect("changed", lambda entry: write(report, text_of(entry)))
secret.connect("changed", lambda entry: write(report + ".secret", text_of(entry)))

box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
if version == "3":
    box.pack_start(plain, False, False, 0)
    box.pack_start(secret, False, False, 0)
    window = Gtk.Window(title="Koravel GTK fixture")
    window.add(box)
    window.connect("destroy", Gtk.main_quit)
    plain.connect("focus-in-event", lambda entry, event: write(report, text_of(entry)))
else:
    box.append(plain)
    box.append(secret)
    window = Gtk.Window(title="Koravel GTK fixture")
    window.set_child(box)
    focus = Gtk.EventControllerFocus()
    focus.connect("enter", lambda controller: write(report, text_of(plain)))
    plain.add_controller(focus)
window.set_default_size(400, 120)

if version == "3":
    window.show_all()
    plain.grab_focus()
    Gtk.main()
else:
    loop = GLib.MainLoop()
    window.connect("close-request", lambda w: loop.quit() or False)
    window.present()
    plain.grab_focus()
    loop.run()
