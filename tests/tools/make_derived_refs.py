#!/usr/bin/env python3
"""Reference values of the structure-derived data tests, from independent
tools, written to tests/data/derived/ so that the tests need none of the tools:

- <name>.dih: per residue the alpha, phi, psi, omega and chi1..chi5 angles
  computed by gemmi (calculate_dihedral, double precision) through the atoms
  of the standard definitions (the chirality naming rule for VAL, THR, ILE
  and LEU and the disulfide bridge dihedrals applied as the library applies
  them), -999 where undefined; then the DSSP alpha, phi and psi (mkdssp,
  one decimal) where DSSP gives them (360.0 = none).
- <name>.sasa: per atom its radius and its accessible surface from FreeSASA
  (Lee & Richards, the same radii, probe 1.4 and 21 slices).

The atoms are those the tests read: ATOM and HETATM records of the first
model, alternate location blank or "A". Run with a python3 that has gemmi
(Debian python3-gemmi), with mkdssp (dssp) and freesasa on the path:
    python3 tests/tools/make_derived_refs.py
"""
import gzip
import json
import math
import os
import subprocess
import sys
import tempfile

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
OUT = os.path.join(DATA, "derived")
FILES = ["1KIG_H.pdb.gz", "d1yeb__.pdb.gz", "d1lfma_.pdb.gz", "1znf.pdb", "2v6m_B.pdb.gz"]

CHI = {
    "ARG": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "NE"),
            ("CG", "CD", "NE", "CZ"), ("CD", "NE", "CZ", "NH1")],
    "ASN": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "OD1")],
    "ASP": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "OD1")],
    "CYS": [("N", "CA", "CB", "SG")],
    "GLN": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "OE1")],
    "GLU": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "OE1")],
    "HIS": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "ND1")],
    "ILE": [("N", "CA", "CB", "CG1"), ("CA", "CB", "CG1", "CD1")],
    "LEU": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "LYS": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "CE"),
            ("CG", "CD", "CE", "NZ")],
    "MET": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "SD"), ("CB", "CG", "SD", "CE")],
    "PHE": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "PRO": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD")],
    "SER": [("N", "CA", "CB", "OG")],
    "THR": [("N", "CA", "CB", "OG1")],
    "TRP": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "TYR": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "VAL": [("N", "CA", "CB", "CG1")],
    "ALA": [], "GLY": [],
}
HISNAMES = {"HSD": "HIS", "HSE": "HIS", "HSP": "HIS"}
UNDEF = -999.0

# Radii of the accessibility tests, by the first letter of the atom name
# (digits skipped); the tests use the same table.
RADII = {"C": 1.80, "N": 1.65, "O": 1.60, "S": 1.90, "H": 1.10}


def radius(name):
    for ch in name.strip():
        if not ch.isdigit():
            return RADII.get(ch, 1.80)
    return 1.80


def read_lines(path):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="latin-1") as f:
        return f.read().splitlines()


def read_atoms(path):
    """Residues as the tests' loader makes them: [chain, resnum, resname,
    {atom name: (x, y, z)}, [atom lines]] in file order; a new residue at a
    change of chain, residue number text or name."""
    residues = []
    for line in read_lines(path):
        if line.startswith("ENDMDL"):
            break
        if not (line.startswith("ATOM  ") or line.startswith("HETATM")):
            continue
        line = line.ljust(80)
        if line[16] not in " A":
            continue
        name = line[12:16].strip()
        resname = line[17:20].strip()
        resnum = line[22:27]
        chain = line[21]
        xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
        if not residues or residues[-1][0] != chain or residues[-1][1] != resnum or residues[-1][2] != resname:
            residues.append([chain, resnum, resname, {}, []])
        residues[-1][3].setdefault(name, xyz)
        residues[-1][4].append((name, xyz, line))
    return residues


def dihedral(points):
    if any(p is None for p in points):
        return None
    a = gemmi.calculate_dihedral(*[gemmi.Position(*p) for p in points])
    if math.isnan(a):
        return None
    return math.degrees(a)


def clockwise(a, b):
    # b (degrees) is reached from a by turning clockwise, by less than 180.
    t = b + 360.0 if b < a else b
    return t - a > 180.0


