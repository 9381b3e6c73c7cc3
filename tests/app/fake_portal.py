#!/usr/bin/python3
"""A desktop portal that answers only the colour scheme, on the session bus of the caller (run
it under dbus-run-session). Usage: fake_portal.py SCHEME PROGRAM [ARGS...]: serves the portal,
runs the program, prints its output and exits with its code. SCHEME "A>B" answers A, and 300 ms
after the first read switches to B and signals the change."""
import subprocess
import sys
import threading

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib


class Settings(dbus.service.Object):
    def __init__(self, bus, scheme, later=None):
        super().__init__(bus, "/org/freedesktop/portal/desktop")
        self.scheme = scheme
        self.later = later

    def switch(self):
        self.scheme = self.later
        self.SettingChanged("org.freedesktop.appearance", "color-scheme", dbus.UInt32(self.later, variant_level=1))
        return False

    @dbus.service.signal("org.freedesktop.portal.Settings", signature="ssv")
    def SettingChanged(self, namespace, key, value):
        pass

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, namespace, key):
        if namespace == "org.freedesktop.appearance" and key == "color-scheme":
            if self.later is not None and self.scheme != self.later:
                GLib.timeout_add(300, self.switch)
            return dbus.UInt32(self.scheme, variant_level=1)
        raise dbus.exceptions.DBusException("org.freedesktop.portal.Error.NotFound")


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)
    first, _, later = sys.argv[1].partition(">")
    portal = Settings(bus, int(first), int(later) if later else None)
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
