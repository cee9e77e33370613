#!/usr/bin/env python3
"""korvanel-model names the two branch atoms of every leucine (CD1, CD2 about
CG) and valine (CG1, CG2 about CB) as real structures do, whatever the
template residue they are copied from and however the random start turns
them.

Fixture (tests/data/cispro/3a5p_A.pdb.gz): residues 2-60 of chain A of
3a5p, the template; the target is its sequence with five isoleucines and
two threonines made valines (an isoleucine names its branches about CB the
other way round from a valine, so a copy by atom names swaps them) and a
phenylalanine made a leucine (whose ring atoms CD1 and CD2 lie in one
plane with CB, either side of it).

In real structures the volume (B - O) . ((P - O) x (Q - O)) of the branch
atom O, the atom B before it (CB of a leucine, CA of a valine) and the pair
P, Q (CD1, CD2; CG1, CG2) is negative: it is computed here from the
models' coordinates, two models from different random starts.

usage: check_branch_names.py PROGRAM ROOT"""
import os
import subprocess
import sys
import tempfile

TEMPLATE = "VWSVQIVDNAGLGANLALYPSGNSSTVPRYVTVTGYAPITFSEIGPKTVHQSWYITVHN"
# Residue numbers (the template's) and the target's residue there.
CHANGES = {7: "V", 40: "V", 41: "V", 42: "L", 45: "V", 49: "V", 56: "V", 57: "V"}
FIRST = 2
BRANCHES = {"LEU": ("CG", "CB", "CD1", "CD2"), "VAL": ("CB", "CA", "CG1", "CG2")}


def residues(path):
    """[(residue number, residue name, {atom: xyz})] of a PDB file's ATOM records."""
    out, key = [], None
    for line in open(path):
        if not line.startswith("ATOM"):
            continue
        k = (line[21], line[22:27])
        if k != key:
            out.append((line[22:26].strip(), line[17:20], {}))
            key = k
        out[-1][2][line[12:16].strip()] = [float(line[c:c + 8]) for c in (30, 38, 46)]
    return out


def volume(o, b, p, q):
    u, v, w = ([x[i] - o[i] for i in range(3)] for x in (b, p, q))
    return (u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2])
            + u[2] * (v[0] * w[1] - v[1] * w[0]))


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    target = list(TEMPLATE)
    for number, letter in CHANGES.items():
        target[number - FIRST] = letter
    target = "".join(target)
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_branches_") as work:
        pir = os.path.join(work, "branches.pir")
        with open(pir, "w") as f:
            f.write(f">P1;brn\nsequence:brn:2:A:60:A::::\n{target}*\n\n"
                    f">P1;3a5pA\nstructureX:3a5p_A:2:A:60:A::::\n{TEMPLATE}*\n")
        r = subprocess.run([program, pir, "brn", "--atom-dir", data, "--out-dir", work, "--models", "2", "--seed", "3",
                            "--fast"], capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            failures.append(f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        for k in (1, 2):
            path = os.path.join(work, f"brn.000{k}.pdb")
            if not os.path.exists(path):
                failures.append(f"no model {k}")
                continue
            seen = 0
            for number, name, xyz in residues(path):
                atoms = BRANCHES.get(name)
                if not atoms:
                    continue
                if not all(a in xyz for a in atoms):
                    failures.append(f"model {k}: {name}{number} lacks a branch atom")
                    continue
                seen += 1
                if volume(*(xyz[a] for a in atoms)) >= 0:
                    failures.append(f"model {k}: the branch atoms {atoms[2]} and {atoms[3]} of {name}{number} "
                                    "stand on each other's sides")
            if seen != target.count("L") + target.count("V"):
                failures.append(f"model {k}: {seen} leucines and valines, not {target.count('L') + target.count('V')}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
