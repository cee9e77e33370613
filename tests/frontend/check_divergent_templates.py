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
import gzip
import math
import os
import re
import subprocess
import sys
import tempfile

HINGE = 32        # residue (1-based, chain order) about which t3 turns
LOOP = (8, 15)    # residues of t4 pushed aside
WINDOW = 8        # neighbours along the chain on either side


def read_chain(path):
    """[(ATOM line, residue index from 0)] of chain A's atoms."""
    out, key, k = [], None, -1
    with gzip.open(path, "rt") as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM") or line[21] != "A":
                continue
            if line[22:27] != key:
                key, k = line[22:27], k + 1
            out.append((line, k))
    return out


def rotation(axis, degrees):
    x, y, z = (c / math.sqrt(sum(a * a for a in axis)) for c in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def apply(m, v):
    return [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]


def write(path, atoms, move):
    with open(path, "w") as f:
        for line, k in atoms:
            xyz = move([float(line[c:c + 8]) for c in (30, 38, 46)], k, line[12:16].strip())
            f.write(line[:30] + "".join("%8.3f" % v for v in xyz) + line[54:])
        f.write("END\n")


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    names = {}
    for line, k in atoms:
        names.setdefault(k, line[17:20])
    three = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E", "GLY": "G",
             "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F", "PRO": "P", "SER": "S",
             "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
    sequence = "".join(three[names[k]] for k in sorted(names))
    ca = {k: [float(line[c:c + 8]) for c in (30, 38, 46)] for line, k in atoms if line[12:16] == " CA "}
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()

    turn = rotation((0.3, -0.5, 0.8), 70.0)
    pivot = ca[HINGE - 1]
    hinge = rotation([ca[HINGE][i] - ca[HINGE - 2][i] for i in range(3)], 40.0)
    lo, hi = LOOP

    def rigid(v, k, name):
        return [a + b for a, b in zip(apply(turn, v), (12.0, -7.0, 3.0))]

    def hinged(v, k, name):
        if k < HINGE - 1 or (k == HINGE - 1 and name not in ("C", "O")):
            return v
        return [p + d for p, d in zip(pivot, apply(hinge, [a - b for a, b in zip(v, pivot)]))]

    def loop(v, k, name):
        if not lo - 1 <= k <= hi - 1:
            return v
        f = 10.0 * math.sin(math.pi * (k - lo + 2) / (hi - lo + 2))
        return [v[0] + f, v[1] + 0.5 * f, v[2]]

    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_divergent_") as work:
        moves = {"t1": lambda v, k, n: v, "t2": rigid, "t3": hinged, "t4": loop}
        text = f">P1;target\nsequence:target:{first}:A:{last}:A::::\n{sequence}*\n"
        for name, move in moves.items():
            write(os.path.join(work, name + ".pdb"), atoms, move)
            text += f"\n>P1;{name}\nstructureX:{name}:{first}:A:{last}:A::::\n{sequence}*\n"
        pir = os.path.join(work, "four.pir")
        with open(pir, "w") as f:
            f.write(text)
        r = subprocess.run([program, pir, "target", "--atom-dir", work, "--out-dir", work, "--fast"],
                           capture_output=True, text=True, timeout=1200)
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