def angles_of(residues):
    out = []
    for i, (chain, num, name, at, _) in enumerate(residues):
        std = HISNAMES.get(name, name)
        vals = [None] * 9
        if std in CHI:
            def res(k):
                j = i + k
                if 0 <= j < len(residues) and residues[j][0] == chain:
                    return residues[j][3]
                return {}
            prev, nxt, nxt2 = res(-1), res(1), res(2)
            vals[0] = dihedral([prev.get("CA"), at.get("CA"), nxt.get("CA"), nxt2.get("CA")])
            vals[1] = dihedral([prev.get("C"), at.get("N"), at.get("CA"), at.get("C")])
            vals[2] = dihedral([at.get("N"), at.get("CA"), at.get("C"), nxt.get("N")])
            vals[3] = dihedral([at.get("CA"), at.get("C"), nxt.get("N"), nxt.get("CA")])
            for k, chi in enumerate(CHI[std]):
                vals[4 + k] = dihedral([at.get(n) for n in chi])
            # The naming rule of the library's chirality check.
            if std in ("VAL", "THR", "ILE") and vals[4] is not None:
                b = dihedral([at.get("N"), at.get("CA"), at.get("CB"), at.get("CG2")])
                if b is not None and ((std == "VAL") == clockwise(vals[4], b)):
                    vals[4] = b
            if std == "LEU" and vals[5] is not None:
                d = dihedral([at.get("CA"), at.get("CB"), at.get("CG"), at.get("CD2")])
                b = dihedral([at.get("CA"), at.get("CB"), at.get("CG"), at.get("CD1")])
                if d is not None and b is not None and clockwise(d, b):
                    vals[5] = b
        out.append(vals)
    # Disulfide bridges: SG atoms of two cysteines closer than 2.5 A.
    cys = [i for i, r in enumerate(residues) if r[2] == "CYS" and "SG" in r[3]]
    for p in range(len(cys)):
        for q in range(p + 1, len(cys)):
            a, b = residues[cys[p]][3], residues[cys[q]][3]
            if math.dist(a["SG"], b["SG"]) < 2.5:
                A, B = cys[p], cys[q]
                chi2 = dihedral([a.get("CA"), a.get("CB"), a["SG"], b["SG"]])
                chi3 = dihedral([a.get("CB"), a["SG"], b["SG"], b.get("CB")])
                chi4 = dihedral([a["SG"], b["SG"], b.get("CB"), b.get("CA")])
                out[A][5], out[A][6], out[A][7], out[A][8] = chi2, chi3, chi4, out[B][4]
                out[B][5], out[B][6], out[B][7], out[B][8] = chi4, chi3, chi2, out[A][4]
    return out


def dssp_angles(path, residues):
    """(chain, resnum) -> (alpha, phi, psi) from mkdssp, or {} when it cannot read the file."""
    lines = read_lines(path)
    body = [l for l in lines if l.startswith(("ATOM  ", "HETATM", "TER", "END"))]
    with tempfile.TemporaryDirectory() as d:
        pdb = os.path.join(d, "in.pdb")
        with open(pdb, "w") as f:
            f.write("HEADER    TEST                                    01-JAN-00   1XXX              \n")
            f.write("CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1          \n")
            f.write("\n".join(body) + "\n")
        out = os.path.join(d, "out.dssp")
        r = subprocess.run(["mkdssp", "--output-format", "dssp", pdb, out], capture_output=True, text=True)
        if r.returncode != 0 or not os.path.exists(out):
            return {}
        res = {}
        started = False
        for l in open(out):
            if l.startswith("  #  RESIDUE"):
                started = True
                continue
            if not started or len(l) < 115 or l[13] == "!":
                continue
            # Residue number in columns 7-10, insertion code 11, chain 12.
            res[(l[11], l[6:10] + l[10])] = (float(l[97:103]), float(l[103:109]), float(l[109:115]))
        return res


def write_dih(name, residues):
    vals = angles_of(residues)
    dssp = dssp_angles(os.path.join(DATA, name), residues)
    with open(os.path.join(OUT, name.split(".")[0] + ".dih"), "w") as f:
        f.write("# chain|resnum|name alpha phi psi omega chi1..chi5 (gemmi) | dssp alpha phi psi (360: none)\n")
        f.write("# dssp %s\n" % ("yes" if dssp else "no"))
        for (chain, num, rname, _, _), v in zip(residues, vals):
            d = dssp.get((chain, num), (360.0, 360.0, 360.0))
            f.write("%s|%s|%s %s %s\n" % (chain, num, rname,
                                         " ".join("%.4f" % (UNDEF if a is None else a) for a in v),
                                         " ".join("%.1f" % a for a in d)))


def write_sasa(name, residues):
    with tempfile.TemporaryDirectory() as d:
        pdb = os.path.join(d, "r.pdb")
        with open(pdb, "w") as f:
            for r in residues:
                for (an, _, line) in r[4]:
                    f.write("%s%6.2f%s\n" % (line[:54], radius(an), line[60:80]))
        out = subprocess.run(["freesasa", "--lee-richards", "--resolution=21", "--probe-radius=1.4",
                              "--radius-from-occupancy", "--hetatm", "--hydrogen", "--n-threads=1",
                              "--format=json", "--depth=atom", pdb], capture_output=True, text=True, check=True)
        js = json.loads(out.stdout)
    areas = []
    for chain in js["results"][0]["structure"][0]["chains"]:
        for res in chain["residues"]:
            for at in res["atoms"]:
                areas.append((chain["label"], res["number"], res["name"], at["name"], at["radius"], at["area"]))
    n_ours = sum(len(r[4]) for r in residues)
    if len(areas) != n_ours:
        sys.exit("%s: freesasa kept %d atoms, the tests read %d" % (name, len(areas), n_ours))
    with open(os.path.join(OUT, name.split(".")[0] + ".sasa"), "w") as f:
        f.write("# chain|resnum|resname|atom radius area (FreeSASA Lee & Richards, probe 1.4, 21 slices)\n")
        for a in areas:
            f.write("%s|%s|%s|%s %.2f %.4f\n" % a)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name in FILES:
        residues = read_atoms(os.path.join(DATA, name))
        write_dih(name, residues)
        if name in ("2v6m_B.pdb.gz", "1KIG_H.pdb.gz", "d1yeb__.pdb.gz"):
            write_sasa(name, residues)
        print(name, len(residues), "residues")


if __name__ == "__main__":
    main()
