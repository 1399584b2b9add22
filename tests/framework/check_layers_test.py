#!/usr/bin/python3
"""Runs scripts/check_layers.py on small trees and checks what it reports.

Usage: check_layers_test.py <repository root>
"""
import os
import subprocess
import sys
import tempfile

README = """# T

## Layout

| folder | what lives there | may use |
|---|---|---|
| `include/vexortc/` | public headers | nothing |
| `base/` | runtime | `include/` |
| `low/` | lower area | `include/`, `base/` |
| `high/` | higher area | `include/`, `base/`, `low/` |
| `tests/` | tests | any area |

## Next
"""

LIBS = {
    "base/CMakeLists.txt": "vexo_library(base)\n",
    "low/CMakeLists.txt": "vexo_library(low DEPS base)\n",
    "high/CMakeLists.txt": "vexo_library(high DEPS low base)\n",
}


def write(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(script, files):
    with tempfile.TemporaryDirectory(prefix="check_layers_") as root:
        base_files = {"README.md": README, "include/vexortc/api.h": "",
                      "base/b.h": "", "low/l.h": "", "high/h.h": ""}
        base_files.update(LIBS)
        base_files.update(files)
        write(root, {k: v for k, v in base_files.items() if v is not None})
        for rel, text in base_files.items():
            if text is None:
                os.remove(os.path.join(root, rel))
        done = subprocess.run([sys.executable, script, root],
                              capture_output=True, text=True)
        return done.returncode, done.stdout


# (name, extra files, expected exit code, texts the output must contain)
CASES = [
    ("includes that point down pass",
     {"high/h.cc": '#include "low/l.h"\n#include "base/b.h"\n'
                   '#include "vexortc/api.h"\n#include <vector>\n',
      "low/l.cc": '#include "base/b.h"\n#include "low/l.h"\n'},
     0, []),
    ("an include that points up names the file and line",
     {"low/l.cc": '#include "base/b.h"\n\n#include "high/h.h"\n'},
     1, ['low/l.cc:3: includes "high/h.h": low/ may not use high/']),
    ("an include relative to the file's folder is judged too",
     {"low/l.cc": '#include "../high/h.h"\n'},
     1, ['low/l.cc:1: includes "../high/h.h": low/ may not use high/']),
    ("the public headers use nothing",
     {"include/vexortc/api.h": '#include "base/b.h"\n'},
     1, ["include/vexortc/api.h:1: includes \"base/b.h\""]),
    ("an include of a file outside the tree is not judged",
     {"low/l.cc": '#include "high/generated.h"\n'},
     0, []),
    ("a listed exception passes",
     {"low/l.cc": '#include "high/h.h"\n',
      "scripts/layer_exceptions.txt":
          "# comment\nlow/l.cc -> high/h.h: the reason\n"},
     0, []),
    ("an exception that matches nothing fails",
     {"scripts/layer_exceptions.txt": "low/l.cc -> high/h.h: the reason\n"},
     1, ["layer_exceptions.txt:1: low/l.cc -> high/h.h matches nothing"]),
    ("an exception without a reason fails",
     {"low/l.cc": '#include "high/h.h"\n',
      "scripts/layer_exceptions.txt": "low/l.cc -> high/h.h\n"},
     1, ["layer_exceptions.txt:1: expected"]),
    ("a library that links a higher area fails",
     {"low/CMakeLists.txt": "vexo_library(low DEPS base)\n"
                            "# high is a comment here\n"
                            "target_link_libraries(low PUBLIC high)\n"},
     1, ["low/CMakeLists.txt:3: low links high: low/ may not use high/"]),
    ("a folder with sources and no row fails",
     {"other/o.cc": ""},
     1, ["other/: a folder with sources that has no row"]),
    ("a row that may use an area of a later row fails",
     {"README.md": README.replace("| `include/`, `base/` |",
                                  "| `include/`, `base/`, `high/` |")},
     1, ["low/ may use high/, which is not in a row above it"]),
]


def main():
    script = os.path.join(sys.argv[1], "scripts", "check_layers.py")
    failures = 0
    for name, files, code, texts in CASES:
        got_code, out = run(script, files)
        missing = [t for t in texts if t not in out]
        if got_code != code or missing:
            failures += 1
            print("FAIL %s: exit %d (want %d), missing %s\n%s"
                  % (name, got_code, code, missing, out))
        else:
            print("ok   %s" % name)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
