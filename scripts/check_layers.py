#!/usr/bin/python3
"""Checks that the areas of the tree stand in layers.

The order of the areas is the README's Layout table, read from the top (the
bottom layer) down: each area's row names in its "may use" cell the areas it
may include, and each of those must have a row above it. The script then
reads the quoted includes of every source under the areas and reports, with
file and line, each include of a header in an area that the including file's
area may not use. It also reads the CMake files of the areas: a library of an
area links only libraries of the areas that area may use, so that a wrong
include fails to link too.

The includes and links that must stay are listed in
scripts/layer_exceptions.txt, one a line with its reason:
    <file> -> <included path>: <reason>
    <library> -> <library>: <reason>
An exception that no longer matches anything is an error as well, so the list
only shrinks.

Usage: check_layers.py [root]   (exits 1 on any finding)
"""
import os
import re
import sys

SOURCE_SUFFIXES = (".h", ".hpp", ".inc", ".c", ".cc", ".cpp", ".mm")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
TICKED = re.compile(r"`([^`]+)`")
ANY_AREA = "any area"


def area_of_folder(text):
    """`rtc/util/logsdk/` -> rtc."""
    return text.strip().strip("/").split("/")[0]


def read_layout(root):
    """Returns ([areas bottom-up], {area: allowed set}, {outside folders},
    [errors]) from the README's Layout table."""
    path = os.path.join(root, "README.md")
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    errors = []
    try:
        start = lines.index("## Layout")
    except ValueError:
        return [], {}, set(), ["README.md: no '## Layout' section"]
    order, allowed, outside = [], {}, set()
    in_table = False
    for number, line in enumerate(lines[start + 1:], start + 2):
        if line.startswith("## "):
            break
        if not line.startswith("|"):
            if in_table:
                break
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if not in_table:
            in_table = True
            if len(cells) < 3 or cells[2].lower() != "may use":
                errors.append("README.md:%d: the Layout table needs a third "
                              "column 'may use'" % number)
                break
            continue
        if set(cells[0]) <= set("-: "):
            continue
        folders = TICKED.findall(cells[0])
        if not folders or len(cells) < 3:
            errors.append("README.md:%d: a Layout row names its folder in "
                          "backticks and what it may use" % number)
            continue
        names = sorted({area_of_folder(f) for f in folders})
        if cells[2].lower() == ANY_AREA:
            outside.update(names)
            continue
        if outside:
            errors.append("README.md:%d: area row after the '%s' rows"
                          % (number, ANY_AREA))
        uses = {area_of_folder(u) for u in TICKED.findall(cells[2])}
        for name in names:
            if name in allowed:
                errors.append("README.md:%d: %s/ has two rows" % (number, name))
                continue
            for used in sorted(uses - set(order)):
                errors.append("README.md:%d: %s/ may use %s/, which is not in "
                              "a row above it" % (number, name, used))
            order.append(name)
            allowed[name] = uses & set(order)
    if not order:
        errors.append("README.md: the Layout table lists no area")
    return order, allowed, outside, errors


def read_exceptions(root):
    path = os.path.join(root, "scripts", "layer_exceptions.txt")
    entries, errors = {}, []
    if not os.path.exists(path):
        return entries, errors
    pattern = re.compile(r"^(\S+)\s+->\s+(\S+?):\s*(\S.*)$")
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = pattern.match(line)
            if not m:
                errors.append("scripts/layer_exceptions.txt:%d: expected "
                              "'<from> -> <to>: <reason>'" % number)
                continue
            entries[(m.group(1), m.group(2))] = number
    return entries, errors


def resolve(root, including, included):
    """The root-relative path of a quoted include, or None when the file is
    not in the tree (system and generated headers). Like the compiler, the
    including file's own folder is tried first, then the include paths (the
    root and include/)."""
    for base in (os.path.dirname(including), "", "include"):
        candidate = os.path.normpath(os.path.join(base, included))
        if candidate.startswith(".."):
            continue
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate.replace(os.sep, "/")
    return None


