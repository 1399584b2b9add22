#!/usr/bin/python3
"""A stand-in of the login manager for the sleep and wake observer's tests.

Connects twice to the bus whose address is the first argument: the first
connection owns "org.freedesktop.login1", the second owns nothing. Reads
commands from standard input, one a line, and answers "done <command>" once
the daemon has routed what the command sent:
  sleep / wake      PrepareForSleep(true / false) from the owner
  impostor-sleep    PrepareForSleep(true) from the other connection
  release / own     the owner gives up / takes the name again
"""
import sys

import dbus
import dbus.bus
import dbus.lowlevel

NAME = "org.freedesktop.login1"


def round_trip(conn):
    # The daemon answers after it has routed everything sent before.
    conn.call_blocking("org.freedesktop.DBus", "/org/freedesktop/DBus",
                       "org.freedesktop.DBus", "GetId", "", ())


def emit(conn, value):
    message = dbus.lowlevel.SignalMessage("/org/freedesktop/login1",
                                          "org.freedesktop.login1.Manager",
                                          "PrepareForSleep")
    message.append(dbus.Boolean(value))
    conn.send_message(message)
    conn.flush()
    round_trip(conn)


def main():
    address = sys.argv[1]
    owner = dbus.bus.BusConnection(address)
    impostor = dbus.bus.BusConnection(address)
    if owner.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != \
            dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
        print("error cannot own the name", flush=True)
        return 1
    print("ready", flush=True)
    for line in sys.stdin:
        command = line.strip()
        if command == "sleep":
            emit(owner, True)
        elif command == "wake":
            emit(owner, False)
        elif command == "impostor-sleep":
            emit(impostor, True)
        elif command == "release":
            owner.release_name(NAME)
            round_trip(owner)
        elif command == "own":
            owner.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
            round_trip(owner)
        elif command == "quit":
            break
        print("done " + command, flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
