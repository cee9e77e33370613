#!/usr/bin/env python3
"""korvanel-model with several templates that place two parts of the chain
otherwise about a hinge takes the distances across the hinge from the
template closest to the target in sequence (and from those that place the
parts as it does), not a mixture in which the others outvote it.

Fixture: chain A of tests/data/3c0c.pdb.gz (64 residues), the target's own
sequence, and three templates made here:
  t1  the residues after residue 32 turned by 40 degrees about an axis
      through residue 32's C-alpha (each half keeps its shape), with the
      target's sequence;
  t2  the chain as it is, with every fifth residue that is not a glycine,
      alanine or proline cut to an alanine (about 80% identical);
  t3  t2 turned and moved as a rigid body (it agrees with t2).
The run names the hinge; the model's C-alpha distances across it (the
pairs within 25 A) are those of t1, not those of t2 and t3.

usage: check_hinge_templates.py PROGRAM ROOT"""
import math
import os
import sys
import tempfile

from chain_fixture import apply, finish, follows_first, hinged, model_from_templates, read_chain, rotation, sequence

HINGE = 32        # residue (1-based, chain order) about which t1 turns
REACH = 25.0      # C-alpha pairs compared across the hinge (A)
def across(a, b, reference):
    """RMS difference (A) of the C-alpha distances of a and b across the
    hinge, over the pairs within REACH in the reference."""
    d = lambda x, i, j: math.dist(x[i], x[j])
    sq = [(d(a, i, j) - d(b, i, j)) ** 2 for i in range(HINGE - 3) for j in range(HINGE + 2, len(reference))
          if d(reference, i, j) < REACH]
    return math.sqrt(sum(sq) / len(sq))


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    cut = {k for k in range(2, len(seq), 5) if seq[k] not in "GAP"}
    mutated = "".join("A" if k in cut else c for k, c in enumerate(seq))
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    ca0 = {k: [float(line[c:c + 8]) for c in (30, 38, 46)] for line, k in atoms if line[12:16] == " CA "}
    turn = rotation((0.3, -0.5, 0.8), 70.0)

    def rigid(v, k, name):
        return [a + b for a, b in zip(apply(turn, v), (12.0, -7.0, 3.0))]

    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_hinge_") as work:
        ca, r = model_from_templates(program, work, atoms, seq,
                                     [("t1", hinged(ca0, HINGE, 40.0), set(), seq),
                                      ("t2", lambda v, k, n: v, cut, mutated), ("t3", rigid, cut, mutated)],
                                     first, last)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        line = next((x for x in r.stderr.splitlines() if "a hinge before target residue" in x), None)
        if line is None:
            failures.append("no line on the hinge")
        elif "from t1" not in line or "not from t2, t3" not in line:
            failures.append("the distances across the hinge not from t1 alone: " + line)
        follows_first(work, ca, len(seq), across, "across the hinge", failures)
    return finish(failures, line)


if __name__ == "__main__":
    sys.exit(main())
