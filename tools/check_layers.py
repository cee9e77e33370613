#!/usr/bin/env python3
"""Checks that every #include "..." in src/ and include/ points to its own layer or a lower one.

Layers, lowest first (docs/ARCHITECTURE.md, "Layers"):
  0 base        include/korvanel.h, src/exported/include/
  1 run-time    src/exported/ (every file but the exported functions over the data model)
  2 numerical   src/common/, src/memory/, src/routines/
  3 commands    src/commands/, src/main/
  4 entry       src/api/
  5 exported    src/exported/exports_gen.cpp

Usage: check_layers.py ROOT     (exit status 1 and one line per upward include)
"""
import os
import re
import sys

LAYER_NAMES = ["base", "run-time", "numerical", "commands", "entry", "exported"]
# Files of src/exported/ that sit above the entry routines.
TOP_FILES = {"exported/exports_gen.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def layer(path):
    """The layer of a path relative to src/ (or 'korvanel.h'); None when not ours."""
    if path in TOP_FILES:
        return 5
    if path == "korvanel.h" or path.startswith("exported/include/"):
        return 0
    head = path.split("/", 1)[0]
    return {"exported": 1, "common": 2, "memory": 2, "routines": 2,
            "commands": 3, "main": 3, "api": 4}.get(head)


def sources(root):
    yield os.path.join(root, "include", "korvanel.h"), "korvanel.h"
    src = os.path.join(root, "src")
    for d, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".h", ".cpp", ".c")):
                p = os.path.join(d, f)
                yield p, os.path.relpath(p, src)


def check(root):
    faults = []
    src = os.path.join(root, "src")
    for path, rel in sources(root):
        own = layer(rel)
        if own is None:
            faults.append(f"{rel}: in no layer (add its folder to tools/check_layers.py and ARCHITECTURE)")
            continue
        with open(path, errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                if not (os.path.exists(os.path.join(src, target)) or target == "korvanel.h"):
                    continue  # not one of ours (or relative to the file)
                other = layer(target)
                if other is not None and other > own:
                    faults.append(f"{rel}:{n}: includes {target} ({LAYER_NAMES[other]}) "
                                  f"from the {LAYER_NAMES[own]} layer")
    return faults


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(root)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
