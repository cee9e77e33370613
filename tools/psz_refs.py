#!/usr/bin/python3
"""Writes tests/data/psz_refs.txt, the reference values of the model
assessment tests, computed independently with gemmi (reading) and numpy:

  cb FILE RESIDUE X Y Z      the virtual C-beta of every glycine of the file's
                             first chain: C - CA rotated by +120 degrees about
                             the CA -> N axis, placed from CA (float64)
  length FILE N             the residues with a C-beta, real or virtual
  compactness FILE VALUE     the summed residue volumes of the residues with a
                             C-alpha over the volume of the sphere whose
                             diameter is the largest C-alpha distance
  random SEED N V1 .. VN     the first numbers of the subtractive generator
                             (modulus 10^9, seed constant 161803398) from SEED

Run it from the project root after changing it; the tests read the file and
need neither gemmi nor numpy."""
import os

import gemmi
import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
FILES = ["d1lfma_.pdb.gz", "1o6z_A.pdb.gz", "1znf.pdb"]
VOLUME = {"ALA": 67, "ARG": 148, "ASN": 96, "ASP": 91, "CYS": 86, "GLU": 109, "GLN": 114, "GLY": 48,
          "HIS": 118, "ILE": 124, "LEU": 124, "LYS": 135, "MET": 124, "PHE": 135, "PRO": 90, "SER": 73,
          "THR": 93, "TRP": 163, "TYR": 141, "VAL": 105}


def first_chain(path):
    """The standard residues of the first chain that holds one (first model,
    alternate location blank or A): (sequence number, name, {atom: xyz})."""
    st = gemmi.read_structure(path)
    for ch in st[0]:
        out = []
        for r in ch:
            if r.name not in VOLUME:
                continue
            atoms = {}
            for a in r:
                if a.altloc in ("\0", "A"):
                    atoms.setdefault(a.name, np.array([a.pos.x, a.pos.y, a.pos.z], dtype=np.float64))
            out.append((r.seqid.num, r.name, atoms))
        if out:
            return out
    return []


def rotation(axis, theta):
    n = axis / np.linalg.norm(axis)
    k = np.array([[0.0, -n[2], n[1]], [n[2], 0.0, -n[0]], [-n[1], n[0], 0.0]])
    return np.eye(3) + np.sin(theta) * k + (1.0 - np.cos(theta)) * (k @ k)


def ran3(seed, count):
    mbig, mseed = 1000000000, 161803398
    ma = [0] * 56
    mj = abs(mseed - abs(seed)) % mbig
    ma[55] = mj
    mk = 1
    for i in range(1, 55):
        ii = (21 * i) % 55
        ma[ii] = mk
        mk = mj - mk
        if mk < 0:
            mk += mbig
        mj = ma[ii]
    for _ in range(4):
        for i in range(1, 56):
            ma[i] -= ma[1 + (i + 30) % 55]
            if ma[i] < 0:
                ma[i] += mbig
    inext, inextp = 0, 31
    out = []
    for _ in range(count):
        inext = 1 if inext + 1 == 56 else inext + 1
        inextp = 1 if inextp + 1 == 56 else inextp + 1
        mj = ma[inext] - ma[inextp]
        if mj < 0:
            mj += mbig
        ma[inext] = mj
        out.append(float(np.float32(mj * (1.0 / mbig))))
    return out


def main():
    lines = ["# Reference values of tests/unit/assessment/test_assess_routines.cpp, written by tools/psz_refs.py"]
    for name in FILES:
        res = first_chain(os.path.join(DATA, name))
        for num, rname, at in res:
            if rname == "GLY" and all(a in at for a in ("N", "CA", "C")):
                cb = at["CA"] + rotation(at["N"] - at["CA"], np.radians(120.0)) @ (at["C"] - at["CA"])
                lines.append(f"cb {name} {num} {cb[0]:.5f} {cb[1]:.5f} {cb[2]:.5f}")
        ncb = sum(1 for _, rname, at in res
                  if "CB" in at or (rname == "GLY" and all(a in at for a in ("N", "CA", "C"))))
        lines.append(f"length {name} {ncb}")
        ca = np.array([at["CA"] for _, _, at in res if "CA" in at])
        vol = sum(VOLUME[rname] for _, rname, at in res if "CA" in at)
        d = np.sqrt(((ca[:, None, :] - ca[None, :, :]) ** 2).sum(axis=2)).max()
        lines.append(f"compactness {name} {vol / (4.0 / 3.0 * np.pi * (d / 2.0) ** 3):.8f}")
    for seed in (0, -1, -7):
        vals = ran3(seed, 6)
        lines.append(f"random {seed} {len(vals)} " + " ".join(f"{v:.9g}" for v in vals))
    with open(os.path.join(DATA, "psz_refs.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
