#!/usr/bin/env python3
"""Checks the layers of src/: no file includes or calls one of a higher layer.

Layers, lowest first (docs/ARCHITECTURE.md, "Layers"):
  0 base        include/korvanel.h, src/exported/include/
  1 run-time    src/exported/ (every file but the exported functions over the data model)
  2 numerical   src/common/, src/memory/, src/routines/<subsystem>/
  3 commands    src/commands/<subsystem>/, src/main/
  4 entry       src/api/
  5 exported    src/exported/exports_gen.cpp

src/routines/ and src/commands/ hold their modules only in the subsystem folders named
in SUBSYSTEMS below (the map of docs/ARCHITECTURE.md); a file directly in either, or in
a folder not listed, is a fault.

platform/ (the project's own stand-ins for outside libraries) lies below every layer:
any file may include it, and it includes nothing of src/ or include/.

Includes are read from the sources. Calls are read from the compiled core (--archive,
the static library korvanel_core): every symbol an object file takes from another
object file of the core counts as a call, whatever header declared it, so a
declaration written by hand cannot hide an upward call.

Usage: check_layers.py ROOT [--archive libkorvanel_core.a]
       (exit status 1 and one line per upward include or call)
"""
import argparse
import os
import re
import subprocess
import sys

LAYER_NAMES = ["base", "run-time", "numerical", "commands", "entry", "exported"]
# Files of src/exported/ that sit above the entry routines.
TOP_FILES = {"exported/exports_gen.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')

# The subsystem folders of src/routines/ and src/commands/ (docs/ARCHITECTURE.md).
SUBSYSTEMS = {
    "routines": {"text", "numerics", "records", "residues", "structure", "alignment", "topology",
                 "restraints", "objective", "optimizers", "assessment", "comparison",
                 "pairwise", "cluster", "malign", "seqdb", "profiles", "density", "saxs",
                 "volume"},
    "commands": {"structure", "alignment", "residues", "topology", "building", "restraints",
                 "objective", "optimizers", "assessment", "cluster", "pairwise", "malign",
                 "comparison", "seqdb", "profiles", "density", "saxs", "volume"},
}


def layer(path):
    """The layer of a path relative to src/ (or 'korvanel.h'); None when not ours."""
    if path in TOP_FILES:
        return 5
    if path == "korvanel.h" or path.startswith("exported/include/"):
        return 0
    head = path.split("/", 1)[0]
    return {"exported": 1, "common": 2, "memory": 2, "routines": 2,
            "commands": 3, "main": 3, "api": 4}.get(head)


def placement_fault(rel):
    """Why a file of src/routines/ or src/commands/ stands in the wrong place, or None."""
    parts = rel.split("/")
    if parts[0] not in SUBSYSTEMS:
        return None
    if len(parts) != 3:
        return f"{rel}: not in a subsystem folder of src/{parts[0]}/ (docs/ARCHITECTURE.md lists them)"
    if parts[1] not in SUBSYSTEMS[parts[0]]:
        return (f"{rel}: src/{parts[0]}/{parts[1]}/ is no subsystem folder "
                f"(add it to tools/check_layers.py and docs/ARCHITECTURE.md)")
    return None


def sources(root):
    yield os.path.join(root, "include", "korvanel.h"), "korvanel.h"
    src = os.path.join(root, "src")
    for d, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".h", ".cpp", ".c")):
                p = os.path.join(d, f)
                yield p, os.path.relpath(p, src)


def check_includes(root):
    faults = []
    src = os.path.join(root, "src")
    for path, rel in sources(root):
        own = layer(rel)
        if own is None:
            faults.append(f"{rel}: in no layer (add its folder to tools/check_layers.py and ARCHITECTURE)")
            continue
        where = placement_fault(rel)
        if where:
            faults.append(where)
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


def check_platform(root):
    """Files of platform/ that include a file of the library."""
    faults = []
    base = os.path.join(root, "platform")
    for d, _, files in os.walk(base):
        for f in sorted(files):
            if not f.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(d, f)
            rel = os.path.relpath(path, root)
            with open(path, errors="replace") as fh:
                for n, line in enumerate(fh, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    target = m.group(1)
                    if target == "korvanel.h" or os.path.exists(os.path.join(root, "src", target)):
                        faults.append(f"{rel}:{n}: includes {target}: the platform layer includes nothing of the library")
    return faults


def archive_members(archive):
    """{member: (defined symbols, undefined symbols)} of a static library, by nm."""
    out = subprocess.run(["nm", "-A", archive], capture_output=True, text=True, check=True).stdout
    members = {}
    prefix = archive + ":"
    for line in out.splitlines():
        # "archive:member.o:0000000000000000 T symbol" or "archive:member.o:                 U symbol"
        if not line.startswith(prefix):
            continue
        member, _, rest = line[len(prefix):].partition(":")
        fields = rest.split()
        if len(fields) < 2:
            continue
        kind, sym = fields[-2], fields[-1]
        defs, uses = members.setdefault(member, (set(), set()))
        if kind == "U":
            uses.add(sym)
        elif kind in "TDBR":  # strong definitions only: inline code (W, V) belongs to no one file
            defs.add(sym)
    return members


def check_calls(root, archive):
    by_object = {}
    for _, rel in sources(root):
        if rel.endswith((".cpp", ".c")):
            by_object.setdefault(os.path.basename(rel) + ".o", rel)
    members = archive_members(archive)
    definer = {}
    for member, (defs, _) in members.items():
        rel = by_object.get(member)
        if rel is None:
            continue
        for sym in defs:
            definer.setdefault(sym, rel)
    faults = []
    for member, (_, uses) in sorted(members.items()):
        rel = by_object.get(member)
        if rel is None:
            continue
        own = layer(rel)
        ups = {}
        for sym in uses:
            target = definer.get(sym)
            if target is None or target == rel:
                continue
            other = layer(target)
            if other is not None and own is not None and other > own:
                ups.setdefault(target, []).append(sym)
        for target, syms in sorted(ups.items()):
            names = subprocess.run(["c++filt"] + sorted(syms)[:3], capture_output=True,
                                   text=True).stdout.split("\n")
            names = [n for n in names if n]
            faults.append(f"{rel}: calls {', '.join(names)} of {target} ({LAYER_NAMES[layer(target)]}) "
                          f"from the {LAYER_NAMES[own]} layer")
    if not members:
        faults.append(f"{archive}: no object files read")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--archive", help="the static core library, for the check of calls")
    args = ap.parse_args()
    faults = check_includes(args.root) + check_platform(args.root)
    if args.archive:
        faults += check_calls(args.root, args.archive)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
