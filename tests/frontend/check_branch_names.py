#!/usr/bin/env python3
"""korvanel-model names the two branch atoms of every leucine (CD1, CD2 about
CG) and valine (CG1, CG2 about CB) as real structures do, whatever the
template residue they are copied from and however the random start turns
them.

Fixture (tests/data/cispro/3a5p_A.pdb.gz): residues 2-60 of chain A of
3a5p, the template; the target is its sequence with five isoleucines and
two threonines made valines (an isoleucine or a threonine names its
branches about CB the other way round from a valine, so a copy by atom
names swaps them) and a phenylalanine made a leucine (whose ring atoms CD1
and CD2 lie in one plane with CB, either side of it).

In real structures the volume (B - O) . ((P - O) x (Q - O)) of the branch
atom O, the atom B before it (CB of a leucine, CA of a valine) and the pair
P, Q (CD1, CD2; CG1, CG2) is negative: it is computed here from the
models' coordinates, two models from different random starts.

usage: check_branch_names.py PROGRAM ROOT"""
import os
import sys
import tempfile

from chain_fixture import chirality, finish, model_from_template, read_chain, residues, sequence

# Template residue numbers and the target's residue there.
CHANGES = {7: "V", 40: "V", 41: "V", 42: "L", 45: "V", 49: "V", 56: "V", 57: "V"}
# Per residue letter: O, B, P and Q.
BRANCHES = {"L": ("CG", "CB", "CD1", "CD2"), "V": ("CB", "CA", "CG1", "CG2")}


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "cispro", "3a5p_A.pdb.gz"))
    template = sequence(atoms)
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    target = "".join(CHANGES.get(int(first) + i, c) for i, c in enumerate(template))
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_branches_") as work:
        r = model_from_template(program, work, atoms, target, template, first, last, ("--models", "2", "--seed", "3"))
        if r.returncode != 0:
            return finish([f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}"], "")
        for k in (1, 2):
            seen = 0
            for number, xyz in residues(os.path.join(work, f"target.000{k}.pdb")):
                letter = target[number - int(first)]
                names = BRANCHES.get(letter)
                if not names:
                    continue
                if not all(a in xyz for a in names):
                    failures.append(f"model {k}: residue {letter}{number} lacks a branch atom")
                    continue
                seen += 1
                o, b, p, q = (xyz[a] for a in names)
                if chirality({"CA": o, "N": b, "C": p, "CB": q}) >= 0:
                    failures.append(f"model {k}: the branch atoms {names[2]} and {names[3]} of {letter}{number} "
                                    "stand on each other's sides")
            want = sum(target.count(c) for c in BRANCHES)
            if seen != want:
                failures.append(f"model {k}: {seen} leucines and valines, not {want}")
    return finish(failures, f"{sum(target.count(c) for c in BRANCHES)} leucines and valines named as in real "
                            "structures in both models")


if __name__ == "__main__":
    sys.exit(main())
