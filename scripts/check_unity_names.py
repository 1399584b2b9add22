#!/usr/bin/python3
"""Lists names that two files of one library define at file scope with
internal linkage (in an anonymous namespace or as `static`).

A unity build compiles several files of a library as one translation unit, so
such a pair is a redefinition or an ambiguity in some batch sooner or later,
whatever the batch size. Files are grouped by the library their folder builds
(the first folder, with base/<x>, codecs/<x>, engine/video_source and
engine/video_track as libraries of their own;
tests/<path> like the path). Exits 1 when a name repeats.

Usage: check_unity_names.py [root]
"""
import collections
import os
import re
import subprocess
import sys

DECL = re.compile(
    r"^(?:template\s*<[^>]*>\s*)?"
    r"(?:(?:static|constexpr|const|inline|extern|thread_local|volatile)\s+)*"
    r"(?:(?:class|struct|union|enum(?:\s+class)?)\s+(?P<type>\w+)"
    r"|using\s+(?P<alias>\w+)\s*="
    r"|[\w:<>,\s\*&]+?[\s\*&](?P<name>\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\(|\{|;))")
KEYWORDS = {"return", "if", "for", "while", "switch", "operator", "namespace",
            "else", "do", "case", "default", "sizeof", "new", "delete"}


def strip_code(text):
    """Blanks comments, string and character literals, keeping newlines."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            end = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
        elif c in "\"'":
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def local_names(path):
    """Names declared at the top level of anonymous namespaces, and static
    names at namespace scope."""
    text = strip_code(open(path, encoding="utf-8", errors="replace").read())
    names = set()
    stack = []  # one entry per open brace: "anon", "ns" or "other"
    statement = ""
    for line in text.splitlines():
        stripped = line.strip()
        if stripped.startswith("#"):
            continue
        for token in re.split(r"([{};])", line):
            if token == "{":
                head = statement.strip()
                if re.fullmatch(r"(inline\s+)?namespace", head):
                    stack.append("anon")
                elif re.match(r"(inline\s+)?namespace\b", head) or \
                        head.startswith('extern ""'):
                    stack.append("ns")
                else:
                    in_anon = "anon" in stack and all(
                        k != "other" for k in stack)
                    in_ns = all(k != "other" for k in stack)
                    record(head, in_anon, in_ns, names)
                    stack.append("other")
                statement = ""
            elif token == "}":
                if stack:
                    stack.pop()
                statement = ""
            elif token == ";":
                in_anon = "anon" in stack and all(k != "other" for k in stack)
                in_ns = all(k != "other" for k in stack)
                record(statement.strip() + ";", in_anon, in_ns, names)
                statement = ""
            else:
                statement += " " + token
    return names


def record(statement, in_anon, in_ns, names):
    if not in_ns or not statement:
        return
    statement = re.sub(r"\s+", " ", statement)
    is_static = statement.startswith("static ")
    if not (in_anon or is_static):
        return
    if statement.startswith(("using namespace", "friend ", "typedef ")):
        return
    m = DECL.match(statement + ("{" if not statement.endswith(";") else ""))
    if not m:
        return
    name = m.group("type") or m.group("alias") or m.group("name")
    if name and name not in KEYWORDS and not name.startswith("TEST"):
        names.add(name)


ENGINE_LIBRARIES = ("video_source", "video_track")


def library_of(path):
    parts = path.split("/")
    if parts[0] == "tests":
        return "tests/" + library_of("/".join(parts[1:]))
    if parts[0] in ("base", "codecs") and len(parts) > 2:
        return "/".join(parts[:2])
    # The engine layer's video sources and tracks are libraries of their own.
    if parts[0] == "engine" and len(parts) > 2 and parts[1] in ENGINE_LIBRARIES:
        return "/".join(parts[:2])
    if parts[0] == "rtc":
        return "rtc"
    return parts[0]


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    files = subprocess.run(["git", "-C", root, "ls-files", "*.cc", "*.c"],
                           check=True, capture_output=True,
                           text=True).stdout.split()
    owners = collections.defaultdict(list)
    for f in files:
        if f.startswith(("fuzz/", "bench/", "examples/")):
            continue
        for name in local_names(os.path.join(root, f)):
            owners[(library_of(f), name)].append(f)
    clashes = {k: v for k, v in owners.items() if len(v) > 1}
    for (library, name), paths in sorted(clashes.items()):
        print(f"{library}: '{name}' is local to {len(paths)} files: "
              + ", ".join(sorted(paths)))
    print(f"{len(clashes)} file-local names repeat within a library")
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main())
