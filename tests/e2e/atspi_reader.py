#!/usr/bin/python3
"""Reads the player's page as assistive technology does, over the accessibility bus's AT-SPI D-Bus
API, for the end-to-end tests: a command per run, its answer as JSON on standard output.

  tree             every node of the page: role, name, description, states, value, actions
  press ROLE NAME  runs the first action of the node with that role and name

The page lives in the web process, which serves its own tree on the accessibility bus under a
name of its own; it is found there by that name.
"""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

ACCESSIBLE = "org.a11y.atspi.Accessible"
# AT-SPI's state numbers of the states the tests read.
STATES = {11: "focusable", 12: "focused", 20: "pressed", 4: "checked", 23: "selected"}


def accessibility_bus():
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    (address,) = session.call_sync(
        "org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
        GLib.VariantType("(s)"), Gio.DBusCallFlags.NONE, -1, None).unpack()
    flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
             | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
    return Gio.DBusConnection.new_for_address_sync(address, flags, None, None)


def call(bus, name, path, interface, method, args=None, reply=None):
    return bus.call_sync(name, path, interface, method, args,
                         GLib.VariantType(reply) if reply else None,
                         Gio.DBusCallFlags.NONE, 5000, None).unpack()


def prop(bus, name, path, interface, key):
    try:
        (value,) = call(bus, name, path, "org.freedesktop.DBus.Properties", "Get",
                        GLib.Variant("(ss)", (interface, key)), "(v)")
        return value
    except GLib.Error:
        return None


def web_root(bus):
    (names,) = call(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                    "org.freedesktop.DBus", "ListNames", None, "(as)")
    web = [n for n in names if "WebProcess" in n]
    if not web:
        raise SystemExit("no web process on the accessibility bus")
    name = web[0]
    (xml,) = call(bus, name, "/org/a11y/webkit/accessible", "org.freedesktop.DBus.Introspectable",
                  "Introspect", None, "(s)")
    nodes = Gio.DBusNodeInfo.new_for_xml(xml).nodes
    return name, "/org/a11y/webkit/accessible/" + nodes[0].path


def describe(bus, name, path, depth):
    (number,) = call(bus, name, path, ACCESSIBLE, "GetRole", None, "(u)")
    role = Atspi.role_get_name(Atspi.Role(number))
    (words,) = call(bus, name, path, ACCESSIBLE, "GetState", None, "(au)")
    bits = words[0] | (words[1] << 32)
    (interfaces,) = call(bus, name, path, ACCESSIBLE, "GetInterfaces", None, "(as)")
    node = {
        "depth": depth,
        "path": path,
        "role": role,
        "name": prop(bus, name, path, ACCESSIBLE, "Name") or "",
        "description": prop(bus, name, path, ACCESSIBLE, "Description") or "",
        "states": [label for bit, label in STATES.items() if bits & (1 << bit)],
    }
    if "org.a11y.atspi.Value" in interfaces:
        node["value"] = {key: prop(bus, name, path, "org.a11y.atspi.Value", key)
                         for key in ("MinimumValue", "MaximumValue", "CurrentValue", "Text")}
    if "org.a11y.atspi.Action" in interfaces:
        count = prop(bus, name, path, "org.a11y.atspi.Action", "NActions") or 0
        node["actions"] = [call(bus, name, path, "org.a11y.atspi.Action", "GetName",
                                GLib.Variant("(i)", (i,)), "(s)")[0] for i in range(count)]
    (attributes,) = call(bus, name, path, ACCESSIBLE, "GetAttributes", None, "(a{ss})")
    node["attributes"] = attributes
    return node


def walk(bus, name, path, depth=0, out=None):
    out = [] if out is None else out
    out.append(describe(bus, name, path, depth))
    (children,) = call(bus, name, path, ACCESSIBLE, "GetChildren", None, "(a(so))")
    for child_name, child_path in children:
        walk(bus, child_name, child_path, depth + 1, out)
    return out


def main():
    bus = accessibility_bus()
    name, root = web_root(bus)
    nodes = walk(bus, name, root)
    if sys.argv[1] == "tree":
        print(json.dumps(nodes))
    elif sys.argv[1] == "press":
        role, label = sys.argv[2], sys.argv[3]
        node = next(n for n in nodes if n["role"] == role and n["name"] == label)
        (done,) = call(bus, name, node["path"], "org.a11y.atspi.Action", "DoAction",
                       GLib.Variant("(i)", (0,)), "(b)")
        print(json.dumps({"pressed": node["name"], "done": done}))


main()
