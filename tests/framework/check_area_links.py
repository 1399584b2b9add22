#!/usr/bin/python3
"""Checks the built area libraries against the order of the areas.

A symbol that a library of one area uses must be defined in that area or in
an area its row of the README's Layout table may use. An include check
cannot see every such use (a function declared in a public header and
defined in a higher area, a declaration written by hand), and a static
library links whatever it is given, so this reads the symbols themselves:
`nm` lists what each library leaves undefined, and each such symbol defined
only in libraries of areas the library's area may not use is reported.

Usage: check_area_links.py <repository root> <library list>
  The library list has one "<path of the .a> <area>" a line (the build
  writes it as vexo_area_libraries.txt).
"""
import collections
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "scripts"))
import check_layers  # noqa: E402


def symbols(path, *flags):
    out = subprocess.run(["nm", "--format=posix", *flags, path],
                         capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        fields = line.split()
        if len(fields) >= 2 and not fields[0].endswith(":"):
            names.add((fields[0], fields[1]))
    return names


def main():
    root, listing = sys.argv[1], sys.argv[2]
    order, allowed, _, errors = check_layers.read_layout(root)
    if errors:
        print("\n".join(errors))
        return 1
    libraries = []
    with open(listing, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                path, area = line.split()
                libraries.append((path, area))
    defined, undefined = {}, {}
    for path, area in libraries:
        if area not in allowed:
            print("%s: area %s/ has no row in the README Layout" % (path, area))
            return 1
        defined[path] = {n for n, kind in symbols(path, "--defined-only")
                         if kind not in ("U", "w", "v")}
        undefined[path] = {n for n, kind in symbols(path, "-u")
                           if kind == "U"}
    where = collections.defaultdict(set)
    for path, area in libraries:
        for name in defined[path]:
            where[name].add(area)
    findings = []
    for path, area in libraries:
        reach = allowed[area] | {area}
        by_area = collections.defaultdict(list)
        for name in sorted(undefined[path] - defined[path]):
            areas = where.get(name)
            if areas and not areas & reach:
                by_area[",".join(sorted(areas))].append(name)
        for areas, names in sorted(by_area.items()):
            shown = subprocess.run(["c++filt"] + names[:5], capture_output=True,
                                   text=True).stdout.split("\n")
            findings.append("%s (%s/) uses %d symbol(s) of %s/, which it may "
                            "not use: %s" % (os.path.basename(path), area,
                                             len(names), areas,
                                             "; ".join(s for s in shown if s)))
    for finding in findings:
        print(finding)
    print("%d libraries checked" % len(libraries))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main())
