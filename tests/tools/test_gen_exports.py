#!/usr/bin/env python3
"""Tests of tools/gen_exports.py: the form of the generated call and the
faults of a table that it refuses."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import gen_exports as ge  # noqa: E402


class Generated(unittest.TestCase):
    def test_model_read_call(self):
        # Leading arguments in parameter order without the block's element
        # length, then the lengths of the file name, the format and the block.
        (f,) = ge.parse_table("void kor_model_read(handle mdl, handle io, handle libs, text file,\n"
                              "    text format, textblock range, ierr ierr)  # one function\n")
        self.assertEqual(
            ge.public_prototype(f),
            "KOR_API void kor_model_read(void *mdl, void *io, void *libs, const char *file, const char *format,\n"
            "                            const char *range, int range_len, int *ierr);")
        body = ge.definition(f).splitlines()
        start = next(i for i, l in enumerate(body) if l.startswith("    kor_model_read_f("))
        end = body.index("  } catch (...) {")
        call = " ".join(l.strip() for l in body[start:end])
        # A null error flag is replaced by a scratch one declared before the call.
        self.assertIn("  int ierr_unused = 0;", body[:start])
        # The call runs under the handler of failed allocations, which gets
        # the function's name and the caller's flag; before it each object
        # handle is checked, a NULL one refused with the flag and no call.
        self.assertEqual(body[start - 4:start], [
            "  try {",
            '    if (!io_routines::handle_given(mdl, "kor_model_read", "mdl", ierr)) return;',
            '    if (!io_routines::handle_given(io, "kor_model_read", "io", ierr)) return;',
            '    if (!io_routines::handle_given(libs, "kor_model_read", "libs", ierr)) return;'])
        self.assertEqual(body[end + 1:], ['    memory_failure::caught("kor_model_read", ierr);', "  }", "}"])
        self.assertEqual(call, "kor_model_read_f(mdl, io, libs, file, format, range, ierr ? *ierr : ierr_unused, "
                               "file ? static_cast<int>(std::strlen(file)) : 0, "
                               "format ? static_cast<int>(std::strlen(format)) : 0, range_len);")
        self.assertEqual(" ".join(ge.entry_declaration(f).split()),
                         "void kor_model_read_f(void* mdl, void* io, void* libs, const char* file, "
                         "const char* format, const char* range, int& ierr, int file_len, int format_len, "
                         "int range_len);")

    def test_null_handles(self):
        # A result falls back to 0 or NULL; a handle that may be NULL (a
        # destructor's) goes to the entry routine unchecked.
        get, free = ge.parse_table("string kor_x_name_get(handle x, int i)\nvoid kor_x_free(handle? x)\n")
        self.assertIn('    if (!io_routines::handle_given(x, "kor_x_name_get", "x", nullptr)) return nullptr;',
                      ge.definition(get).splitlines())
        self.assertNotIn("handle_given", ge.definition(free))

    def test_shortened_entry_names(self):
        table = "".join(f"void {name}(handle h)\n" for name in ge.SHORT_ENTRY_NAMES)
        self.assertEqual([f.entry for f in ge.parse_table(table)], list(ge.SHORT_ENTRY_NAMES.values()))

    def test_empty_table(self):
        self.assertEqual(ge.parse_table("# nothing yet\n\n"), [])


class Index(unittest.TestCase):
    INDEX = ("# comment\n"
             "kor_a   built     Does a; frees nothing.\n"
             "kor_b   left-out  no front end calls it\n"
             "str_c   extra     Does c. | a front end needs c\n")

    def test_comments_above_every_declaration(self):
        index = ge.parse_index(self.INDEX)
        self.assertEqual(index["kor_b"], ("left-out", "", "no front end calls it"))
        self.assertEqual(index["str_c"], ("extra", "Does c.", "a front end needs c"))
        header = ("/* a hand comment */\nKOR_API void kor_a(int n,\n                   int m);\n"
                  "KOR_API char **str_c(void);\n")
        once = ge.annotate_header(header, index, "h")
        self.assertEqual(once, "/* a hand comment */\n/** Does a; frees nothing. */\n"
                               "KOR_API void kor_a(int n,\n                   int m);\n"
                               "/** Does c. */\nKOR_API char **str_c(void);\n")
        self.assertEqual(ge.annotate_header(once, index, "h"), once)  # a second run changes nothing

    def test_faults(self):
        index = ge.parse_index(self.INDEX)
        for header, fault in [("KOR_API void kor_b(void);", "marks left-out: mark it built"),
                              ("KOR_API void kor_c(void);", "does not list: add its line")]:
            with self.subTest(header=header):
                with self.assertRaises(ge.TableError) as e:
                    ge.annotate_header(header, index, "h")
                self.assertIn(fault, str(e.exception))
        for text, fault in [("kor_b built B\nkor_a built A\n", "out of name order"),
                            ("kor_a built A\nkor_a built A\n", "listed twice"),
                            ("kor_a done A\n", "state 'done'"),
                            ("kor_a built\n", "expected NAME STATE TEXT"),
                            ("kor_a built A */ B\n", "may not hold */"),
                            ("kor_a extra A without a reason\n", "why a front end needs it"),
                            ("kor_a extra A | \n", "why a front end needs it")]:
            with self.subTest(text=text):
                with self.assertRaises(ge.TableError) as e:
                    ge.parse_index(text)
                self.assertIn(fault, str(e.exception))


class Refused(unittest.TestCase):
    def test_faults(self):
        cases = [
            ("void kor_a(banana b)", "line 1: unknown kind 'banana'"),
            ("void kor_a(ierr e, int n)", "the error flag must be the one last parameter"),
            ("void kor_a(ierr e, ierr f)", "the error flag must be the one last parameter"),
            ("void kor_a(int n)\n\nvoid kor_a(int m)", "line 3: kor_a is listed twice"),
            ("double kor_a(int n)", "unknown return kind 'double'"),
            ("void a_b(int n)", "'a_b' is not a kor_ name"),
            ("void kor_a(textblock r, int r_len)", "parameter name 'r_len' is used twice"),
            ("void kor_a(const int n)", "'const' is only for arrays"),
            ("void kor_a(int new)", "'new' cannot name a parameter"),
            ("void kor_a(int n", "expected RETURN NAME(PARAMS)"),
            ("void kor_a(int)", "cannot read parameter 'int'"),
            ("void kor_rsr_remove_unpicked(int n)\nvoid kor_restraints_remove_unpicked(int n)",
             "share the entry routine kor_rsr_remove_unpicked_f"),
        ]
        for table, fault in cases:
            with self.subTest(table=table):
                with self.assertRaises(ge.TableError) as e:
                    ge.parse_table(table)
                self.assertIn(fault, str(e.exception))

    def test_header_without_markers(self):
        with self.assertRaises(ge.TableError):
            ge.render_header("/* no markers */\n", [], "t", "h.h")


if __name__ == "__main__":
    unittest.main()
