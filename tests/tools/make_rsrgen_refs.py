#!/usr/bin/env python3
"""Reference atom pairs of the template-derived distance restraint test,
from independent tools, written to tests/data/rsrgen/ so that the test
needs none of them:

- d1yeb_pairs6.txt: every pair of atoms of the first model of
  tests/data/d1yeb__.pdb.gz (ATOM records, alternate location blank or "A")
  in different residues whose distance is at most 6.0 A, found by scipy's
  cKDTree and measured by gemmi (double precision): one line per pair,
  "residue_index atom_name residue_index atom_name distance", the later
  residue first (residues numbered 1.. in file order).

Run with a python3 that has gemmi and scipy (Debian python3-gemmi,
python3-scipy):  /usr/bin/python3 tests/tools/make_rsrgen_refs.py
"""
import gzip
import os

import gemmi
from scipy.spatial import cKDTree

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
CUT = 6.0


def main():
    with gzip.open(os.path.join(DATA, "d1yeb__.pdb.gz"), "rt") as f:
        text = f.read()
    lines = [l[:66] for l in text.splitlines() if l.startswith("ATOM") and l[16] in " A"]
    st = gemmi.read_pdb_string("\n".join(lines) + "\nEND\n")
    atoms = []
    for ri, res in enumerate(st[0][0], start=1):
        for at in res:
            atoms.append((ri, at.name, at.pos))
    tree = cKDTree([(a[2].x, a[2].y, a[2].z) for a in atoms])
    out = []
    for i, j in sorted(tree.query_pairs(CUT + 1e-3)):
        a, b = atoms[i], atoms[j]
        if a[0] == b[0]:
            continue
        d = a[2].dist(b[2])
        if d > CUT:
            continue
        if a[0] < b[0]:
            a, b = b, a
        out.append((a[0], a[1], b[0], b[1], d))
    out.sort()
    os.makedirs(os.path.join(DATA, "rsrgen"), exist_ok=True)
    with open(os.path.join(DATA, "rsrgen", "d1yeb_pairs6.txt"), "w") as f:
        f.write("# pairs of d1yeb__ within %.1f A (cKDTree, gemmi distances)\n" % CUT)
        for r in out:
            f.write("%d %s %d %s %.6f\n" % r)


if __name__ == "__main__":
    main()
