#!/usr/bin/python3
"""Fails when the framework exports anything beyond its public API.

Usage: check_exports.py <libCorvaneRTC.so> <include/vexortc folder>

Allowed: the C functions that the public headers declare with VEXO_RTC_API,
symbols of the vexortc namespace (functions, typeinfo, vtables) and the
class symbols (__objc_class_name_X) of the Objective-C classes that the
public Objective-C headers (objc/*.h) declare. Every
other defined dynamic symbol is listed, demangled, and the check fails. It
also fails when a declared C function is missing.
"""
import pathlib
import re
import subprocess
import sys

ALLOWED_PREFIXES = (
    "vexortc::",
    "typeinfo for vexortc::",
    "typeinfo name for vexortc::",
    "vtable for vexortc::",
    "VTT for vexortc::",
)


def declared_c_exports(include_dir):
    names = set()
    pattern = re.compile(r"VEXO_RTC_API[^;{}#]*?([A-Za-z_][A-Za-z0-9_]*)\s*\(")
    for header in sorted(pathlib.Path(include_dir).glob("*.h")):
        for match in pattern.finditer(header.read_text()):
            name = match.group(1)
            if not name.startswith("__"):
                names.add(name)
    return names


def declared_objc_classes(include_dir):
    names = set()
    pattern = re.compile(r"^@interface\s+([A-Za-z_][A-Za-z0-9_]*)", re.M)
    for header in sorted(pathlib.Path(include_dir, "objc").glob("*.h")):
        for match in pattern.finditer(header.read_text()):
            names.add("__objc_class_name_" + match.group(1))
    return names


def exported_symbols(library):
    out = subprocess.run(
        ["nm", "-D", "--defined-only", "-C", library],
        check=True, capture_output=True, text=True).stdout
    symbols = []
    for line in out.splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            symbols.append((parts[1], parts[2]))
    return symbols


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    library, include_dir = sys.argv[1], sys.argv[2]
    c_exports = declared_c_exports(include_dir) | declared_objc_classes(
        include_dir)
    if not c_exports:
        print("no VEXO_RTC_API declarations found in", include_dir)
        return 1
    unexpected = []
    found = set()
    for kind, name in exported_symbols(library):
        if name in c_exports:
            found.add(name)
        elif not name.startswith(ALLOWED_PREFIXES):
            unexpected.append(f"{kind} {name}")
    missing = sorted(c_exports - found)
    for entry in unexpected:
        print("unexpected export:", entry)
    for name in missing:
        print("declared but not exported:", name)
    print(f"{len(found)} public C exports, {len(unexpected)} unexpected, "
          f"{len(missing)} missing")
    return 1 if unexpected or missing else 0


if __name__ == "__main__":
    sys.exit(main())
