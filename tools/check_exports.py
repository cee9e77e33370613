#!/usr/bin/env python3
"""Checks the exported functions against their index.

    check_exports.py LIBRARY HEADER INDEX

The shared library must export (nm -D) exactly the kor_* functions that
include/korvanel.h declares, and those must be exactly the functions that
the index (src/exported/exported_functions.tbl) marks built; a function the
index leaves out is neither declared nor exported. Every fault is named. The
functions left out are listed with their reasons: those still to come under
the issue that builds them (a reason that starts "issue N"), grouped by
issue, and those left out for good. So the index is the list of every
function the interface names, and the test's output says which of them are
not built yet and who builds them."""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_exports  # noqa: E402


# A reason of a function still to come: "issue N ..." names the issue that builds it.
ISSUE = re.compile(r"issue (\d+)\b")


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
    pending = {}
    for name, why in left.items():
        m = ISSUE.match(why)
        if m:
            pending.setdefault(int(m.group(1)), []).append(name)
    for_good = sorted(n for n in left if not any(n in names for names in pending.values()))
    n_pending = sum(len(v) for v in pending.values())
    print(f"{len(built)} functions built, {n_pending} still to come, {len(for_good)} left out for good")
    for issue in sorted(pending):
        names = sorted(pending[issue])
        print(f"  still to come under issue {issue} ({len(names)}):")
        for name in names:
            print(f"    missing {name}: {left[name]}")
    print("  left out for good:")
    for name in for_good:
        print(f"    {name}: {left[name]}")
    for f in faults:
        print(f)
    print(f"{len(exported)} exported, {len(declared)} declared, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
