#!/usr/bin/python3
"""Independent oracle of the telemetry schema: Debian's python3-protobuf.

  telemetry_schema_oracle.py schema <source root> <work dir>
      Compiles the telemetry files of rtc/util/logsdk/proto into a descriptor set
      and checks it against the field and enumeration tables of
      tests/data/logsdk: names, numbers, types, labels, explicit presence,
      one number one field across the schema, enumerations numbered 0 to n-1.
  telemetry_schema_oracle.py make <source root> <work dir> <Type>...
      Writes <work dir>/<Type>.in: a message with every field set to a value
      of its own (zero values, negative numbers, numbers outside an
      enumeration, non-ASCII text), and <Type>.raw.in: the same fields with
      the packed lists sent unpacked, an unknown field and a defined number
      with another wire type appended.
  telemetry_schema_oracle.py check <source root> <work dir> <Type>...
      Reads <Type>.out and <Type>.raw.out, written by the C++ classes from
      the .in files, and checks them octet for octet and field by field.
Exits 0 when everything holds, 1 with one line per difference otherwise.
"""
import glob
import os
import subprocess
import sys

try:
    from google.protobuf import descriptor_pb2
except ImportError:
    print("python3-protobuf is missing: bash scripts/install_deps.sh installs it")
    sys.exit(1)

PROTO_DIR = "rtc/util/logsdk/proto"
F = descriptor_pb2.FieldDescriptorProto
TYPE_NAMES = {
    F.TYPE_INT32: "int32", F.TYPE_UINT32: "uint32", F.TYPE_INT64: "int64",
    F.TYPE_UINT64: "uint64", F.TYPE_BOOL: "bool", F.TYPE_FLOAT: "float",
    F.TYPE_DOUBLE: "double", F.TYPE_STRING: "string",
}
# Numbers that several messages share, each with one name and type.
SHARED_NUMBERS = {2, 788, 820, 828}
UNKNOWN_NUMBER = 2047

errors = []


def fail(text):
    errors.append(text)


def proto_files(root):
    """Every telemetry file; the server-pushed configuration messages have
    a numbering of their own."""
    return sorted(p for p in glob.glob(os.path.join(root, PROTO_DIR, "*.proto"))
                  if os.path.basename(p) != "log_sdk_config.proto")


def compile_descriptors(root, work):
    out = os.path.join(work, "telemetry.desc")
    subprocess.run(["protoc", "--proto_path=" + root,
                    "--descriptor_set_out=" + out] + proto_files(root),
                   check=True)
    fds = descriptor_pb2.FileDescriptorSet()
    with open(out, "rb") as f:
        fds.ParseFromString(f.read())
    return fds


