#!/usr/bin/python3
"""Independent reader and writer of the telemetry statistics messages.

Compiles the schema's .proto files with protoc into Python classes (Debian's
python3-protobuf) and a descriptor set in a fresh folder, then:

  schema SRC                 checks the compiled StreamsInfoMessage against
                             the stream record's field list
                             (stats/stream_stats/stream_stats_fields.h) and the task and
                             transport messages against
                             tests/data/logsdk/telemetry_stats_message_fields.tsv,
                             and that no number names two fields.
  read-every SRC FILE        parses FILE as a StreamsInfoMessage and checks
                             that every field holds the value that
                             value_for() gives it, and that protoc
                             --decode_raw finds every number in it.
  write-every SRC FILE       writes a StreamsInfoMessage with every field set
                             that way, field 1512 in unpacked form, then an
                             unknown field 3000 and field 83 with a wrong wire
                             type.

Prints "OK" and exits 0 when everything holds; prints each mismatch and exits
1 otherwise.
"""
import importlib
import os
import re
import subprocess
import sys
import tempfile

from google.protobuf import descriptor_pb2

PROTO_DIR = "rtc/util/logsdk/proto"
FD = descriptor_pb2.FieldDescriptorProto

# Lower-case fields renamed with their number: protoc refuses them under
# their plain names beside the camel-case fields whose JSON names they share.
RENAMED = {459: "net_recv_delay_459", 1523: "divergent_filter_fraction_1523"}

# Numbers that several messages carry for one and the same field: the room
# identity (2) of the room-bound events, 788, and the task records 820 and
# 828.
SHARED_NUMBERS = {2, 788, 820, 828}

# Files outside the telemetry schema's number space (the log SDK's
# configuration messages number their own fields).
OTHER_NUMBER_SPACES = {PROTO_DIR + "/log_sdk_config.proto"}

TYPE_NAMES = {
    FD.TYPE_UINT32: "uint32", FD.TYPE_INT32: "int32", FD.TYPE_INT64: "int64",
    FD.TYPE_UINT64: "uint64", FD.TYPE_BOOL: "bool", FD.TYPE_DOUBLE: "double",
    FD.TYPE_FLOAT: "float", FD.TYPE_STRING: "string", FD.TYPE_ENUM: "enum",
    FD.TYPE_MESSAGE: "message", FD.TYPE_BYTES: "bytes",
}


def compile_schema(src, out):
    protos = sorted(
        os.path.join(PROTO_DIR, name)
        for name in os.listdir(os.path.join(src, PROTO_DIR))
        if name.endswith(".proto"))
    descriptor_set = os.path.join(out, "schema.pb")
    subprocess.run(
        ["protoc", "--proto_path=" + src, "--python_out=" + out,
         "--descriptor_set_out=" + descriptor_set, "--include_imports"] +
        protos, check=True)
    fds = descriptor_pb2.FileDescriptorSet()
    with open(descriptor_set, "rb") as f:
        fds.ParseFromString(f.read())
    return fds


def streams_module(out):
    sys.path.insert(0, out)
    return importlib.import_module(
        "rtc.util.logsdk.proto.streams_info_message_pb2")


def value_for(field, number, element):
    """The value the tests give element `element` of field `number`; the C++
    side computes the same."""
    t = field.type
    if t == field.TYPE_UINT32:
        return 4294967295 - number - element * 7
    if t == field.TYPE_INT32:
        return -(number * 1000 + element)
    if t == field.TYPE_INT64:
        return -(number * 1000000000000 + element)
    if t == field.TYPE_BOOL:
        return (number + element) % 2 == 1
    if t == field.TYPE_DOUBLE:
        return number + 0.125 + element
    if t == field.TYPE_FLOAT:
        return number + 0.5 + element
    if t == field.TYPE_STRING:
        return "f%d\u00e9" % number + ("#%d" % element if element else "")
    if t == field.TYPE_ENUM:
        return number + element
    raise ValueError("unexpected type of field %d" % number)


def repeated(field):
    return field.label == field.LABEL_REPEATED


