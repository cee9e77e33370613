#!/usr/bin/env python3
"""Checks the exported functions against the interface and their index.

    check_exports.py LIBRARY HEADER INDEX NAMES

NAMES (tools/exported_names.txt) lists the functions of the interface: a
front end written against it may call any of them. The index
(src/exported/exported_functions.tbl) must give each of them a line, built
or left out with its reason, and beside them only extra functions, each with
the reason a front end needs it. The shared library must export (nm -D)
exactly the functions that include/korvanel.h declares, and those must be
exactly the functions that the index marks built or extra; a function the
index leaves out is neither declared nor exported. Every fault is named. The
functions left out are listed with their reasons, and so are the extra
functions."""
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
    """The functions the header declares: every declaration starts a line
    with KOR_API (function-pointer types do not)."""
    text = re.sub(r"/\*.*?\*/", "", header_text, flags=re.S)
    return set(re.findall(r"^KOR_API\s[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\(", text, flags=re.M))


def interface_names(text):
    """The names of the interface list: one a line, "#" lines are comments."""
    names = [l.strip() for l in text.splitlines() if l.strip() and not l.lstrip().startswith("#")]
    return names


def faults_of(names, index, declared, exported):
    """Every disagreement between the interface's names, the index, the
    header and the library, as one line each."""
    faults = []
    listed = set(names)
    for name in sorted(n for n in set(names) if names.count(n) > 1):
        faults.append(f"named twice in the interface list: {name}")
    if names != sorted(names):
        faults.append("the interface list is out of name order")
    exported_state = {n for n, e in index.items() if e.state in gen_exports.EXPORTED_STATES}
    left = {n for n, e in index.items() if e.state == "left-out"}
    for name in sorted(listed - set(index)):
        faults.append(f"a function of the interface without a line in the index: {name}")
    for name in sorted(n for n in set(index) - listed if index[n].state != "extra"):
        faults.append(f"not a function of the interface: {name} (mark it extra, with why a front end needs it)")
    for name in sorted(n for n in listed & set(index) if index[n].state == "extra"):
        faults.append(f"a function of the interface marked extra: {name} (mark it built)")
    for name in sorted(declared - exported):
        faults.append(f"declared but not exported: {name}")
    for name in sorted(exported - declared):
        faults.append(f"exported but not declared: {name}")
    for name in sorted(exported_state - declared):
        faults.append(f"marked {index[name].state} in the index but not declared: {name}")
    for name in sorted((declared | exported) - set(index)):
        faults.append(f"exported but not in the index: {name} (add its line)")
    for name in sorted((declared | exported) & left):
        faults.append(f"marked left out in the index but exported: {name} (mark it built)")
    return faults


def main(argv):
    if len(argv) != 5:
        print(__doc__)
        return 2
    lib, header, index_path, names_path = argv[1:]
    try:
        index = gen_exports.parse_index(open(index_path, encoding="utf-8").read(), os.path.basename(index_path))
    except gen_exports.TableError as e:
        print(f"the index is malformed: {e}")
        return 1
    names = interface_names(open(names_path, encoding="utf-8").read())
    exported = exported_symbols(lib)
    declared = declared_functions(open(header, encoding="utf-8").read())
    faults = faults_of(names, index, declared, exported)
    built = sorted(n for n, e in index.items() if e.state == "built")
    extra = sorted(n for n, e in index.items() if e.state == "extra")
    left = {n: e.why for n, e in index.items() if e.state == "left-out"}
    print(f"{len(names)} functions of the interface: {len(built)} built, {len(left)} left out; {len(extra)} extra")
    if left:
        print("  left out:")
        for name in sorted(left):
            print(f"    {name}: {left[name]}")
    print("  extra, beside the interface:")
    for name in extra:
        print(f"    {name}: {index[name].why}")
    for f in faults:
        print(f)
    print(f"{len(exported)} exported, {len(declared)} declared, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
