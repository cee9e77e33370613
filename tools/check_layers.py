#!/usr/bin/env python3
"""Checks the layers of src/: no file includes or calls one of a higher layer.

Layers, lowest first (docs/ARCHITECTURE.md, "Layers"):
  0 base        include/korvanel.h, src/exported/include/
  1 run-time    src/exported/ (every file but the exported functions over the data model)
  2 common      src/common/
  3 memory      src/memory/
  4 routines    src/routines/<subsystem>/
  5 commands    src/commands/<subsystem>/, src/main/
  6 entry       src/api/
  7 exported    src/exported/exports_gen.cpp

src/routines/ and src/commands/ hold their modules only in the subsystem folders that the
table "Subsystem folders" of docs/ARCHITECTURE.md names; a file directly in either, or in
a folder not listed, is a fault. The rows of that table stand lowest first for
src/routines/: a module there includes and calls only modules of its own folder or of a
folder in a row above it, so that the folders form no loop. The folders of src/commands/
form no loop either (in whatever order).

platform/ (the project's own stand-ins for outside libraries) lies below every layer:
any file may include it, and it includes nothing of src/ or include/.

Includes are read from the sources and found as the compiler finds them: beside the
including file first (so "../objective/e_spline_module.h" from src/routines/restraints/
names src/routines/objective/e_spline_module.h), then under include/, src/ and the
project root (so "src/commands/..." names a command too). Calls are
read from the compiled core (--archive,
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

LAYER_NAMES = ["base", "run-time", "common", "memory", "routines", "commands", "entry", "exported"]
# Files of src/exported/ that sit above the entry routines.
TOP_FILES = {"exported/exports_gen.cpp"}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
# The table of subsystem folders in docs/ARCHITECTURE.md: its heading, and a row
# "| `name/` | what routines/ holds | what commands/ holds |".
TABLE_HEADING = "### Subsystem folders of"
TABLE_ROW = re.compile(r"^\|\s*`([a-z0-9_]+)/`\s*\|([^|]*)\|([^|]*)\|\s*$")
ARCHITECTURE = os.path.join("docs", "ARCHITECTURE.md")


def subsystem_folders(root):
    """{"routines": [folders, lowest first], "commands": [folders]} from the table of
    docs/ARCHITECTURE.md; None when the table cannot be found."""
    try:
        with open(os.path.join(root, ARCHITECTURE)) as f:
            lines = f.read().splitlines()
    except OSError:
        return None
    start = next((i for i, l in enumerate(lines) if l.startswith(TABLE_HEADING)), None)
    if start is None:
        return None
    folders = {"routines": [], "commands": []}
    rows = False
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        m = TABLE_ROW.match(line)
        if m:
            rows = True
            if m.group(2).strip():
                folders["routines"].append(m.group(1))
            if m.group(3).strip():
                folders["commands"].append(m.group(1))
        elif rows and not line.startswith("|"):
            break
    return folders if rows else None


def layer(path):
    """The layer of a path relative to src/ (or 'korvanel.h'); None when not ours."""
    if path in TOP_FILES:
        return 7
    if path == "korvanel.h" or path.startswith("exported/include/"):
        return 0
    head = path.split("/", 1)[0]
    return {"exported": 1, "common": 2, "memory": 3, "routines": 4,
            "commands": 5, "main": 5, "api": 6}.get(head)


def resolve(root, path, target):
    """The file an include of the file at path names, as the compiler finds it (beside the
    file first, then under include/, src/ and the project root, the directories the build
    gives the core and the platform layer): its path relative to src/, "korvanel.h" for
    include/korvanel.h, or None when it is no file of the library (a system header, platform/)."""
    src = os.path.join(root, "src")
    for base in (os.path.dirname(path), os.path.join(root, "include"), src, root):
        candidate = os.path.normpath(os.path.join(base, target))
        if not os.path.isfile(candidate):
            continue
        rel = os.path.relpath(candidate, src)
        if not rel.startswith(".."):
            return rel.replace(os.sep, "/")
        if os.path.samefile(candidate, os.path.join(root, "include", "korvanel.h")):
            return "korvanel.h"
        return None
    return None


def subsystem(rel):
    """(tree, folder) of a path of src/routines/<folder>/ or src/commands/<folder>/, or None."""
    parts = rel.split("/")
    if parts[0] in ("routines", "commands") and len(parts) == 3:
        return parts[0], parts[1]
    return None


def placement_fault(rel, folders):
    """Why a file of src/routines/ or src/commands/ stands in the wrong place, or None."""
    parts = rel.split("/")
    if parts[0] not in folders:
        return None
    if len(parts) != 3:
        return f"{rel}: not in a subsystem folder of src/{parts[0]}/ (docs/ARCHITECTURE.md lists them)"
    if parts[1] not in folders[parts[0]]:
        return (f"{rel}: src/{parts[0]}/{parts[1]}/ is no subsystem folder "
                f"(add its row to the table of subsystem folders in docs/ARCHITECTURE.md)")
    return None


class Subsystems:
    """The includes and calls between subsystem folders: an upward one among the folders of
    src/routines/ is a fault at once; those among the folders of src/commands/ are kept,
    one example per pair of folders, for the loop check."""

    def __init__(self, folders):
        self.rank = {f: i for i, f in enumerate(folders["routines"])}
        self.commands = {}

    def use(self, rel, target, what):
        """A fault for the use (include or call, described by what) of target by rel, or None."""
        a, b = subsystem(rel), subsystem(target)
        if not a or not b or a[0] != b[0] or a[1] == b[1]:
            return None
        if a[0] == "commands":
            self.commands.setdefault((a[1], b[1]), f"{rel}: {what}")
            return None
        if a[1] in self.rank and b[1] in self.rank and self.rank[b[1]] > self.rank[a[1]]:
            return (f"{rel}: {what}: routines/{b[1]}/ stands above routines/{a[1]}/ in the order of "
                    f"the subsystem folders ({ARCHITECTURE})")
        return None

    def loops(self):
        """One fault per loop among the folders of src/commands/, with a use on each edge."""
        graph = {}
        for a, b in self.commands:
            graph.setdefault(a, set()).add(b)
        faults = []
        for group in strongly_connected(graph):
            if len(group) < 2:
                continue
            edges = sorted(e for e in self.commands if e[0] in group and e[1] in group)
            faults.append("the folders " + ", ".join(f"commands/{g}/" for g in sorted(group)) +
                          " form a loop: " + "; ".join(self.commands[e] for e in edges))
        return faults


def strongly_connected(graph):
    """The strongly connected components of a graph {node: set of successors} (Tarjan)."""
    index, low, stack, on, groups = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on.discard(w)
                group.append(w)
                if w == v:
                    break
            groups.append(group)

    for v in sorted(graph):
        if v not in index:
            visit(v)
    return groups


def sources(root):
    yield os.path.join(root, "include", "korvanel.h"), "korvanel.h"
    src = os.path.join(root, "src")
    for d, _, files in os.walk(src):
        for f in sorted(files):
            if f.endswith((".h", ".cpp", ".c")):
                p = os.path.join(d, f)
                yield p, os.path.relpath(p, src)


def check_includes(root, folders, subs):
    faults = []
    for path, rel in sources(root):
        own = layer(rel)
        if own is None:
            faults.append(f"{rel}: in no layer (add its folder to tools/check_layers.py and ARCHITECTURE)")
            continue
        where = placement_fault(rel, folders)
        if where:
            faults.append(where)
        with open(path, errors="replace") as f:
            for n, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                written = m.group(1)
                target = resolve(root, path, written)
                if target is None:
                    continue  # not one of ours
                shown = written if written == target else f"{written} ({target})"
                other = layer(target)
                if other is not None and other > own:
                    faults.append(f"{rel}:{n}: includes {shown} ({LAYER_NAMES[other]}) "
                                  f"from the {LAYER_NAMES[own]} layer")
                    continue
                fault = subs.use(rel, target, f"line {n} includes {shown}")
                if fault:
                    faults.append(fault)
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
                    if resolve(root, path, target) is not None:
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


def check_calls(root, archive, subs):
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
    uses_of = {}  # (file, file it calls) -> symbols
    for member, (_, uses) in sorted(members.items()):
        rel = by_object.get(member)
        if rel is None:
            continue
        for sym in uses:
            target = definer.get(sym)
            if target is not None and target != rel:
                uses_of.setdefault((rel, target), []).append(sym)
    shown = {}
    wanted = sorted({sym for syms in uses_of.values() for sym in sorted(syms)[:3]})
    if wanted:
        out = subprocess.run(["c++filt"], input="\n".join(wanted) + "\n", capture_output=True,
                             text=True).stdout.split("\n")
        shown = dict(zip(wanted, out))
    faults = []
    for (rel, target), syms in sorted(uses_of.items()):
        names = ", ".join(shown.get(sym, sym) for sym in sorted(syms)[:3])
        own, other = layer(rel), layer(target)
        if other is not None and own is not None and other > own:
            faults.append(f"{rel}: calls {names} of {target} ({LAYER_NAMES[other]}) "
                          f"from the {LAYER_NAMES[own]} layer")
            continue
        fault = subs.use(rel, target, f"calls {names} of {target}")
        if fault:
            faults.append(fault)
    if not members:
        faults.append(f"{archive}: no object files read")
    return faults


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", nargs="?", default=os.path.join(os.path.dirname(__file__), ".."))
    ap.add_argument("--archive", help="the static core library, for the check of calls")
    args = ap.parse_args()
    folders = subsystem_folders(args.root)
    if folders is None:
        print(f"{ARCHITECTURE}: no table of subsystem folders (a heading \"{TABLE_HEADING} ...\" "
              f"and rows \"| `name/` | routines | commands |\")")
        return 1
    subs = Subsystems(folders)
    faults = check_includes(args.root, folders, subs) + check_platform(args.root)
    if args.archive:
        faults += check_calls(args.root, args.archive, subs)
    faults += subs.loops()
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
