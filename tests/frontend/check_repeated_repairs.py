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

usage: check_repeated_repairs.py PROGRAM ROOT"""
import os
import re
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_stretched_bonds  # noqa: E402

TARGET = "3ptlA"
FAILED = re.compile(r"residue (\S+) outside the allowed phi/psi regions, no peptide flip mends it")
LEFT = re.compile(r"residue (\S+) outside the allowed phi/psi regions, left as it is")


def main():
    program, root = sys.argv[1], sys.argv[2]
    alignment = next(a for _, t, _, a in check_stretched_bonds.CASES if t == TARGET)
    with tempfile.TemporaryDirectory(prefix="korvanel_repeats_") as work:
        r = check_stretched_bonds.run_fast(program, root, TARGET, alignment, work)
    if r.returncode != 0:
        print(f"FAIL: the run ended with status {r.returncode}: {r.stderr[-2000:]}")
        return 1
    failures, failed, left = [], set(), 0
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
              "left them as they were")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
