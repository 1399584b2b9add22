#!/usr/bin/python3
"""The engine parameter table of docs/application_guide.md names exactly the
keys engine/factory/engine_parameters.cc handles, so the guide cannot drift from the
engine. Exit 0 when they agree, 1 with the differences otherwise."""
import re
import sys


def engine_keys(source):
    body = source.split("std::map<std::string, KeyHandler> KeyHandlers()", 1)
    if len(body) != 2:
        raise SystemExit("engine_parameters.cc: no KeyHandlers() table found")
    table = body[1].split("\n}\n", 1)[0]
    return set(re.findall(r'^\s*\{"([^"]+)",', table, re.MULTILINE))


def guide_keys(text):
    section = text.split("## Engine parameter keys", 1)
    if len(section) != 2:
        raise SystemExit("application_guide.md: no 'Engine parameter keys' section")
    section = section[1].split("\n## ", 1)[0]
    return set(re.findall(r"^\| `([^`]+)` \|", section, re.MULTILINE))


def main(argv):
    root = argv[1] if len(argv) > 1 else "."
    with open(root + "/engine/factory/engine_parameters.cc", encoding="utf-8") as f:
        known = engine_keys(f.read())
    with open(root + "/docs/application_guide.md", encoding="utf-8") as f:
        documented = guide_keys(f.read())
    if not known:
        print("no keys found in engine/factory/engine_parameters.cc")
        return 1
    missing = sorted(known - documented)
    unknown = sorted(documented - known)
    for key in missing:
        print("not in the guide: " + key)
    for key in unknown:
        print("in the guide but not a parameter key: " + key)
    if missing or unknown:
        return 1
    print("%d parameter keys documented" % len(known))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
