#!/usr/bin/env python3
"""Stereochemistry of model files against the installation's parameter
library of heavy-atom models (korlib/parameters_heavy.lib, the mean bond
lengths and angles of real structures, which korvanel-model builds its
models to), independently of the library's own reports.

For each model (a PDB file of heavy atoms as korvanel-model writes it), the
chain is generated again from the residue names with the installation's
topology library reduced to its heavy-atom sub-model (terminal patches, and a
disulfide patch for every pair of SG atoms closer than 2.5 A), the way
tools/check_ff_data.py reads the files; then:

- bond-length RMSD (A) and bond-angle RMSD (degrees) of the model's bonds and
  angles against the equilibrium values of korlib/parameters_heavy.lib;
- heavy-atom pairs closer than 2.2 A that are not bonded neighbours (1-2 or
  1-3 pairs);
- whether every residue of an expected sequence is present (--sequence).

usage: check_model_stereo.py MODEL.pdb... [--sequence ONE_LETTER_SEQ]
Prints one line per model; exit 1 if a model fails a limit (bonds 0.02 A,
angles 2.5 degrees, no close pair, every residue)."""
import argparse
import gzip
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_ff_data as ff  # noqa: E402

ff.KORLIB = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "korlib")

ONE = {"ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H", "ILE": "I",
       "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q", "ARG": "R", "SER": "S",
       "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y"}


def first_model_records(path):
    """The ATOM and HETATM lines of a PDB file's first model (plain or
    gzip-compressed), in file order."""
    with (gzip.open(path, "rt") if path.endswith(".gz") else open(path)) as f:
        for line in f:
            if line.startswith("ENDMDL"):
                return
            if line[:6] in ("ATOM  ", "HETATM"):
                yield line


def read_model(path):
    residues, coords = [], {}
    last = None
    for line in open(path):
        if not line.startswith(("ATOM", "HETATM")):
            continue
        key = (line[21], line[22:27])
        if key != last:
            residues.append(line[17:20].strip())
            last = key
        coords[(len(residues) - 1, line[12:16].strip())] = (float(line[30:38]), float(line[38:46]),
                                                             float(line[46:54]))
    return residues, coords


def dist(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


def angle(a, b, c):
    u = [x - y for x, y in zip(a, b)]
    v = [x - y for x, y in zip(c, b)]
    cos = sum(x * y for x, y in zip(u, v)) / math.sqrt(sum(x * x for x in u) * sum(x * x for x in v))
    return math.degrees(math.acos(max(-1.0, min(1.0, cos))))


def check(path, lib, sequence=None):
    residues, patches, prm = lib
    names, coords = read_model(path)
    sgs = sorted((r, xyz) for (r, a), xyz in coords.items() if a == "SG")
    ss = [(i, j) for n, (i, a) in enumerate(sgs) for (j, b) in sgs[n + 1:] if dist(a, b) < 2.5]
    m = ff.generate(names, residues, patches, ss)
    xyz = [coords.get((a[1], a[0])) for a in m.atoms]
    missing = sum(1 for p in xyz if p is None)
    db, da = [], []
    for i, j in m.bonds:
        if xyz[i] is None or xyz[j] is None:
            continue
        e = ff.find(prm, "bond", (m.atoms[i][2], m.atoms[j][2]))
        if e:
            db.append(dist(xyz[i], xyz[j]) - e[0][2])
    for i, j, k in m.angles:
        if None in (xyz[i], xyz[j], xyz[k]):
            continue
        e = ff.find(prm, "angle", (m.atoms[i][2], m.atoms[j][2], m.atoms[k][2]))
        if e:
            da.append(angle(xyz[i], xyz[j], xyz[k]) - e[0][2])
    near = set()
    for i, j in m.bonds:
        near.add((min(i, j), max(i, j)))
    for i, j, k in m.angles:
        near.add((min(i, k), max(i, k)))
    # Close pairs on a grid of 2.2 A cells.
    cells = {}
    for n, p in enumerate(xyz):
        if p is not None:
            cells.setdefault(tuple(int(math.floor(c / 2.2)) for c in p), []).append(n)
    close = []
    for (cx, cy, cz), members in cells.items():
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    for j in cells.get((cx + dx, cy + dy, cz + dz), []):
                        for i in members:
                            if i < j and (i, j) not in near and dist(xyz[i], xyz[j]) < 2.2:
                                close.append((i, j, dist(xyz[i], xyz[j])))
    rms = lambda v: math.sqrt(sum(x * x for x in v) / len(v)) if v else float("nan")
    seq = "".join(ONE.get(n, "X") for n in names)
    complete = sequence is None or seq == sequence
    ok = rms(db) <= 0.02 and rms(da) <= 2.5 and not close and complete and missing == 0
    text = (f"{os.path.basename(path)}: {len(names)} residues, bonds {len(db)} RMSD {rms(db):.4f} A, "
            f"angles {len(da)} RMSD {rms(da):.3f} deg, {len(close)} heavy-atom pairs < 2.2 A, "
            f"{missing} atoms missing{'' if complete else ', RESIDUES DIFFER'}")
    worst = sorted(close, key=lambda c: c[2])[:3]
    for i, j, d in worst:
        text += f"\n    {m.atoms[i][0]}:{m.atoms[i][1] + 1} {m.atoms[j][0]}:{m.atoms[j][1] + 1} {d:.2f} A"
    return ok, text, rms(db), rms(da), len(close)


def library():
    residues, patches, masses, submodel, auto, _ = ff.read_topology(os.path.join(ff.KORLIB, "topology.lib"))
    prm = ff.read_parameters(os.path.join(ff.KORLIB, "parameters_heavy.lib"))
    ff.read_models(os.path.join(ff.KORLIB, "models.lib"), residues, patches)
    red, pat = ff.reduce_library(residues, patches, 2, next(iter(residues)))
    return red, pat, prm


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("models", nargs="+")
    ap.add_argument("--sequence")
    args = ap.parse_args()
    lib = library()
    bad = 0
    for path in args.models:
        ok, text, *_ = check(path, lib, args.sequence)
        print(("" if ok else "FAIL ") + text)
        bad += not ok
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
