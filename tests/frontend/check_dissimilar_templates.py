#!/usr/bin/env python3
"""korvanel-model with several templates takes a template's residues out of
the target's columns where its local sequence identity to the target falls
far below the best template's there, so that two templates of a distant
sequence that agree with each other cannot outvote the one of the target's
own sequence in a segment they shape otherwise.

Fixture: chain A of tests/data/3c0c.pdb.gz (64 residues), the target's own
sequence, and three templates made here:
  t1  the chain as it is, with the target's sequence;
  t2  the chain with residues 8-15 pushed up to 10 A aside (a loop of
      another shape), and every residue from 1 to 24 that is not a glycine,
      alanine or proline cut to an alanine;
  t3  t2 turned and moved as a rigid body (it agrees with t2);
  t4  the chain turned and moved as a rigid body, every residue that is not
      a glycine, alanine or proline cut to an alanine: far below t1 in
      identity everywhere, but of t1's shape.
From t1, t2 and t3 the run says that residues of t2 and t3 were taken out,
none of t1; the model's C-alpha distances from the loop to the rest of the
chain (the pairs within 25 A in t1) are those of t1, not those of t2 and t3.
From t1 and t4 no residue is taken out.

usage: check_dissimilar_templates.py PROGRAM ROOT"""
import math
import os
import re
import sys
import tempfile

from chain_fixture import apply, finish, follows_first, model_from_templates, read_chain, rotation, sequence

LOOP = (8, 15)    # residues (1-based, chain order) of t2 and t3 pushed aside
MUTATED = 24      # the last residue of t2 and t3 that may be cut to an alanine
REACH = 25.0      # C-alpha pairs compared (A)


def loop_distances(a, b, reference):
    """RMS difference (A) of the C-alpha distances of a and b from the loop's
    residues to the others, over the pairs within REACH in the reference."""
    d = lambda x, i, j: math.dist(x[i], x[j])
    lo, hi = LOOP
    sq = [(d(a, i, j) - d(b, i, j)) ** 2 for i in range(lo - 1, hi) for j in range(len(reference))
          if not lo - 1 <= j < hi and d(reference, i, j) < REACH]
    return math.sqrt(sum(sq) / len(sq))


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    cut = {k for k in range(MUTATED) if seq[k] not in "GAP"}
    mutated = "".join("A" if k in cut else c for k, c in enumerate(seq))
    everywhere = {k for k in range(len(seq)) if seq[k] not in "GAP"}
    alanines = "".join("A" if k in everywhere else c for k, c in enumerate(seq))
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    turn = rotation((0.3, -0.5, 0.8), 70.0)
    lo, hi = LOOP

    def loop(v, k, name):
        if not lo - 1 <= k <= hi - 1:
            return v
        f = 10.0 * math.sin(math.pi * (k - lo + 2) / (hi - lo + 2))
        return [v[0] + f, v[1] + 0.5 * f, v[2]]

    def rigid(v, k, name):
        return [a + b for a, b in zip(apply(turn, v), (12.0, -7.0, 3.0))]

    templates = {"t1": (lambda v, k, n: v, set(), seq), "t2": (loop, cut, mutated),
                 "t3": (lambda v, k, n: rigid(loop(v, k, n), k, n), cut, mutated),
                 "t4": (rigid, everywhere, alanines)}
    failures = []
    line = None
    # (the templates of a run, those that must lose residues, those that must keep all)
    for names, lose, keep in ((("t1", "t2", "t3"), ("t2", "t3"), ("t1",)), (("t1", "t4"), (), ("t1", "t4"))):
        with tempfile.TemporaryDirectory(prefix="korvanel_dissimilar_") as work:
            ca, r = model_from_templates(program, work, atoms, seq, [(name, *templates[name]) for name in names],
                                         first, last)
            if r.returncode != 0:
                print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
                return 1
            said = next((x for x in r.stderr.splitlines() if "local sequence identity" in x), "")
            taken = {name: int(k) for k, name in re.findall(r"(\d+) of (t\d)\b", said)}
            for name in keep:
                if taken.get(name, 0):
                    failures.append(f"{taken[name]} residues of {name} taken out ({', '.join(names)}): {said}")
            for name in lose:
                if taken.get(name, 0) < hi - lo + 1:
                    failures.append(f"only {taken.get(name, 0)} residues of {name} taken out ({', '.join(names)})")
            if lose:
                line = said
                follows_first(work, ca, len(seq), loop_distances, "loop to the rest", failures)
    return finish(failures, line)


if __name__ == "__main__":
    sys.exit(main())