def check_schema(src, fds, errors):
    messages = {}
    telemetry = []
    for file in fds.file:
        for message in file.message_type:
            messages[message.name] = message
            if file.name not in OTHER_NUMBER_SPACES:
                telemetry.append(message)

    # StreamsInfoMessage against the stream record's list.
    record = {}
    pattern = re.compile(r"\s*X\((\d+), (\d+), (\w+), (\w+), (\w+), (\w+)\)")
    with open(os.path.join(src, "stats/stream_stats/stream_stats_fields.h")) as f:
        for line in f:
            m = pattern.match(line)
            if m:
                record[int(m.group(1))] = (m.group(6), m.group(3),
                                           m.group(5) == "true")
    schema = {}
    for field in messages["StreamsInfoMessage"].field:
        schema[field.number] = (field.name, TYPE_NAMES[field.type],
                                field.label == FD.LABEL_REPEATED)
        singular = field.label != FD.LABEL_REPEATED
        if field.type == FD.TYPE_ENUM:
            # Each enumeration field has its own type, named for the field.
            want_type = ".StreamsInfo" + "".join(
                word[:1].upper() + word[1:] for word in field.name.split("_"))
            if field.type_name != want_type:
                errors.append("StreamsInfoMessage.%s: type %s, expected %s" %
                              (field.name, field.type_name, want_type))
        if singular != field.proto3_optional:
            errors.append("StreamsInfoMessage.%s: singular fields are optional"
                          % field.name)
    if len(schema) != 801 or len(record) != 801:
        errors.append("801 fields expected: schema %d, record list %d" %
                      (len(schema), len(record)))
    for number in sorted(set(schema) | set(record)):
        want = record.get(number)
        have = schema.get(number)
        if want and number in RENAMED:
            want = (RENAMED[number],) + want[1:]
        if want != have:
            errors.append("StreamsInfoMessage field %d: schema %s, record "
                          "list %s" % (number, have, want))

    # Task and transport messages against their table.
    table = os.path.join(src, "tests/data/logsdk/telemetry_stats_message_fields.tsv")
    expected = {}
    with open(table) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            message, number, name, type_name, label = line.rstrip("\n").split("\t")
            expected.setdefault(message, {})[int(number)] = (name, type_name, label)
    for message, fields in expected.items():
        have = {}
        for field in messages[message].field:
            type_name = (field.type_name.lstrip(".")
                         if field.type in (FD.TYPE_MESSAGE, FD.TYPE_ENUM)
                         else TYPE_NAMES[field.type])
            label = "repeated" if field.label == FD.LABEL_REPEATED else (
                "optional" if field.proto3_optional else "plain")
            have[field.number] = (field.name, type_name, label)
        if have != fields:
            errors.append("%s: schema %s, table %s" % (message, have, fields))

    # One number, one field across the schema.
    owners = {}
    for message in telemetry:
        # The envelope numbers its own fields 1 to 80.
        if message.name == "LogWrapper":
            continue
        for field in message.field:
            owners.setdefault(field.number, []).append(message.name)
    for number, names in sorted(owners.items()):
        if len(names) > 1 and number not in SHARED_NUMBERS:
            errors.append("field number %d used by %s" % (number, names))


def read_every(module, path, errors):
    message = module.StreamsInfoMessage()
    with open(path, "rb") as f:
        message.ParseFromString(f.read())
    for field in message.DESCRIPTOR.fields:
        if repeated(field):
            want = [value_for(field, field.number, i) for i in range(2)]
            have = list(getattr(message, field.name))
        else:
            if not message.HasField(field.name):
                errors.append("field %d absent" % field.number)
                continue
            want = value_for(field, field.number, 0)
            have = getattr(message, field.name)
        if have != want:
            errors.append("field %d: %r, expected %r" % (field.number, have, want))
    numbers = {field.number for field in message.DESCRIPTOR.fields}
    raw = decode_raw_numbers(path, errors)
    if raw != numbers:
        errors.append("protoc --decode_raw finds numbers %s and misses %s" %
                      (sorted(raw - numbers), sorted(numbers - raw)))


def decode_raw_numbers(path, errors):
    """The field numbers that protoc --decode_raw, which knows no schema,
    finds at the top level of the octets in `path`."""
    with open(path, "rb") as f:
        result = subprocess.run(["protoc", "--decode_raw"], stdin=f,
                                capture_output=True, check=False)
    if result.returncode != 0:
        errors.append("protoc --decode_raw failed: " +
                      result.stderr.decode(errors="replace"))
        return set()
    numbers = set()
    for line in result.stdout.decode(errors="replace").splitlines():
        m = re.match(r"^(\d+)[: ]", line)
        if m:
            numbers.add(int(m.group(1)))
    return numbers


def varint(value):
    value &= (1 << 64) - 1
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def write_every(module, path):
    message = module.StreamsInfoMessage()
    unpacked = None
    for field in message.DESCRIPTOR.fields:
        if repeated(field):
            values = [value_for(field, field.number, i) for i in range(2)]
            if field.number == 1512:
                unpacked = (field.number, values)
                continue
            getattr(message, field.name).extend(values)
        else:
            setattr(message, field.name, value_for(field, field.number, 0))
    data = message.SerializeToString()
    number, values = unpacked
    for value in values:
        data += varint(number << 3) + varint(value)
    data += varint(3000 << 3) + varint(77)  # unknown number
    data += varint(83 << 3 | 2) + varint(2) + b"ab"  # 83 is a varint field
    with open(path, "wb") as f:
        f.write(data)


def main():
    mode, src = sys.argv[1], sys.argv[2]
    errors = []
    with tempfile.TemporaryDirectory(prefix="telemetry_stats_oracle.") as out:
        fds = compile_schema(src, out)
        if mode == "schema":
            check_schema(src, fds, errors)
        elif mode == "read-every":
            read_every(streams_module(out), sys.argv[3], errors)
        elif mode == "write-every":
            write_every(streams_module(out), sys.argv[3])
        else:
            errors.append("unknown mode " + mode)
    for error in errors:
        print(error)
    if errors:
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
