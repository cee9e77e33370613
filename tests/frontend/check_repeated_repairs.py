#!/usr/bin/env python3
"""korvanel-model tries a repair of a finished model again only where
something about it has moved since it failed. The target 3ptl chain A
from tests/data/4gi3_A.pdb.gz (the second case of check_stretched_bonds)
has five insertions whose ends come out of the template's columns; after
the final minimization and after each settling of those ends on the run's
restraints the residues outside the allowed phi/psi regions are checked
for a peptide flip. Residues far from the insertions were flipped again
after each settling from the very places where their flips had mended
nothing. Each residue the run leaves as it is must have had its flips
fail before, and the run must leave some so.

Each settling flips only the residues near what it moved: its
minimization moves the residues within 10 A of the segment (the segment
and the covered residues beside it), and a flip is tried where one of the
residues it turns has an atom within 6 A of a residue moved. So in a
settling that repaired nothing, every residue named for a flip, or one
beside it, has an atom within 10 A + 6 A + the widest residue of the model
(+ 5 A for the segment's own move) of an atom of the segment in the model
written. The far residues get their one try after the settlings (each
settling flipped them over the whole model again). The run must have such
a far residue, named after the settlings.

usage: check_repeated_repairs.py PROGRAM ROOT"""
import math
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_stretched_bonds  # noqa: E402

TARGET = "3ptlA"
FAILED = re.compile(r"residue (\S+) outside the allowed phi/psi regions, no peptide flip mends it")
LEFT = re.compile(r"residue (\S+) outside the allowed phi/psi regions, left as it is")
NAMED = re.compile(r"residue (\S+) outside the allowed phi/psi regions, ")
SETTLED = re.compile(r"residues (.+?), whose ends were taken out of the templates' columns")
REPAIRED = re.compile(r"again and minimizing")
REGION_SHELL, FLIP_SHELL, MOVE = 10.0, 6.0, 5.0


def residues_of(model):
    """The atoms' coordinates of each residue of a model file, in order,
    by the log's label NUMBER:CHAIN."""
    out = {}
    for line in open(model):
        if line.startswith("ATOM"):
            label = line[22:27].strip() + (":" + line[21] if line[21].strip() else "")
            out.setdefault(label, []).append(tuple(float(line[i:i + 8]) for i in (30, 38, 46)))
    return out


def settlings(log):
    """(segments' residue labels, whether it repaired a fault, residues named
    for a flip) of each settling of untangled insertion ends, in order, and
    the residues named for a flip after the last of them."""
    out, named, repaired, started = [], [], False, False
    for line in log.splitlines():
        if "read back (the model had its own)" in line:
            started = True
        elif not started:
            continue
        elif m := SETTLED.search(line):
            labels = []
            for segment in m.group(1).split(", "):
                first, last = segment.split("-")
                chain = ":" + first.split(":")[1] if ":" in first else ""
                labels += [f"{n}{chain}" for n in range(int(first.split(":")[0]), int(last.split(":")[0]) + 1)]
            out.append((labels, repaired, named))
            named, repaired = [], False
        elif m := NAMED.search(line):
            named.append(m.group(1))
        elif REPAIRED.search(line):
            repaired = True
    return out, named


def far_named(model, log, failures):
    """Checks that the settlings that repaired nothing named no residue
    far from their segments, and that such a residue was named after them."""
    residues = residues_of(model)
    labels = list(residues)
    widest = max(math.dist(a, b) for xyz in residues.values() for a in xyz for b in xyz)
    reach = REGION_SHELL + FLIP_SHELL + widest + MOVE

    def apart(label, segment):
        i = labels.index(label)
        beside = labels[max(i - 1, 0):i + 2]
        return min(math.dist(a, b) for q in beside for s in segment for a in residues[q] for b in residues[s])

    attempts, after = settlings(log)
    checked = [(segment, named) for segment, repaired, named in attempts if not repaired]
    if not checked:
        failures.append("no settling of untangled ends that repaired nothing")
    for segment, named in checked:
        for label in named:
            if (d := apart(label, segment)) > reach:
                failures.append(f"the settling of {segment[0]}-{segment[-1]} named residue {label} for a flip, "
                                f"{d:.1f} A from it (more than {reach:.1f} A)")
    if not any(apart(label, segment) > reach for label in after for segment, _ in checked):
        failures.append("no residue named for a flip after the settlings lies far from one of them")


def main():
    program, root = sys.argv[1], sys.argv[2]
    alignment = next(a for _, t, _, a in check_stretched_bonds.CASES if t == TARGET)
    with tempfile.TemporaryDirectory(prefix="korvanel_repeats_") as work:
        r = check_stretched_bonds.run_fast(program, root, TARGET, alignment, work)
        if r.returncode != 0:
            print(f"FAIL: the run ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        failures, failed, left = [], set(), 0
        far_named(os.path.join(work, TARGET + ".0001.pdb"), r.stderr, failures)
    for line in r.stderr.splitlines():
        if m := FAILED.search(line):
            failed.add(m.group(1))
        elif m := LEFT.search(line):
            left += 1
            if m.group(1) not in failed:
                failures.append(f"residue {m.group(1)} left as it is before any flip of it was tried")
    if not left:
        failures.append("no residue whose flips mended nothing was left as it is: each was flipped again")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"OK: {left} checks of residues whose flips had mended nothing, nothing about them moved since, "
              "left them as they were; the settlings of untangled ends flipped only residues near them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
