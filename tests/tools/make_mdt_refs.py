#!/usr/bin/env python3
"""Reference bins of the feature-table test on a real pair alignment, from
independent tools, written to tests/data/mdt/<pair>.bins so that the test
needs none of the tools.

The pair 1e6i_A-4qyd_A of shared/data/pdb-nr70-pairs (two bromodomains,
copied to tests/data/mdt/ with their PDB files): entry A is 1e6i chain A,
entry B 4qyd chain A, as in the PIR file.

- Residues: gemmi reads each chain (first model, first alternate
  conformation, no hydrogens, ATOM residues but waters and the MSE residues);
  they must match the rows of the PIR file.
- Dihedral classes (phi, psi, omega, chi1, chi2): angles by gemmi
  (calculate_dihedral) through the atoms of korlib/resdih.lib (the chi1 naming
  rule of VAL, THR, ILE applied as the library applies it), classes by the
  class bounds of resdih.lib, the undefined bin where an atom is missing.
- Residue types: the one-letter code's place in ACDEFGHIKLMNPQRSTVWY, 21 for
  a gap.
- Identity: identical aligned residues over the shorter chain, counted here.
- Gap distances: counted here from the rows.
- Accessibility: FreeSASA (Lee & Richards, probe 1.4, 21 slices) with the radii
  of the test (C 1.80, N 1.65, O 1.60, S 1.90, others 1.80) on the atoms of
  each chain alone; the residue's area in percent of the reference area of its
  type (surface areas of the twenty amino acids, the library's table).
The bins are those of korlib/mdt/bins.lib.

Run with a python3 that has gemmi (Debian python3-gemmi) and with freesasa
on the path:  /usr/bin/python3 tests/tools/make_mdt_refs.py
"""
import json
import math
import os
import subprocess
import sys
import tempfile

import gemmi

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data", "mdt")
PAIR = "1e6i_A-4qyd_A"
ENTRIES = [("1e6i.pdb.gz", "A"), ("4qyd.pdb.gz", "A")]
CODES = "ACDEFGHIKLMNPQRSTVWY"
THREE = ["ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
         "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"]
RADII = {"C": 1.80, "N": 1.65, "O": 1.60, "S": 1.90}
# Surface reference areas (all atoms) of the twenty amino acids.
REF = [109.19, 136.20, 141.31, 174.46, 199.73, 81.20, 183.87, 177.22, 204.10, 180.35,
       197.05, 144.93, 140.92, 180.60, 243.03, 118.24, 142.04, 153.33, 248.09, 212.29]
ACC_BOUNDS = [0.0, 5.0, 15.0, 30.0, 50.0, 10000.0]
IDENTITY_BOUNDS = [0.0, 0.3, 0.4, 0.5, 0.7, 1.01]
GAP_BOUNDS = [0.0, 1.0, 2.0, 3.0, 5.0, 10.0, 100000.0]
# Dihedral types of the class features: (type 1..9, feature of A, of B).
CLASS_FEATURES = [(2, 58, 59), (3, 60, 61), (4, 62, 63), (5, 18, 19), (6, 20, 21)]


def read_resdih():
    out = {}
    with open(os.path.join(ROOT, "korlib", "resdih.lib")) as f:
        lines = [l for l in f.read().split("\n") if l.strip() and not l.startswith("#")]
    k = 2
    while k < len(lines):
        name, n = lines[k].split()
        k += 1
        types = []
        for _ in range(int(n)):
            w = lines[k].split()
            k += 1
            c = int(w[4])
            b = [float(x) for x in w[5 + 3 * c:5 + 5 * c]]
            types.append((w[:4], [(b[2 * j], b[2 * j + 1]) for j in range(c)]))
        out[name] = types
    return out


def read_pir(path):
    rows, k = [], 0
    lines = open(path).read().split("\n")
    while k < len(lines):
        if lines[k].startswith(">P1;"):
            k += 2
            seq = ""
            while "*" not in lines[k]:
                seq += lines[k].strip()
                k += 1
            rows.append(seq + lines[k].split("*")[0].strip())
        k += 1
    return rows


def chain_residues(path, chain):
    st = gemmi.read_structure(path)
    st.remove_hydrogens()
    st.remove_alternative_conformations()
    out = []
    for r in st[0][chain]:
        if r.is_water():
            continue
        if r.het_flag == "H" and r.name != "MSE":
            continue
        out.append(r)
    return out


def bin_of(v, bounds):
    for k in range(len(bounds) - 1):
        if bounds[k] <= v < bounds[k + 1]:
            return k + 1
    return len(bounds)


def class_of(a_deg, classes):
    for j, (lo, hi) in enumerate(classes):
        if lo <= a_deg <= hi or lo <= a_deg + 360 <= hi or lo <= a_deg - 360 <= hi:
            return j + 1
    return len(classes) + 1


def atom_pos(residues, i, spec):
    shift = {"-": -1, "+": 1, "#": 2}.get(spec[0], 0)
    name = spec[1:] if shift else spec
    j = i + shift
    if j < 0 or j >= len(residues):
        return None
    a = residues[j].find_atom(name, "*")
    return a.pos if a else None


