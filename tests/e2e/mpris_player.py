#!/usr/bin/env python3
"""A media player on the session bus for the tests: it owns
"org.mpris.MediaPlayer2.<name>", answers the MPRIS properties and methods
(what playerctl uses) and announces changes with PropertiesChanged.

The test drives it through its standard input, one JSON object a line:
  {"player": {"PlaybackStatus": ["s", "Playing"], "Metadata": {"xesam:title": ["s", "Song"]}}}
  {"root": {"DesktopEntry": ["s", "fixture"]}}
sets those properties (each value a D-Bus signature and a value) and emits one
PropertiesChanged with exactly them, types as given (wrong ones too);
  {"position": 5000000}
sets the position in microseconds (answered, never announced);
  {"flood": 50}
emits that many PropertiesChanged of the metadata at once.
After each line it prints "ok", after taking its name "ready".

Options: --name NAME (no name at all with an empty one: its signals then come
from a sender that is no player), --desktop-entry ID, --identity TEXT.
"""

import argparse
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

ROOT = "org.mpris.MediaPlayer2"
PLAYER = "org.mpris.MediaPlayer2.Player"
PROPS = "org.freedesktop.DBus.Properties"
PATH = "/org/mpris/MediaPlayer2"


def typed(signature, value):
    """A D-Bus value of the signature given."""
    simple = {
        "s": dbus.String, "o": dbus.ObjectPath, "b": dbus.Boolean, "d": dbus.Double,
        "x": dbus.Int64, "t": dbus.UInt64, "i": dbus.Int32, "u": dbus.UInt32,
    }
    if signature in simple:
        if signature in "xtiu" and isinstance(value, float):
            value = int(value)
        return simple[signature](value)
    if signature.startswith("a") and len(signature) == 2:
        return dbus.Array([typed(signature[1], v) for v in value], signature=signature[1])
    if signature == "a{sv}":
        return dictionary(value)
    raise ValueError("unknown signature " + signature)


def dictionary(values):
    return dbus.Dictionary({k: typed(*v) if isinstance(v, list) else dictionary(v) for k, v in values.items()},
                           signature="sv")


class Player(dbus.service.Object):
    def __init__(self, bus, desktop_entry, identity):
        super().__init__(bus, PATH)
        self.props = {
            ROOT: {
                "Identity": dbus.String(identity), "CanQuit": dbus.Boolean(False),
                "CanRaise": dbus.Boolean(False), "HasTrackList": dbus.Boolean(False),
                "SupportedUriSchemes": dbus.Array([], signature="s"),
                "SupportedMimeTypes": dbus.Array([], signature="s"),
            },
            PLAYER: {
                "PlaybackStatus": dbus.String("Stopped"), "Rate": dbus.Double(1.0),
                "Metadata": dbus.Dictionary({}, signature="sv"), "Volume": dbus.Double(1.0),
                "Position": dbus.Int64(0), "MinimumRate": dbus.Double(1.0), "MaximumRate": dbus.Double(1.0),
                "CanGoNext": dbus.Boolean(True), "CanGoPrevious": dbus.Boolean(True),
                "CanPlay": dbus.Boolean(True), "CanPause": dbus.Boolean(True),
                "CanSeek": dbus.Boolean(False), "CanControl": dbus.Boolean(True),
            },
        }
        if desktop_entry:
            self.props[ROOT]["DesktopEntry"] = dbus.String(desktop_entry)

    def change(self, interface, changed):
        self.props[interface].update(changed)
        self.PropertiesChanged(interface, changed, dbus.Array([], signature="s"))

    def set_status(self, status):
        self.change(PLAYER, {"PlaybackStatus": dbus.String(status)})

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self.props[interface][name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return dbus.Dictionary(self.props.get(interface, {}), signature="sv")

    @dbus.service.method(PROPS, in_signature="ssv")
    def Set(self, interface, name, value):
        self.change(interface, {name: value})

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, interface, changed, invalidated):
        pass

    @dbus.service.method(ROOT)
    def Raise(self):
        pass

    @dbus.service.method(ROOT)
    def Quit(self):
        pass

    @dbus.service.method(PLAYER)
    def Play(self):
        self.set_status("Playing")

    @dbus.service.method(PLAYER)
    def Pause(self):
        self.set_status("Paused")

    @dbus.service.method(PLAYER)
    def PlayPause(self):
        self.set_status("Paused" if self.props[PLAYER]["PlaybackStatus"] == "Playing" else "Playing")

    @dbus.service.method(PLAYER)
    def Stop(self):
        self.set_status("Stopped")

    @dbus.service.method(PLAYER)
    def Next(self):
        pass

    @dbus.service.method(PLAYER)
    def Previous(self):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--name", default="fixture")
    parser.add_argument("--desktop-entry", default="")
    parser.add_argument("--identity", default="Fixture")
    args = parser.parse_args()

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    player = Player(bus, args.desktop_entry, args.identity)
    name = dbus.service.BusName(ROOT + "." + args.name, bus) if args.name else None
    loop = GLib.MainLoop()

    def on_line(channel, condition):
        line = sys.stdin.readline()
        if not line:
            loop.quit()
            return False
        command = json.loads(line)
        for key, interface in (("root", ROOT), ("player", PLAYER)):
            if key in command:
                player.change(interface, dictionary(command[key]))
        if "position" in command:
            player.props[PLAYER]["Position"] = dbus.Int64(command["position"])
        for _ in range(command.get("flood", 0)):
            player.PropertiesChanged(PLAYER, {"Metadata": player.props[PLAYER]["Metadata"]},
                                     dbus.Array([], signature="s"))
        bus.flush()
        print("ok", flush=True)
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()
