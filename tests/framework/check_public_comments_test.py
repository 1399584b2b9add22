#!/usr/bin/python3
"""The public-comment check finds what it should, on small header trees."""

import importlib.util
import os
import shutil
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "check_public_comments.py")
spec = importlib.util.spec_from_file_location("check_public_comments", SCRIPT)
check_public_comments = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_public_comments)


class PublicCommentsTest(unittest.TestCase):
    def tree(self, header):
        root = tempfile.mkdtemp(prefix="public_comments_test_")
        self.addCleanup(shutil.rmtree, root)
        os.makedirs(os.path.join(root, "include", "x"))
        with open(os.path.join(root, "include", "x", "a.h"), "w") as f:
            f.write(header)
        return root

    def test_cases(self):
        cases = [
            # (header, expected finding prefixes)
            ("class A {\n public:\n  // Does it.\n  virtual int f() = 0;\n};\n",
             []),
            ("class A {\n public:\n  virtual int f() = 0;\n};\n",
             ["include/x/a.h:3: f has no comment"]),
            # A destructor needs none.
            ("class A {\n public:\n  virtual ~A() {}\n};\n", []),
            # Two related operations may share a comment.
            ("class A {\n public:\n  // Get and set.\n  virtual int g() = 0;\n"
             "  virtual void s(int v) = 0;\n};\n", []),
            # A blank line ends the group.
            ("class A {\n public:\n  // G.\n  virtual int g() = 0;\n\n"
             "  virtual void s(int v) = 0;\n};\n",
             ["include/x/a.h:6: s has no comment"]),
            # A group of five: the fifth needs its own comment.
            ("class A {\n public:\n  // Many.\n" +
             "".join("  virtual void m%d() = 0;\n" % i for i in range(5)) +
             "};\n", ["include/x/a.h:8: m4 has no comment"]),
            # An inline body spanning lines still ends the declaration.
            ("class A {\n public:\n  // H.\n  virtual void h(int a) {\n"
             "    (void)a;\n  }\n  virtual void k() {}\n};\n", []),
            # Exported C functions count too.
            ("VEXO_RTC_EXTERN_C VEXO_RTC_API int go(void);\n",
             ["include/x/a.h:1: go has no comment"]),
            ("#define VEXO_RTC_API x\n", []),
        ]
        for header, expected in cases:
            with self.subTest(header=header):
                findings = check_public_comments.check(self.tree(header))
                self.assertEqual(len(findings), len(expected), findings)
                for finding, prefix in zip(sorted(findings), sorted(expected)):
                    self.assertTrue(finding.startswith(prefix), finding)


if __name__ == "__main__":
    sys.exit(unittest.main())