def check_includes(root, order, allowed, exceptions, used):
    findings = []
    for area in order:
        top = os.path.join(root, area)
        for folder, subfolders, files in os.walk(top):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = resolve(root, rel, m.group(1))
                        if target is None:
                            continue
                        to_area = target.split("/")[0]
                        if to_area == area or to_area not in allowed:
                            continue
                        if to_area in allowed[area]:
                            continue
                        key = (rel, m.group(1))
                        if key in exceptions:
                            used.add(key)
                            continue
                        findings.append(
                            "%s:%d: includes \"%s\": %s/ may not use %s/ "
                            "(README Layout)" % (rel, number, m.group(1), area,
                                                 to_area))
    return findings


CMAKE_CALL = re.compile(r"\b(vexo_library|add_library|target_link_libraries)"
                        r"\s*\(([^)]*)\)", re.S)
LINK_KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "DIR", "LABEL", "DEPS",
                 "EXCLUDE", "STATIC", "SHARED"}


def strip_cmake_comments(text):
    return re.sub(r"#[^\n]*", "", text)


def check_links(root, order, allowed, exceptions, used):
    """Library -> library links between areas, from the areas' CMake files."""
    library_area, calls = {}, []
    for area in order:
        for folder, subfolders, files in os.walk(os.path.join(root, area)):
            subfolders.sort()
            if "CMakeLists.txt" not in files:
                continue
            path = os.path.join(folder, "CMakeLists.txt")
            rel = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                text = strip_cmake_comments(f.read())
            for m in CMAKE_CALL.finditer(text):
                words = m.group(2).split()
                if not words:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                if m.group(1) in ("vexo_library", "add_library"):
                    library_area[words[0]] = area
                if m.group(1) == "vexo_library":
                    deps = words[words.index("DEPS") + 1:] if "DEPS" in words else []
                    stop = [i for i, w in enumerate(deps) if w in LINK_KEYWORDS]
                    deps = deps[:stop[0]] if stop else deps
                    calls.append((rel, line, words[0], deps))
                elif m.group(1) == "target_link_libraries":
                    deps = [w for w in words[1:] if w not in LINK_KEYWORDS]
                    calls.append((rel, line, words[0], deps))
    findings = []
    for rel, line, target, deps in calls:
        area = library_area.get(target)
        if area is None:  # test programs and other non-area targets
            continue
        for dep in deps:
            to_area = library_area.get(dep)
            if to_area is None or to_area == area or to_area in allowed[area]:
                continue
            key = (target, dep)
            if key in exceptions:
                used.add(key)
                continue
            findings.append("%s:%d: %s links %s: %s/ may not use %s/ "
                            "(README Layout)" % (rel, line, target, dep, area,
                                                 to_area))
    return findings


def unplaced_folders(root, order, outside):
    """Top-level folders with sources that the Layout does not place."""
    known = set(order) | outside
    findings = []
    for name in sorted(os.listdir(root)):
        path = os.path.join(root, name)
        if name.startswith(".") or name.startswith("build") or name in known:
            continue
        if not os.path.isdir(path):
            continue
        for _, _, files in os.walk(path):
            if any(f.endswith(SOURCE_SUFFIXES) for f in files):
                findings.append("%s/: a folder with sources that has no row in "
                                "the README Layout" % name)
                break
    return findings


def main():
    root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
    order, allowed, outside, findings = read_layout(root)
    exceptions, errors = read_exceptions(root)
    findings += errors
    if order:
        used = set()
        findings += unplaced_folders(root, order, outside)
        findings += check_includes(root, order, allowed, exceptions, used)
        findings += check_links(root, order, allowed, exceptions, used)
        for key in sorted(set(exceptions) - used):
            findings.append("scripts/layer_exceptions.txt:%d: %s -> %s matches "
                            "nothing any more: remove it"
                            % (exceptions[key], key[0], key[1]))
    for finding in findings:
        print(finding)
    if findings:
        print("%d finding(s); the order of the areas is the README's Layout "
              "table" % len(findings))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
