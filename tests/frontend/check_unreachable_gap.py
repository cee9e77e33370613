#!/usr/bin/env python3
"""korvanel-model on a target that lacks four residues of its template, with
the alignment closing the gap at once: the template's C-alpha atoms on
either side are farther apart than one peptide reaches, so restraints
copied across the gap could not all hold and would tear the chain. The run
takes residues beside the gap out of the template's columns (and says so),
and the model's main chain is whole: every N-CA, CA-C and C-N bond within
0.1 A of its length, and no fault left after the model check.

Fixture: chain A of tests/data/3c0c.pdb.gz (64 residues) as the template;
the target is its sequence without residues 31-34.

usage: check_unreachable_gap.py PROGRAM ROOT"""
import math
import os
import sys
import tempfile

from chain_fixture import read_chain, run_model, sequence

GAP = (30, 34)    # the template residues (0-based, end excluded) the target lacks
BONDS = (("N", "CA", 0, 1.458), ("CA", "C", 0, 1.525), ("C", "N", 1, 1.329))


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    target = seq[:GAP[0]] + "-" * (GAP[1] - GAP[0]) + seq[GAP[1]:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_gap_") as work:
        with open(os.path.join(work, "t1.pdb"), "w") as f:
            f.writelines(line for line, _ in atoms)
            f.write("END\n")
        r = run_model(program, work, target, {"t1": seq}, first, last)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        taken = [x.split("] ", 1)[-1] for x in r.stderr.splitlines() if "taken out of the columns of template t1" in x]
        if not taken:
            failures.append("no residue beside the gap taken out of the template's columns")
        if "left after" in r.stderr:
            failures.append("faults left in the model: " +
                            "; ".join(x for x in r.stderr.splitlines() if "left after" in x)[-1500:])
        xyz = {}
        with open(os.path.join(work, "target.0001.pdb")) as f:
            k, key = -1, None
            for line in f:
                if line.startswith("ATOM"):
                    if line[22:27] != key:
                        key, k = line[22:27], k + 1
                    xyz[(k, line[12:16].strip())] = [float(line[c:c + 8]) for c in (30, 38, 46)]
        worst = (0.0, "")
        for k in range(len(seq) - (GAP[1] - GAP[0])):
            for a, b, step, ideal in BONDS:
                if (k, a) in xyz and (k + step, b) in xyz:
                    off = abs(math.dist(xyz[(k, a)], xyz[(k + step, b)]) - ideal)
                    if off > worst[0]:
                        worst = (off, f"{a}-{b} of model residue {k + 1}")
        print(f"largest bond deviation {worst[0]:.3f} A ({worst[1]})")
        if worst[0] > 0.1:
            failures.append(f"a bond {worst[0]:.2f} A off its length: {worst[1]}")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok:", "; ".join(taken))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
