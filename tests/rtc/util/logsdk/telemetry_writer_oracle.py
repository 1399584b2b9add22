#!/usr/bin/python3
"""Independent oracle of the telemetry event writer: Debian's python3-protobuf
with classes that protoc --python_out makes from the project's schema.

  telemetry_writer_oracle.py config <source root> <work dir> <app id>
      Writes <work dir>/config.bin: a ConfigFromServer for <app id> that
      denies, per event key, every checked field of the writer's methods
      (tests/data/logsdk/telemetry_writer_methods.tsv).
  telemetry_writer_oracle.py check <source root> <work dir> <pass>...
      Reads <work dir>/<pass>_<n>.bin (the record of method n, in table
      order) and <pass>_<n>.args (its room key and arguments, one a line as
      kind, tab, value) and checks each record: the event key and the
      envelope case, the Common stamps (9, 16, 19, 1181) and the template's
      identity, the copied RoomInfo, every field the arguments set, and, in a
      pass named "denied", the checked fields absent and the others present.
      <work dir>/expect.txt holds "time_ms", "server_ms" and "device_id".
Exits 0 when everything holds, 1 with one line per difference otherwise.
"""
import os
import struct
import subprocess
import sys

try:
    from google.protobuf import descriptor  # noqa: F401
except ImportError:
    print("python3-protobuf is missing: bash scripts/install_deps.sh installs it")
    sys.exit(1)

PROTO_DIR = "rtc/util/logsdk/proto"
errors = []


def fail(text):
    errors.append(text)


def load_classes(root, work):
    out = os.path.join(work, "py")
    os.makedirs(out, exist_ok=True)
    protos = sorted(os.path.join(root, PROTO_DIR, p)
                    for p in os.listdir(os.path.join(root, PROTO_DIR))
                    if p.endswith(".proto"))
    subprocess.run(["protoc", "--proto_path=" + root, "--python_out=" + out] +
                   protos, check=True)
    sys.path.insert(0, os.path.join(out, PROTO_DIR))
    sys.path.insert(0, out)
    from rtc.util.logsdk.proto import log_sdk_config_pb2, log_wrapper_pb2
    return log_sdk_config_pb2, log_wrapper_pb2


def read_methods(root):
    rows = []
    path = os.path.join(root, "tests/data/logsdk/telemetry_writer_methods.tsv")
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            method, key, room, params, checked = line.rstrip("\n").split("\t")
            rows.append({
                "method": method, "key": int(key), "room": room == "1",
                "params": params.split(",") if params else [],
                "checked": {int(c) for c in checked.split(",") if c},
            })
    return rows


def make_config(root, work, app_id):
    config_pb2, _ = load_classes(root, work)
    config = config_pb2.ConfigFromServer()
    config.rtc_app_id = app_id
    for row in read_methods(root):
        if not row["checked"]:
            continue
        rule = config.event_deny_config[row["key"]]
        rule.deny_type = config_pb2.EventDenyConfig.FIELDLIST
        for field in row["checked"]:
            rule.field_list[field] = True
    with open(os.path.join(work, "config.bin"), "wb") as f:
        f.write(config.SerializeToString())


def read_args(path):
    args = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            kind, _, value = line.rstrip("\n").partition("\t")
            args.append((kind, value))
    return args


def same(kind, text, value):
    if kind == "s":
        return value == text
    if kind in ("i32", "i64"):
        return int(value) == int(text)
    if kind == "b":
        return bool(value) == (text == "1")
    if kind == "f":
        # Both sides as 32-bit floats.
        return struct.pack("<f", value) == struct.pack("<f", float(text))
    return False


def check_record(wrapper_pb2, row, data, args, expect, denied, where):
    envelope = wrapper_pb2.LogWrapper()
    try:
        envelope.ParseFromString(data)
    except Exception as e:  # noqa: BLE001
        fail("%s: does not parse: %s" % (where, e))
        return
    common = envelope.common
    if not envelope.HasField("common"):
        fail("%s: no field 1" % where)
    if not common.HasField("event_key") or common.event_key != row["key"]:
        fail("%s: event key %s, expected %d" % (where, common.event_key,
                                                  row["key"]))
    member = envelope.WhichOneof("event")
    number = (envelope.DESCRIPTOR.fields_by_name[member].number
              if member else 0)
    if number != row["key"] + 2:
        fail("%s: envelope case %d, expected %d" % (where, number,
                                                     row["key"] + 2))
        return
    if common.timestamp != expect["time_ms"]:
        fail("%s: field 16 %d" % (where, common.timestamp))
    if not common.HasField("server_timestamp") or \
            common.server_timestamp != expect["server_ms"]:
        fail("%s: field 1181 %d" % (where, common.server_timestamp))
    if common.sequence_number != expect["sequence"]:
        fail("%s: field 19 %d, expected %d" % (where, common.sequence_number,
                                               expect["sequence"]))
    if common.device_id != expect["device_id"]:
        fail("%s: device_id %r" % (where, common.device_id))
    event = getattr(envelope, member)
    fields = event.DESCRIPTOR.fields_by_number
    room_key = args[0][1]
    values = args[1:]
    if row["room"]:
        if not event.HasField("room_info"):
            fail("%s: no room_info" % where)
        elif event.room_info.room_id != "room-of-" + room_key:
            fail("%s: room_info %r" % (where, event.room_info))
    elif 2 in fields:
        fail("%s: an unbound event has field 2" % where)
    if len(values) != len(row["params"]):
        fail("%s: %d arguments for %d parameters" % (where, len(values),
                                                     len(row["params"])))
        return
    for spec, (kind, text) in zip(row["params"], values):
        if spec[0] in "rl":
            field = fields[int(spec[1:])]
            if spec[0] == "r" and not event.HasField(field.name):
                fail("%s: record field %s absent" % (where, spec[1:]))
            continue
        field = fields[int(spec)]
        present = event.HasField(field.name)
        if denied and field.number in row["checked"]:
            if present:
                fail("%s: denied field %d present" % (where, field.number))
            continue
        if not present:
            fail("%s: field %d absent" % (where, field.number))
        elif not same(kind, text, getattr(event, field.name)):
            fail("%s: field %d is %r, expected %s" % (
                where, field.number, getattr(event, field.name), text))


def check(root, work, passes):
    _, wrapper_pb2 = load_classes(root, work)
    rows = read_methods(root)
    expect = {}
    with open(os.path.join(work, "expect.txt")) as f:
        for line in f:
            name, _, value = line.strip().partition(" ")
            expect[name] = value
    expect["time_ms"] = int(expect["time_ms"])
    expect["server_ms"] = int(expect["server_ms"])
    for name in passes:
        for n, row in enumerate(rows):
            where = "%s %s" % (name, row["method"])
            path = os.path.join(work, "%s_%d" % (name, n))
            if not os.path.exists(path + ".bin"):
                fail("%s: no record" % where)
                continue
            with open(path + ".bin", "rb") as f:
                data = f.read()
            expect["sequence"] = n
            check_record(wrapper_pb2, row, data, read_args(path + ".args"),
                         expect, name == "denied", where)


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    command, root, work = sys.argv[1:4]
    if command == "config":
        make_config(root, work, sys.argv[4])
    elif command == "check":
        check(root, work, sys.argv[4:])
    else:
        print(__doc__)
        return 2
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
