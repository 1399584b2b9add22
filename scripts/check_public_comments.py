#!/usr/bin/python3
"""Every operation of the public API has a comment of its own.

Checks the public headers under include/ (the headers an application
compiles against): each virtual operation (destructors aside) and each
exported C function (declared with VEXO_RTC_API) must have a comment on the
line right above its declaration, the place a reader of the header looks
for what the operation does, its argument ranges, its failure value and the
thread its callback comes on. Up to four closely related declarations
that follow each other directly (set and get, playback and capture) may
share one comment. A finding names the file, the line and the operation.

Usage: check_public_comments.py [ROOT]   (default: the current directory)
Exit status 0 when there is no finding, 1 otherwise.
"""

import os
import re
import sys

VIRTUAL = re.compile(r"^\s*virtual\s+(?!~)")
EXPORTED = re.compile(r"\bVEXO_RTC_API\b")
# The operation's name: the identifier right before the first "(".
NAME = re.compile(r"([A-Za-z_]\w*)\s*\(")
# At most this many consecutive declarations share one comment.
GROUP = 4


def public_headers(root):
    top = os.path.join(root, "include")
    for folder, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith(".h"):
                yield os.path.join(folder, name)


def declaration_text(lines, index):
    """The declaration starting at `index`, up to its "(" (a few lines)."""
    text = ""
    for line in lines[index:index + 4]:
        text += " " + line.strip()
        if "(" in line:
            break
    return text


def is_comment_end(line):
    stripped = line.strip()
    return stripped.startswith("//") or stripped.endswith("*/")


def declaration_end(lines, index):
    """The index of the last line of the declaration starting at `index`:
    the line of its ";" or of the "}" that closes an inline body."""
    depth = 0
    opened = False
    for end in range(index, min(len(lines), index + 40)):
        code = lines[end].split("//", 1)[0]
        for char in code:
            if char == "{":
                depth += 1
                opened = True
            elif char == "}":
                depth -= 1
                if opened and depth == 0:
                    return end
            elif char == ";" and not opened:
                return end
    return index


def operations(path):
    """(line number, name, commented) of each public operation of a file.

    An operation is commented when a comment ends on the line right above
    it. A few closely related operations (set and get, playback and
    capture) may share one comment: up to GROUP declarations that follow
    each other with no blank line between, the first right under the
    comment."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().splitlines()
    found = []
    previous_end = None
    run = 0
    for index, line in enumerate(lines):
        code = line.split("//", 1)[0]
        if not (VIRTUAL.match(code) or
                (EXPORTED.search(code) and "#define" not in code)):
            continue
        match = NAME.search(declaration_text(lines, index))
        if not match:
            continue
        above = lines[index - 1] if index > 0 else ""
        if is_comment_end(above):
            run = 1
        elif previous_end == index - 1 and 0 < run < GROUP:
            run += 1
        else:
            run = 0
        found.append((index + 1, match.group(1), run > 0))
        previous_end = declaration_end(lines, index)
    return found


def check(root):
    findings = []
    for path in public_headers(root):
        rel = os.path.relpath(path, root)
        for line, name, commented in operations(path):
            if not commented:
                findings.append(
                    "%s:%d: %s has no comment of its own on the line above "
                    "it (what it does, argument ranges, failure value, "
                    "callback thread)" % (rel, line, name))
    return findings


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    findings = check(root)
    for finding in findings:
        print(finding)
    if findings:
        print("%d public operation(s) without a comment of their own"
              % len(findings))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
