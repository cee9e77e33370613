#!/usr/bin/python3
"""Reference values of the model-editing tests, computed with gemmi and numpy
from the test structure tests/data/1o6z_A.pdb.gz (protein ATOM records; of
alternate locations the blank and "A" ones), written to
tests/data/edit/refs_1o6z_A.txt:

  moments L1 L2 L3          principal moments of inertia (unit masses, about
                            the centroid), descending (numpy.linalg.eigh)
  test RESNUM NAME DEG      the dihedral that decides the IUPAC naming of each
                            TYR, PHE, ASP, GLU and ARG (chi2, chi2, chi3,
                            CD-NE-CZ-NH1), in degrees (gemmi)
  sphere RESNUM NAME        atoms closer than 8 A to CA of residue 50
                            (gemmi.NeighborSearch)
  sphseg RESNUM NAME        atoms closer than 5 A to any atom of residues
                            100 to 102 (gemmi.NeighborSearch)

Run: /usr/bin/python3 tests/tools/make_edit_refs.py (from the project root).
"""
import math
import os

import gemmi
import numpy

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
src = os.path.join(root, "tests", "data", "1o6z_A.pdb.gz")
out = os.path.join(root, "tests", "data", "edit", "refs_1o6z_A.txt")

st = gemmi.read_structure(src)
st.remove_ligands_and_waters()
st.remove_hydrogens()
chain = st[0][0]
atoms = []  # (resnum text, name, position) in file order
for res in chain:
    if res.het_flag != "A":
        continue
    seen = set()
    for a in res:
        if a.altloc not in ("\0", "A") or a.name in seen:
            continue
        seen.add(a.name)
        atoms.append((res, a))


def key(res, a):
    return "%d%s %s" % (res.seqid.num, res.seqid.icode.strip(), a.name)


xyz = numpy.array([[a.pos.x, a.pos.y, a.pos.z] for _, a in atoms])
c = xyz - xyz.mean(axis=0)
t = numpy.zeros((3, 3))
for x, y, z in c:
    t += numpy.array([[y * y + z * z, -x * y, -x * z], [-x * y, x * x + z * z, -y * z], [-x * z, -y * z, x * x + y * y]])
moments = sorted(numpy.linalg.eigh(t)[0], reverse=True)

lines = ["moments %.6e %.6e %.6e" % tuple(moments)]
tests = {"TYR": ("CA", "CB", "CG", "CD1"), "PHE": ("CA", "CB", "CG", "CD1"), "ASP": ("CA", "CB", "CG", "OD1"),
         "GLU": ("CB", "CG", "CD", "OE1"), "ARG": ("CD", "NE", "CZ", "NH1")}


def first(res, name):
    for a in res:
        if a.name == name and a.altloc in ("\0", "A"):
            return a
    return None


for res in chain:
    if res.name in tests:
        p = [first(res, n) for n in tests[res.name]]
        if all(p):
            d = math.degrees(gemmi.calculate_dihedral(*[a.pos for a in p]))
            lines.append("test %d%s %s %.3f" % (res.seqid.num, res.seqid.icode.strip(), res.name, d))

model = st[0]
ns = gemmi.NeighborSearch(model, st.cell, 8).populate()
index = {(res.seqid.num, a.name): True for res, a in atoms}


def near(pos, radius):
    found = set()
    for m in ns.find_atoms(pos, "\0", radius=radius):
        cra = m.to_cra(model)
        if cra.residue.het_flag != "A" or cra.atom.altloc not in ("\0", "A"):
            continue
        if cra.atom.pos.dist(pos) < radius:
            found.add(key(cra.residue, cra.atom))
    return found


centre = first(chain["50"][0], "CA")
for k in sorted(near(centre.pos, 8.0)):
    lines.append("sphere " + k)
seg = set()
for res, a in atoms:
    if 100 <= res.seqid.num <= 102:
        seg |= near(a.pos, 5.0)
for k in sorted(seg):
    lines.append("sphseg " + k)
with open(out, "w") as f:
    f.write("\n".join(lines) + "\n")
