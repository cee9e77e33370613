#!/usr/bin/env python3
"""Tests of tools/check_layers.py on a small tree of its own: the tree as made
passes, and each include or call that breaks a layer or the order of the
subsystem folders is reported."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import check_layers as cl  # noqa: E402

TABLE = """# Architecture
### Subsystem folders of `src/routines/` and `src/commands/`
| folder | in `routines/` | in `commands/` |
|---|---|---|
| `low/` | the low routines | the low commands |
| `high/` | the high routines | the high commands |
| `solo/` | | commands only |

## Layers
"""

# path under src/ -> text; every include points down or sideways (some
# relative to the including file, as the compiler finds them too).
TREE = {
    "common/block_common.h": "#pragma once\n",
    "memory/memory_thing.h": '#include "common/block_common.h"\n',
    "routines/low/low_routines.h": '#include "memory/memory_thing.h"\n',
    "routines/high/high_routines.h": '#include "routines/low/low_routines.h"\n#include "../low/low_routines.h"\n',
    "commands/low/low_module.h": '#include "routines/high/high_routines.h"\n',
    "commands/high/high_module.h": '#include "commands/low/low_module.h"\n',
    "commands/solo/solo_module.h": '#include "commands/high/high_module.h"\n',
}


class Tree:
    def __init__(self, extra=None):
        self.dir = tempfile.mkdtemp()
        for d in ("docs", "include"):
            os.makedirs(os.path.join(self.dir, d))
        with open(os.path.join(self.dir, "include", "korvanel.h"), "w") as f:
            f.write("#pragma once\n")
        with open(os.path.join(self.dir, "docs", "ARCHITECTURE.md"), "w") as f:
            f.write(TABLE)
        for rel, text in {**TREE, **(extra or {})}.items():
            self.write(rel, text)

    def write(self, rel, text):
        path = os.path.join(self.dir, "src", rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write(text)

    def add_include(self, rel, target):
        with open(os.path.join(self.dir, "src", rel), "a") as f:
            f.write(f'#include "{target}"\n')

    def faults(self, archive=None):
        folders = cl.subsystem_folders(self.dir)
        subs = cl.Subsystems(folders)
        faults = cl.check_includes(self.dir, folders, subs)
        if archive:
            faults += cl.check_calls(self.dir, archive, subs)
        return faults + subs.loops()

    def close(self):
        shutil.rmtree(self.dir)


class Includes(unittest.TestCase):
    def setUp(self):
        self.tree = Tree()

    def tearDown(self):
        self.tree.close()

    def test_table_read_in_order(self):
        self.assertEqual(cl.subsystem_folders(self.tree.dir),
                         {"routines": ["low", "high"], "commands": ["low", "high", "solo"]})

    def test_tree_passes(self):
        self.assertEqual(self.tree.faults(), [])

    def test_each_upward_include_fails(self):
        cases = [  # (file, included file, words of the fault)
            ("routines/high/high_routines.h", "commands/low/low_module.h", "(commands) from the routines layer"),
            ("memory/memory_thing.h", "routines/low/low_routines.h", "(routines) from the memory layer"),
            ("common/block_common.h", "memory/memory_thing.h", "(memory) from the common layer"),
            ("routines/low/low_routines.h", "routines/high/high_routines.h",
             "routines/high/ stands above routines/low/"),
            ("commands/low/low_module.h", "commands/solo/solo_module.h", "form a loop"),
            # Relative to the including file: upward all the same.
            ("routines/low/low_routines.h", "../high/high_routines.h",
             "../high/high_routines.h (routines/high/high_routines.h): routines/high/ stands above routines/low/"),
            ("memory/memory_thing.h", "../routines/low/low_routines.h", "(routines) from the memory layer"),
            ("routines/high/high_routines.h", "../../commands/low/low_module.h", "(commands) from the routines layer"),
            ("commands/low/low_module.h", "../solo/solo_module.h", "form a loop"),
            # From the project root, which the build's include directories hold too.
            ("routines/high/high_routines.h", "src/commands/low/low_module.h",
             "src/commands/low/low_module.h (commands/low/low_module.h) (commands) from the routines layer"),
        ]
        for rel, target, words in cases:
            with self.subTest(rel=rel, target=target):
                tree = Tree()
                try:
                    tree.add_include(rel, target)
                    faults = tree.faults()
                    self.assertEqual(len(faults), 1, faults)
                    self.assertIn(rel, faults[0])
                    self.assertIn(words, faults[0])
                finally:
                    tree.close()

    def test_folder_outside_the_table_fails(self):
        self.tree.write("routines/other/other_routines.h", "#pragma once\n")
        self.assertEqual(len(self.tree.faults()), 1)


@unittest.skipUnless(shutil.which("c++") and shutil.which("ar") and shutil.which("nm"), "no compiler")
class Calls(unittest.TestCase):
    def test_upward_calls_fail(self):
        # Declarations written by hand: only the object files show the calls.
        tree = Tree({
            "routines/low/low_routines.cpp": "int high_value();\nint low_value() { return high_value(); }\n",
            "routines/high/high_routines.cpp": "int high_value() { return 1; }\n",
            "memory/memory_thing.cpp": "int low_value();\nint thing() { return low_value(); }\n",
        })
        try:
            objects = []
            for rel in ("routines/low/low_routines.cpp", "routines/high/high_routines.cpp",
                        "memory/memory_thing.cpp"):
                obj = os.path.join(tree.dir, os.path.basename(rel) + ".o")
                subprocess.run(["c++", "-c", os.path.join(tree.dir, "src", rel), "-o", obj], check=True)
                objects.append(obj)
            archive = os.path.join(tree.dir, "libcore.a")
            subprocess.run(["ar", "rcs", archive] + objects, check=True)
            faults = sorted(tree.faults(archive))
            self.assertEqual(len(faults), 2, faults)
            self.assertIn("memory/memory_thing.cpp: calls low_value()", faults[0])
            self.assertIn("from the memory layer", faults[0])
            self.assertIn("routines/low/low_routines.cpp: calls high_value()", faults[1])
            self.assertIn("routines/high/ stands above routines/low/", faults[1])
        finally:
            tree.close()


if __name__ == "__main__":
    unittest.main()
