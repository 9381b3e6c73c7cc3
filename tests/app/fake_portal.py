#!/usr/bin/python3
"""A desktop portal that answers only the colour scheme, on the session bus of the caller (run
it under dbus-run-session). Usage: fake_portal.py SCHEME PROGRAM [ARGS...]: serves the portal,
runs the program, prints its output and exits with its code."""
import subprocess
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            return dbus.UInt32(self.scheme, variant_level=1)
        raise dbus.exceptions.DBusException("org.freedesktop.portal.Error.NotFound")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    portal = Settings(bus, int(sys.argv[1]))
    loop = GLib.MainLoop()
    result = {}

    def run():
        p = subprocess.run(sys.argv[2:], capture_output=True, text=True, timeout=20)
        result["p"] = p
        GLib.idle_add(loop.quit)

    threading.Thread(target=run, daemon=True).start()
    loop.run()
    del name, portal
    p = result["p"]
    sys.stdout.write(p.stdout)
    sys.stderr.write(p.stderr)
    return p.returncode


if __name__ == "__main__":
    sys.exit(main())
