#!/usr/bin/env python3
"""korvanel-model with several templates that cover different parts of the
chain superposes each template on one it shares enough residues with, not
only on the first: templates of the part the first does not cover are
superposed on each other, so that their coordinates are averaged in one
frame.

Fixture: chain A of tests/data/3c0c.pdb.gz (64 residues), the target's own
sequence, and three templates made here:
  t1  the chain as it is, aligned from residue 33 on (it shares two
      residues with the others);
  t2  the chain as it is, aligned up to residue 34;
  t3  t2 turned by 175 degrees and moved as a rigid body.
A fit on t1 through two residues is none, so t2 and t3 were left where they
lie and the first part of the model started from the mean of two frames.
The model's first 30 residues must have the shape of the chain there
(C-alpha RMSD after a fit under 0.5 A; such a mean is 6.8 A from it), and
the model no broken bond or inverted C-alpha.

usage: check_partial_templates.py PROGRAM ROOT"""
import os
import subprocess
import sys
import tempfile

from chain_fixture import (apply, chain_faults, finish, read_ca, read_chain, residues, rotation, sequence,
                           superposed_rms, write_template)

SPLIT = 32        # t1 covers the residues after this one, t2 and t3 those up to SPLIT + 2
PART = 30         # the residues of the first part whose shape is checked


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    numbers = []
    for line, k in atoms:
        if k == len(numbers):
            numbers.append(line[22:27].strip())
    turn = rotation((0.3, -0.5, 0.8), 175.0)

    def rigid(v, k, name):
        return [a + b for a, b in zip(apply(turn, v), (12.0, -7.0, 3.0))]

    n = len(seq)
    parts = {"t1": (lambda v, k, name: v, SPLIT, n), "t2": (lambda v, k, name: v, 0, SPLIT + 2),
             "t3": (rigid, 0, SPLIT + 2)}
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_partial_") as work:
        text = f">P1;target\nsequence:target:{numbers[0]}:A:{numbers[-1]}:A::::\n{seq}*\n"
        ca = {}
        for name, (move, lo, hi) in parts.items():
            ca[name] = write_template(os.path.join(work, name + ".pdb"), atoms, move, set())
            row = "-" * lo + seq[lo:hi] + "-" * (n - hi)
            text += f"\n>P1;{name}\nstructureX:{name}:{numbers[lo]}:A:{numbers[hi - 1]}:A::::\n{row}*\n"
        pir = os.path.join(work, "templates.pir")
        with open(pir, "w") as f:
            f.write(text)
        r = subprocess.run([program, pir, "target", "--atom-dir", work, "--out-dir", work, "--fast"],
                           capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        model = read_ca(os.path.join(work, "target.0001.pdb"))
        if len(model) != n:
            print(f"FAIL: the model has {len(model)} C-alpha atoms, the target {n}")
            return 1
        native = [ca["t2"][k] for k in range(PART)]
        # The mean of the two frames that t2 and t3 lie in: what the model
        # starts from where they are not superposed.
        mean = [[(a + b) / 2 for a, b in zip(ca["t2"][k], ca["t3"][k])] for k in range(PART)]
        got = superposed_rms([model[k] for k in range(PART)], native)
        spread = superposed_rms(mean, native)
        print(f"first {PART} residues: model {got:.2f} A from the chain's shape (the mean of the two frames "
              f"{spread:.2f} A)")
        if not got < 0.5:
            failures.append(f"the model's first {PART} residues lie {got:.2f} A (C-alpha RMSD after a fit) from "
                            "the shape that t2 and t3 both give")
        failures += chain_faults(residues(os.path.join(work, "target.0001.pdb")))
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
