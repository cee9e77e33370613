#!/usr/bin/env python3
"""Checks the exported functions against their index.

    check_exports.py LIBRARY HEADER INDEX

The shared library must export (nm -D) exactly the kor_* functions that
include/korvanel.h declares, and those must be exactly the functions that
the index (src/exported/exported_functions.tbl) marks built; a function the
index leaves out is neither declared nor exported. Every fault is named; the
functions left out are listed with their reasons, so that what is still to
be built shows in the test's output."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_exports  # noqa: E402


def exported_symbols(lib):
    out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True, text=True, check=True).stdout
    names = set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) >= 3 and parts[1] in "TtWwDdBbRr" and parts[1].isupper():
            names.add(parts[2].split("@")[0])
    return names


def declared_functions(header_text):
    text = re.sub(r"/\*.*?\*/", "", header_text, flags=re.S)
    declared = set(re.findall(r"\b(kor_[A-Za-z0-9_]+)\s*\(", text))
    declared -= set(re.findall(r"\(\s*\*\s*(kor_[A-Za-z0-9_]+)\s*\)", text))  # function-pointer types
    return declared


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    lib, header, index_path = argv[1:]
    try:
        index = gen_exports.parse_index(open(index_path, encoding="utf-8").read(), os.path.basename(index_path))
    except gen_exports.TableError as e:
        print(f"the index is malformed: {e}")
        return 1
    exported = exported_symbols(lib)
    declared = declared_functions(open(header, encoding="utf-8").read())
    built = {n for n, (state, _) in index.items() if state == "built"}
    left = {n: why for n, (state, why) in index.items() if state == "left-out"}
    faults = []
    for name in sorted(declared - exported):
        faults.append(f"declared but not exported: {name}")
    for name in sorted(exported - declared):
        faults.append(f"exported but not declared: {name}")
    for name in sorted(built - declared):
        faults.append(f"marked built in the index but not declared: {name}")
    for name in sorted((declared | exported) - set(index)):
        faults.append(f"exported but not in the index: {name} (add its line)")
    for name in sorted((declared | exported) & set(left)):
        faults.append(f"marked left out in the index but exported: {name} (mark it built)")
    print(f"{len(built)} functions built, {len(left)} left out:")
    for name in sorted(left):
        print(f"  missing {name}: {left[name]}")
    for f in faults:
        print(f)
    print(f"{len(exported)} exported, {len(declared)} declared, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
