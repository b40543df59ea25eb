"""Runs the text fixture inside a session and follows what it reports."""

import json
import os
import queue
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class FixtureApp:
    def __init__(self, session, gtk_version):
        self.fields = {"text": "", "password": ""}
        self.events = queue.Queue()
        self.process = session.spawn(
            [sys.executable, os.path.join(HERE, "text_fixture.py"), str(gtk_version)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ready = False
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            try:
                self.events.put(json.loads(line))
            except ValueError:
                pass

    def _drain(self, timeout):
        try:
            event = self.events.get(timeout=timeout)
        except queue.Empty:
            return
        if event.get("ready"):
            self.ready = True
        if "field" in event:
            self.fields[event["field"]] = event["text"]

    def wait_ready(self, timeout=20):
        deadline = time.monotonic() + timeout
        while not self.ready and time.monotonic() < deadline:
            self._drain(0.1)
        return self.ready

    def wait_text(self, expected, field="text", timeout=3):
        """Waits until the field shows `expected`; answers what it shows then."""
        deadline = time.monotonic() + timeout
        while self.fields[field] != expected and time.monotonic() < deadline:
            self._drain(0.05)
        return self.fields[field]

    def settle(self, seconds=0.3):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self._drain(0.05)
        return self.fields