def read_table(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            rows.append(line.rstrip("\n").split("\t"))
    return rows


def type_text(field):
    if field.type in TYPE_NAMES:
        return TYPE_NAMES[field.type]
    return field.type_name.lstrip(".")


def check_schema(root, work):
    fds = compile_descriptors(root, work)
    messages = {}
    enums = {}
    for f in fds.file:
        if f.package:
            fail("%s declares package %s" % (f.name, f.package))
        if f.syntax != "proto3":
            fail("%s is not proto3" % f.name)
        if f.options.optimize_for != descriptor_pb2.FileOptions.LITE_RUNTIME:
            fail("%s is not compiled for the lite runtime" % f.name)
        for m in f.message_type:
            messages[m.name] = m
            if m.nested_type or m.enum_type:
                fail("%s nests types: every type is top level" % m.name)
            for fl in m.field:
                # A oneof member has presence through its oneof.
                in_oneof = fl.HasField("oneof_index") and not fl.proto3_optional
                if (fl.label != F.LABEL_REPEATED and not fl.proto3_optional
                        and not in_oneof):
                    fail("%s.%s has no explicit presence" % (m.name, fl.name))
        for e in f.enum_type:
            enums[e.name] = e

    data = os.path.join(root, "tests/data/logsdk")
    table = {}
    for msg, number, name, ftype, label in read_table(
            os.path.join(data, "telemetry_record_fields.tsv")):
        table.setdefault(msg, {})[int(number)] = (name, ftype, label)
    for msg, fields in table.items():
        if msg not in messages:
            fail("message %s missing" % msg)
            continue
        got = {}
        for fl in messages[msg].field:
            label = "repeated" if fl.label == F.LABEL_REPEATED else "optional"
            got[fl.number] = (fl.name, type_text(fl), label)
        for number in sorted(set(fields) | set(got)):
            if fields.get(number) != got.get(number):
                fail("%s field %d: table %s, schema %s" %
                     (msg, number, fields.get(number), got.get(number)))

    enum_table = {}
    enum_fields = []
    for name, owner, field, number, value in read_table(
            os.path.join(data, "telemetry_enums.tsv")):
        enum_table.setdefault(name, []).append((int(number), value))
        enum_fields.append((owner, int(field), name))
    for name in sorted(set(enum_table) | set(enums)):
        if name not in enums:
            fail("enumeration %s missing" % name)
            continue
        if name not in enum_table:
            fail("enumeration %s is in no table" % name)
            continue
        got = [(v.number, v.name) for v in enums[name].value]
        if got != enum_table[name]:
            fail("enumeration %s: table %s, schema %s" %
                 (name, enum_table[name], got))
        numbers = [n for n, _ in got]
        if name != "EventKey" and numbers != list(range(len(numbers))):
            fail("enumeration %s is not numbered 0 to n-1: %s" % (name, numbers))
        if 0 not in numbers:
            fail("enumeration %s has no value 0" % name)
    if len(enums) != 130:
        fail("%d enumerations, expected 130" % len(enums))

    # One number, one field: over every message of the schema and the
    # enumeration fields of the event messages defined elsewhere.
    seen = {}
    for m in messages.values():
        # The envelope numbers its own fields 1 to 80.
        if m.name == "LogWrapper":
            continue
        for fl in m.field:
            seen.setdefault(fl.number, {}).setdefault(
                (fl.name, type_text(fl)), set()).add(m.name)
    for owner, number, enum in enum_fields:
        if owner in messages:
            # The event messages declare the enumeration the table names.
            typed = {fl.number: type_text(fl) for fl in messages[owner].field}
            if typed.get(number) != enum:
                fail("%s field %d: enumeration %s, schema %s" %
                     (owner, number, enum, typed.get(number)))
            continue
        seen.setdefault(number, {}).setdefault(("?", enum), set()).add(owner)
    for number, uses in sorted(seen.items()):
        owners = set().union(*uses.values())
        if len(owners) < 2:
            continue
        if number not in SHARED_NUMBERS:
            fail("field number %d serves %s" % (number, sorted(owners)))
        elif len({t for _, t in uses}) != 1:
            fail("shared field number %d has types %s" % (number, sorted(uses)))


def load_classes(root, work):
    subprocess.run(["protoc", "--proto_path=" + root, "--python_out=" + work] +
                   proto_files(root), check=True)
    sys.path.insert(0, work)
    import importlib
    classes = {}
    for path in proto_files(root):
        stem = os.path.splitext(os.path.basename(path))[0]
        module = importlib.import_module(PROTO_DIR.replace("/", ".") + "." +
                                         stem + "_pb2")
        for name in module.DESCRIPTOR.message_types_by_name:
            classes[name] = getattr(module, name)
    return classes


def value_for(field, salt):
    n = field.number + salt
    t = field.type
    if t == field.TYPE_INT32:
        return -n if n % 2 else n * 1000
    if t == field.TYPE_UINT32:
        return 4294967295 - n
    if t == field.TYPE_INT64:
        return -n * 10**12 if n % 2 else n * 10**9
    if t == field.TYPE_UINT64:
        return 2**63 + n
    if t == field.TYPE_BOOL:
        return n % 2 == 1
    if t == field.TYPE_FLOAT:
        return n + 0.25
    if t == field.TYPE_DOUBLE:
        return n + 0.125
    if t == field.TYPE_STRING:
        return "f%d-\u00e9\u4e2d" % n if n % 3 else ""
    if t == field.TYPE_ENUM:
        # A listed value, one outside the table, or a negative number.
        return [0, 1000 + n, -n][n % 3] if n % 5 else 1
    raise ValueError(field.full_name)


def fill(message, salt=0):
    for field in message.DESCRIPTOR.fields:
        if field.type == field.TYPE_MESSAGE:
            if field.label == field.LABEL_REPEATED:
                for i in range(2):
                    fill(getattr(message, field.name).add(), salt + 7 * i + 1)
            else:
                fill(getattr(message, field.name), salt + 3)
        elif field.label == field.LABEL_REPEATED:
            getattr(message, field.name).extend(
                [1, 1000, -1, 0] if field.type == field.TYPE_ENUM else
                [value_for(field, salt + i) for i in range(3)])
        else:
            setattr(message, field.name, value_for(field, salt))


def varint(v):
    v &= (1 << 64) - 1
    out = bytearray()
    while True:
        b = v & 0x7F
        v >>= 7
        if v:
            out.append(b | 0x80)
        else:
            out.append(b)
            return bytes(out)


def raw_form(message):
    """The message's fields with packed lists unpacked, then extras."""
    out = bytearray()
    for field in sorted(message.DESCRIPTOR.fields, key=lambda f: f.number):
        if field.label == field.LABEL_REPEATED and field.type == field.TYPE_ENUM:
            for v in getattr(message, field.name):
                out += varint(field.number << 3) + varint(v)
        else:
            single = type(message)()
            if field.label == field.LABEL_REPEATED:
                getattr(single, field.name).extend(getattr(message, field.name))
            elif message.HasField(field.name):
                if field.type == field.TYPE_MESSAGE:
                    getattr(single, field.name).CopyFrom(
                        getattr(message, field.name))
                else:
                    setattr(single, field.name, getattr(message, field.name))
            out += single.SerializeToString()
    first = min(message.DESCRIPTOR.fields, key=lambda f: f.number)
    extras = varint(UNKNOWN_NUMBER << 3) + varint(77)
    if first.type == first.TYPE_FLOAT:  # another wire type than its own
        extras += varint((first.number << 3) | 1) + bytes(range(1, 9))
    else:
        extras += varint((first.number << 3) | 5) + bytes(range(1, 5))
    return bytes(out), extras


def make(root, work, names):
    classes = load_classes(root, work)
    for name in names:
        m = classes[name]()
        fill(m)
        with open(os.path.join(work, name + ".in"), "wb") as f:
            f.write(m.SerializeToString())
        body, extras = raw_form(m)
        with open(os.path.join(work, name + ".raw.in"), "wb") as f:
            f.write(body + extras)


def check(root, work, names):
    classes = load_classes(root, work)
    for name in names:
        expected = classes[name]()
        fill(expected)
        wanted = expected.SerializeToString()
        with open(os.path.join(work, name + ".out"), "rb") as f:
            got = f.read()
        if got != wanted:
            fail("%s: C++ wrote %s, expected %s" % (name, got.hex(), wanted.hex()))
        back = classes[name]()
        back.ParseFromString(got)
        for field in expected.DESCRIPTOR.fields:
            a = getattr(expected, field.name)
            b = getattr(back, field.name)
            if field.label != field.LABEL_REPEATED and field.type != field.TYPE_MESSAGE:
                if not back.HasField(field.name):
                    fail("%s field %d not present" % (name, field.number))
            if a != b:
                fail("%s field %d: %r read back as %r" % (name, field.number, a, b))
        _, extras = raw_form(expected)
        with open(os.path.join(work, name + ".raw.out"), "rb") as f:
            raw_got = f.read()
        if raw_got != wanted + extras:
            fail("%s from unpacked input: C++ wrote %s, expected %s" %
                 (name, raw_got.hex(), (wanted + extras).hex()))


def main():
    mode, root, work = sys.argv[1:4]
    if mode == "schema":
        check_schema(root, work)
    elif mode == "make":
        make(root, work, sys.argv[4:])
    elif mode == "check":
        check(root, work, sys.argv[4:])
    else:
        fail("unknown mode " + mode)
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