def classes_of(residues, resdih):
    """Per residue and class feature of A the class bin (3 bins for phi, psi
    and omega, 4 for the chis; the last undefined)."""
    out = []
    for i, r in enumerate(residues):
        name = "MET" if r.name == "MSE" else r.name
        lib = resdih.get(name, [])
        row = []
        for t, _, _ in CLASS_FEATURES:
            ncls = 2 if t <= 4 else 3
            if t > len(lib):
                row.append(ncls + 1)
                continue
            p = [atom_pos(residues, i, s) for s in lib[t - 1][0]]
            if any(x is None for x in p):
                row.append(ncls + 1)
                continue
            a = gemmi.calculate_dihedral(*p)
            if t == 5 and name in ("VAL", "THR", "ILE"):
                ref = [r.find_atom(n, "*") for n in ("N", "CA", "CB", "CG2")]
                if all(ref):
                    b = gemmi.calculate_dihedral(*[x.pos for x in ref])
                    tt = b + 2 * math.pi if b < a else b
                    if (name == "VAL") == (tt - a > math.pi):
                        a = b
            row.append(class_of(math.degrees(a), lib[t - 1][1]))
        out.append(row)
    return out


def radius(name):
    for ch in name:
        if not ch.isdigit():
            return RADII.get(ch, 1.80)
    return 1.80


def accessibility(residues):
    """Per residue the FreeSASA area in percent of its reference area."""
    lines = []
    n = 0
    for k, r in enumerate(residues):
        for a in r:
            n += 1
            lines.append("ATOM  %5d %-4s %3s A%4d    %8.3f%8.3f%8.3f%6.2f%6.2f           %s" % (
                n % 100000, (" " + a.name) if len(a.name) < 4 else a.name, r.name[:3], (k + 1) % 10000,
                a.pos.x, a.pos.y, a.pos.z, radius(a.name), 0.0, a.name[0]))
    with tempfile.NamedTemporaryFile("w", suffix=".pdb", delete=False) as f:
        f.write("\n".join(lines) + "\nEND\n")
        pdb = f.name
    try:
        out = subprocess.run(["freesasa", "--lee-richards", "--resolution=21", "--probe-radius=1.4",
                              "--radius-from-occupancy", "--hetatm", "--n-threads=1", "--format=json",
                              "--depth=atom", pdb], capture_output=True, text=True, check=True)
    finally:
        os.unlink(pdb)
    js = json.loads(out.stdout)
    areas = []
    for ch in js["results"][0]["structure"][0]["chains"]:
        for res in ch["residues"]:
            for at in res["atoms"]:
                areas.append(at["area"] if isinstance(at["area"], float) else at["area"]["total"])
    if len(areas) != n:
        sys.exit("freesasa kept %d atoms of %d" % (len(areas), n))
    k = 0
    pct = []
    for r in residues:
        s = sum(areas[k:k + len(r)])
        k += len(r)
        name = "MET" if r.name == "MSE" else r.name
        pct.append(100.0 * s / REF[THREE.index(name)] if name in THREE else 0.0)
    return pct, n


def main():
    resdih = read_resdih()
    rows = read_pir(os.path.join(DATA, PAIR + ".pir"))
    chains = [chain_residues(os.path.join(DATA, f), c) for f, c in ENTRIES]
    letters = []
    for row, res in zip(rows, chains):
        s = "".join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper() for r in res)
        if s != row.replace("-", ""):
            sys.exit("the rows do not match the residues:\n%s\n%s" % (s, row.replace("-", "")))
        letters.append(s)
    cls = [classes_of(res, resdih) for res in chains]
    acc = [accessibility(res) for res in chains]
    # Identity and gap distances, by hand.
    n = len(rows[0])
    ident = sum(1 for p in range(n) if rows[0][p] != "-" and rows[1][p] != "-" and rows[0][p] == rows[1][p])
    frac = ident / max(1, min(len(letters[0]), len(letters[1])))
    gaps = []
    for q in range(n):
        def count(step):
            g, p = 0, q
            while 0 <= p < n:
                a, b = rows[0][p] != "-", rows[1][p] != "-"
                if a and b:
                    g += 1
                elif a != b:
                    break
                p += step
            return g
        gaps.append(min(count(1), count(-1)))
    out = ["# Reference bins of %s (tests/tools/make_mdt_refs.py; gemmi %s, FreeSASA)." % (PAIR, gemmi.__version__),
           "# atoms %d %d; identity %.6f bin %d" % (acc[0][1], acc[1][1], frac, bin_of(frac, IDENTITY_BOUNDS)),
           "# position, residue of A, of B (0 gap), then the bins of features "
           + " ".join(str(f) for _, fa, fb in CLASS_FEATURES for f in (fa, fb))
           + " 1 2 47 13 32, then the accessibility percentages of A and B"]
    ia = ib = 0
    for p in range(n):
        a = rows[0][p] != "-"
        b = rows[1][p] != "-"
        ia += a
        ib += b
        ra, rb = (ia if a else 0), (ib if b else 0)
        bins = []
        for k in range(len(CLASS_FEATURES)):
            ncls = 2 if CLASS_FEATURES[k][0] <= 4 else 3
            bins.append(cls[0][ra - 1][k] if ra else ncls + 1)
            bins.append(cls[1][rb - 1][k] if rb else ncls + 1)
        bins.append(CODES.index(rows[0][p]) + 1 if a else 21)
        bins.append(CODES.index(rows[1][p]) + 1 if b else 21)
        bins.append(bin_of(float(gaps[p]), GAP_BOUNDS) if a or b else 7)
        pa = acc[0][0][ra - 1] if ra else -1.0
        pb = acc[1][0][rb - 1] if rb else -1.0
        bins.append(bin_of(pa, ACC_BOUNDS) if ra else 6)
        bins.append(bin_of(pb, ACC_BOUNDS) if rb else 6)
        out.append("%4d %4d %4d %s %8.3f %8.3f" % (p + 1, ra, rb, " ".join("%2d" % x for x in bins), pa, pb))
    with open(os.path.join(DATA, PAIR + ".bins"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
