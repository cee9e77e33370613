#!/usr/bin/env python3
"""Tests of tools/check_messages.py: how it finds the message numbers in
the sources and which catalogue faults it reports."""
import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_messages as cm  # noqa: E402

SOURCE = r'''
#include "common/io_routines.h"
void wrtmsg(int n, std::string_view routine, const msgargs& args);
// wrtmsg(901, "in a line comment")
/* wrtmsg(902, "in a block comment",
   over lines) */
void f(int n, int k) {
  const char* s = "wrtmsg(903, in a string)";
  const char* r = R"x(wrtmsg(904, "in a raw string"))x";
  char q = '"'; wchar_t w = L'a';
  io_routines::wrtmsg(
      223,
      "split", {.I = {n}});
  wrtmsg (7,"spaced");
  wrtmsg(0x1F, "hex");
  wrtmsg(1'000, "separated");
  wrtmsg(n, "variable");
  wrtmsg(static_cast<int>(k), "expression");
}
'''


def scan(source):
    with tempfile.TemporaryDirectory() as d:
        os.makedirs(os.path.join(d, "sub"))
        with open(os.path.join(d, "sub", "a.cpp"), "w") as f:
            f.write(source)
        return cm.scan_sources(d)


def catalogue(text):
    f = tempfile.NamedTemporaryFile("w", suffix=".lib", delete=False, newline="")
    f.write(text)
    f.close()
    return f.name


class Sources(unittest.TestCase):
    def test_numbers_found_in_code_only(self):
        used, unresolved = scan(SOURCE)
        self.assertEqual(sorted(used), [7, 31, 223, 1000])
        self.assertTrue(used[223].endswith("a.cpp:11"), used[223])
        self.assertEqual([a for _, a in unresolved], ["n", "static_cast<int>(k)"])


class Catalogue(unittest.TestCase):
    def check(self, text):
        path = catalogue(text)
        try:
            return cm.check_catalogue(cm.parse_catalogue(path))
        finally:
            os.unlink(path)

    def test_well_formed(self):
        self.assertEqual(self.check(
            "# header\n1 Output 'a'\n2 note \"b\\n#c\"\n/* x */ 010 KorvanelError 'd'\n"), [])

    def test_faults(self):
        cases = [
            ("2 Note 'a'\n1 Note 'b'\n", "not in increasing number order"),
            ("1 Note 'a'\n1 Note 'b'\n", "not in increasing number order"),
            ("1001 Note 'a'\n", "outside 1..1000"),
            ("0 Note 'a'\n", "outside 1..1000"),
            ("1 Note '%s'\n2 Note '%s'\n" % ("a" * 64000, "b" * 64001), "more than 128000"),
        ]
        for text, fault in cases:
            with self.subTest(fault=fault, text=text[:30]):
                faults = self.check(text)
                self.assertEqual(len(faults), 1, faults)
                self.assertIn(fault, faults[0])

    def test_malformed(self):
        cases = [
            ("1 Bogus 'a'\n", "1: message 1: a message type was expected"),
            ("1 Note 2\n", "1: message 1: a quoted text was expected"),
            ("1 Note\n", "a quoted text was expected, not 'end of file'"),
            ("1 Note 'a'\r\n", "1: a message number was expected, not '\\r'"),
            ("\n\n-1 Note 'a'\n", "3: a message number was expected"),
            ("1.5 Note 'a'\n", "a message number was expected, not '1.5'"),
            ("1 Note 'a\n", "unterminated string"),
        ]
        for text, fault in cases:
            with self.subTest(text=text):
                with self.assertRaises(cm.CatalogueError) as e:
                    self.check(text)
                self.assertIn(fault, str(e.exception))


class Main(unittest.TestCase):
    def run_main(self, source, text):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "a.cpp"), "w") as f:
                f.write(source)
            path = catalogue(text)
            out = io.StringIO()
            try:
                with contextlib.redirect_stdout(out):
                    status = cm.main(["check_messages.py", d, path])
            finally:
                os.unlink(path)
            return status, out.getvalue()

    def test_missing_number_fails(self):
        status, out = self.run_main("void f() {\n  wrtmsg(\n    5, \"r\");\n}\n", "4 Note 'a'\n")
        self.assertEqual(status, 1)
        self.assertIn("message 5 used at", out)
        self.assertIn("a.cpp:2", out)

    def test_defined_numbers_pass(self):
        status, out = self.run_main("void f() { wrtmsg(4, \"r\"); }\n", "4 Note 'a'\n")
        self.assertEqual(status, 0, out)


if __name__ == "__main__":
    unittest.main()
