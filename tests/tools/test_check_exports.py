#!/usr/bin/env python3
"""Tests of tools/check_exports.py: each disagreement between the interface's
list, the index, the header and the library is named."""
import os
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_exports as ce  # noqa: E402
import gen_exports as ge  # noqa: E402


class Faults(unittest.TestCase):
    INDEX = ge.parse_index("kor_a   built     A.\n"
                           "kor_b   left-out  no front end calls it\n"
                           "kor_x   extra     X. | a front end needs x\n"
                           "str_c   built     C.\n")
    NAMES = ["kor_a", "kor_b", "str_c"]

    def test_consistent(self):
        both = {"kor_a", "kor_x", "str_c"}
        self.assertEqual(ce.faults_of(self.NAMES, self.INDEX, both, both), [])

    def test_each_disagreement(self):
        both = {"kor_a", "kor_x", "str_c"}
        cases = [
            # (names, declared, exported, fault)
            (self.NAMES + ["kor_d"], both, both, "without a line in the index: kor_d"),
            (["kor_a", "kor_b"], both - {"str_c"}, both - {"str_c"}, "not a function of the interface: str_c"),
            (self.NAMES + ["kor_x"], both, both, "of the interface marked extra: kor_x"),
            (["str_c", "kor_a", "kor_b"], both, both, "out of name order"),
            (self.NAMES, both - {"str_c"}, both, "exported but not declared: str_c"),
            (self.NAMES, both, both - {"kor_x"}, "declared but not exported: kor_x"),
            (self.NAMES, both - {"kor_x"}, both - {"kor_x"}, "marked extra in the index but not declared: kor_x"),
            (self.NAMES, both | {"kor_b"}, both | {"kor_b"}, "marked left out in the index but exported: kor_b"),
            (self.NAMES, both | {"kor_z"}, both | {"kor_z"}, "exported but not in the index: kor_z"),
        ]
        for names, declared, exported, fault in cases:
            with self.subTest(fault=fault):
                self.assertIn(fault, "\n".join(ce.faults_of(names, self.INDEX, declared, exported)))

    def test_declarations_of_any_name(self):
        header = ("#define KOR_API __attribute__((visibility(\"default\")))\n"
                  "/* KOR_API void kor_commented(void); */\n"
                  "typedef int (*kor_func)(void *data);\n"
                  "KOR_API char **str_split_tokens(const char *s,\n"
                  "                                const char *separators);\n"
                  "KOR_API int64_t kor_hdf_open(const char *name);\n")
        self.assertEqual(ce.declared_functions(header), {"str_split_tokens", "kor_hdf_open"})


if __name__ == "__main__":
    unittest.main()
