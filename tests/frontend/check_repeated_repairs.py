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
written (each settling flipped over the whole model again, the far
residues too, which get their one try after the settlings). The run must
have such a far residue that a settling left untried: one whose flips the
settlings before it left outside the allowed regions.

A settling names no residue as left as it is either: the residues it
looks at have something moved near them, so their surroundings are no
longer those in which their flips failed. The one flip pass after the
settlings tries only residues far from every segment: none of the
residues it turns, nor one beside them, within 6 A of an atom of a
segment (less 1 A for the flips of that pass that moved them), and on
this target it names one (139:A, whose flips failed before); a pass over
the whole model names 53:A and 272:A too, within 3 A of a segment.

Each settling of the old code flipped over the whole model again, with no
pass after them: it named 53:A, 32.9 A from the settling of 258:A-261:A,
and it named six times a far residue whose flips had failed, left as it
is (139:A in four settlings, 53:A in two), where each settling should
name none.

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
LAST_PASS_ENDS = "energy report and assessment"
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
    """(segments' residue labels, whether it repaired a fault, whether it was
    kept, residues named for a flip with whether each was mended and whether
    it was left as it is) of each settling of untangled insertion ends, in
    order, and the residues named so in the flip pass after them."""
    out, named, repaired, started, last_pass = [], [], False, False, []
    for line in log.splitlines():
        if "read back (the model had its own)" in line:
            started = True
        elif not started:
            continue
        elif LAST_PASS_ENDS in line:
            break
        elif m := SETTLED.search(line):
            labels = []
            for segment in m.group(1).split(", "):
                first, last = segment.split("-")
                chain = ":" + first.split(":")[1] if ":" in first else ""
                labels += [f"{n}{chain}" for n in range(int(first.split(":")[0]), int(last.split(":")[0]) + 1)]
            out.append((labels, repaired, "minimizing residues" not in line, named))
            named, repaired, last_pass = [], False, []
        elif m := NAMED.search(line):
            named.append((m.group(1), "mended by flipping" in line, LEFT.search(line) is not None))
            last_pass.append(named[-1])
        elif REPAIRED.search(line):
            repaired = True
    return out, last_pass


def far_named(model, log, failures):
    """Checks that the settlings that repaired nothing named no residue
    far from their segments, that one of them had such a residue left
    outside the allowed regions by the flips before it, that no settling
    named a residue left as it is, and that the pass after them named only
    residues far from every segment, and one at least."""
    residues = residues_of(model)
    labels = list(residues)
    widest = max(math.dist(a, b) for xyz in residues.values() for a in xyz for b in xyz)
    reach = REGION_SHELL + FLIP_SHELL + widest + MOVE

    def apart(label, segment):
        i = labels.index(label)
        beside = labels[max(i - 1, 0):i + 2]
        return min(math.dist(a, b) for q in beside for s in segment for a in residues[q] for b in residues[s])

    # The residues surely outside the allowed regions when each settling
    # starts: one whose flips mended nothing in a settling kept (no
    # neighbour mended there), and one left so before that a settling kept
    # without a repair has not come near; a settling undone puts back the
    # coordinates from before it.
    done, last_pass = settlings(log)
    outliers, checked, untried = set(), 0, 0
    for segment, repaired, kept, named in done:
        for label, _, left in named:
            if left:
                failures.append(f"the settling of {segment[0]}-{segment[-1]} named residue {label}, left as it is: "
                                "nothing it moved came near it")
        if not repaired:
            checked += 1
            untried += sum(1 for label in outliers if apart(label, segment) > reach)
            for label, _, _ in named:
                if (d := apart(label, segment)) > reach:
                    failures.append(f"the settling of {segment[0]}-{segment[-1]} named residue {label} for a flip, "
                                    f"{d:.1f} A from it (more than {reach:.1f} A)")
        if kept:
            near_mended = {labels[j] for label, mended, _ in named if mended
                           for j in range(max(labels.index(label) - 1, 0), labels.index(label) + 2) if j < len(labels)}
            outliers = {label for label in outliers if not repaired and apart(label, segment) > reach}
            outliers |= {label for label, mended, _ in named if not mended and label not in near_mended}
    if not checked:
        failures.append("no settling of untangled ends that repaired nothing")
    elif not untried:
        failures.append("no settling that repaired nothing had a residue outside the allowed regions far from it")
    every_segment = sorted({label for segment, _, _, _ in done for label in segment})
    for label, _, _ in last_pass:
        if (d := apart(label, every_segment)) <= FLIP_SHELL - 1.0:
            failures.append(f"the flip pass after the settlings named residue {label}, {d:.1f} A from a segment")
    if done and not last_pass:
        failures.append("the flip pass after the settlings named no residue")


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
