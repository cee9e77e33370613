#!/usr/bin/env python3
"""korvanel-model with several templates takes out of the target's columns
the residues of a template whose own shape diverges from the others there,
and not those of a template that only places a part of the chain otherwise
(about a hinge).

Fixture: chain A of tests/data/3c0c.pdb.gz (64 residues) as four templates
of its own sequence, made here:
  t1  the chain as it is;
  t2  the chain turned and moved as a rigid body (agrees with t1 everywhere);
  t3  the residues after residue 32 turned by 40 degrees about an axis
      through residue 32's C-alpha: each half keeps its shape, only their
      placement differs;
  t4  residues 8-15 pushed up to 10 A aside: a loop of another shape.
The run's progress line names how many residues of each template were taken
out: none of t1 and t2; of t4 the displaced residues; of t3 at most those
whose window of neighbours along the chain (8 on either side) reaches across
the hinge, not the half of the chain that a fit of the whole chain would
find away from the others.

usage: check_divergent_templates.py PROGRAM ROOT"""
import math
import os
import re
import sys
import tempfile

from chain_fixture import apply, hinged, read_chain, rotation, run_model, sequence

HINGE = 32        # residue (1-based, chain order) about which t3 turns
LOOP = (8, 15)    # residues of t4 pushed aside
WINDOW = 8        # neighbours along the chain on either side


def write(path, atoms, move):
    with open(path, "w") as f:
        for line, k in atoms:
            xyz = move([float(line[c:c + 8]) for c in (30, 38, 46)], k, line[12:16].strip())
            f.write(line[:30] + "".join("%8.3f" % v for v in xyz) + line[54:])
        f.write("END\n")


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    ca = {k: [float(line[c:c + 8]) for c in (30, 38, 46)] for line, k in atoms if line[12:16] == " CA "}
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()

    turn = rotation((0.3, -0.5, 0.8), 70.0)
    lo, hi = LOOP

    def rigid(v, k, name):
        return [a + b for a, b in zip(apply(turn, v), (12.0, -7.0, 3.0))]

    def loop(v, k, name):
        if not lo - 1 <= k <= hi - 1:
            return v
        f = 10.0 * math.sin(math.pi * (k - lo + 2) / (hi - lo + 2))
        return [v[0] + f, v[1] + 0.5 * f, v[2]]

    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_divergent_") as work:
        moves = {"t1": lambda v, k, n: v, "t2": rigid, "t3": hinged(ca, HINGE, 40.0), "t4": loop}
        for name, move in moves.items():
            write(os.path.join(work, name + ".pdb"), atoms, move)
        r = run_model(program, work, seq, {name: seq for name in moves}, first, last)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        line = next((x for x in r.stderr.splitlines() if "taken out of the target's columns" in x), None)
        if line is None:
            print("FAIL: no line on the residues taken out:\n" + r.stderr[-2000:])
            return 1
        taken = {name: int(k) for k, name in re.findall(r"(\d+) of (t\d)\b", line)}
        for name in ("t1", "t2"):
            if taken.get(name, 0):
                failures.append(f"{taken[name]} residues of {name}, which agrees with the others, taken out")
        if taken.get("t4", 0) < hi - lo - 1:
            failures.append(f"only {taken.get('t4', 0)} residues of t4, whose loop {lo}-{hi} has another shape, "
                            "taken out")
        if taken.get("t3", 0) > 2 * WINDOW:
            failures.append(f"{taken['t3']} residues of t3, whose halves only turn about residue {HINGE}, taken "
                            f"out (at most the {2 * WINDOW} about the hinge)")
        if not os.path.exists(os.path.join(work, "target.0001.pdb")):
            failures.append("no model")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"ok: {line.split('; ', 1)[-1]}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
