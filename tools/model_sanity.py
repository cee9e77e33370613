#!/usr/bin/env python3
"""Sanity figures of protein structures (models or real ones), computed here
from the coordinates alone, without the library: the same figures for a
model and for the real structure of its target, so that the two compare.

Input: PDB files (optionally gzip), the first model, the first alternate
location, the 20 standard amino acids (MSE read as MET), heavy atoms only;
water and other hetero groups are left out. A chain breaks where the
carbonyl C of a residue and the N of the next are more than 2.0 A apart
(or either is missing); nothing is measured across a break.

Figures:
- cis non-proline peptides: peptide bonds C(i)-N(i+1) to a residue i+1 that
  is not proline whose omega CA(i)-C(i)-N(i+1)-CA(i+1) is within 30 degrees
  of 0; cis prolines are counted apart;
- twisted peptides: omega 30 to 150 degrees away from 0 (either sign);
- inverted C-alpha: non-glycine residues whose chirality volume
  (N - CA) . ((C - CA) x (CB - CA)) has the sign of a D-amino acid (the
  L form gives a positive volume);
- close non-polar contacts: pairs of carbon or sulfur atoms closer than
  3.0 A that are not 1-2 or 1-3 neighbours (bonded, or bonded to a common
  atom), per 1,000 heavy atoms; the same count without the 1-4 pairs too;
- Ramachandran outliers: residues with both phi and psi whose (phi, psi) is
  outside every region below (degrees, bounds included):
    other residues  A  -170 <= phi <= -35,  -90 <= psi <= 50
                    B  -180 <= phi <= -40,  psi >= 50 or psi <= -150
                    L    35 <= phi <=  95,  -40 <= psi <= 100
    proline            -110 <= phi <= -40,  -70 <= psi <= 50 or psi >= 90
                                            or psi <= -160
    glycine         (phi, psi) or (-phi, -psi) in A, B or L, or
                    |phi| >= 60 and (|psi| >= 150)
  (outliers among loop residues are counted apart when the caller names
  the loop residues);
- bond-length and bond-angle RMSD against the equilibrium values of the
  installation's parameter library of heavy-atom models (the mean geometry
  of real structures, korlib/parameters_heavy.lib), for the bonds and angles of the
  chain's topology (generated from the residue names with
  tools/check_model_stereo.py's reading of the installation's files),
  chain by chain and segment by segment.

usage: model_sanity.py FILE.pdb[.gz] [CHAIN [FIRST LAST]]...
"""
import math
import os
import sys

import numpy as np
from scipy.spatial import cKDTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_ff_data as ff  # noqa: E402
import check_model_stereo as stereo  # noqa: E402

AMINO = set(stereo.ONE)
_LIB = None


def _library():
    global _LIB
    if _LIB is None:
        _LIB = stereo.library()
    return _LIB


def read_chain(path, chain=None, first=None, last=None):
    """Residues [(name, {atom: (x, y, z)})] of one chain (the first chain
    when none is named), from residue `first` to `last` (PDB columns 23-27,
    stripped) when given."""
    residues, index = [], {}
    started = first is None
    done = False
    for line in stereo.first_model_records(path):
        if chain is None:
            chain = line[21]
        if line[21] != chain:
            continue
        name = line[17:20].strip()
        if name == "MSE":
            name = "MET"
        key = line[22:27].strip()
        if not started:
            if key != first:
                continue
            started = True
        if done and key not in index:
            break
        if last is not None and key == last:
            done = True
        atom = line[12:16].strip()
        if atom == "SE" and line[17:20] == "MSE":
            atom = "SD"
        element = line[76:78].strip() or atom[0]
        if element in ("H", "D") or line[16] not in " A1":
            continue
        if key not in index:
            index[key] = len(residues)
            residues.append([name, {}])
        r = residues[index[key]]
        if r[0] == name and atom not in r[1]:
            r[1][atom] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return [(n, a) for n, a in residues if n in AMINO]


def read_all_chains(path):
    """Every chain of a model file, in file order."""
    chains = []
    for line in stereo.first_model_records(path):
        if line[21] not in chains:
            chains.append(line[21])
    return [read_chain(path, c) for c in chains]


def _v(p):
    return np.asarray(p, dtype=float)


def dihedral(a, b, c, d):
    b0, b1, b2 = _v(a) - _v(b), _v(c) - _v(b), _v(d) - _v(c)
    b1n = b1 / np.linalg.norm(b1)
    v = b0 - np.dot(b0, b1n) * b1n
    w = b2 - np.dot(b2, b1n) * b1n
    x = np.dot(v, w)
    y = np.dot(np.cross(b1n, v), w)
    return math.degrees(math.atan2(y, x))


def bonded(r1, r2):
    c, n = r1[1].get("C"), r2[1].get("N")
    return c is not None and n is not None and np.linalg.norm(_v(c) - _v(n)) <= 2.0


def segments(chain):
    """The chain cut at its breaks."""
    out = []
    for k, r in enumerate(chain):
        if k == 0 or not bonded(chain[k - 1], r):
            out.append([])
        out[-1].append(r)
    return out


def _in(phi, psi, box):
    (p0, p1), psis = box
    return p0 <= phi <= p1 and any(q0 <= psi <= q1 for q0, q1 in psis)


GENERAL = [((-170, -35), [(-90, 50)]), ((-180, -40), [(50, 180), (-180, -150)]), ((35, 95), [(-40, 100)])]
PROLINE = [((-110, -40), [(-70, 50), (90, 180), (-180, -160)])]


def rama_allowed(name, phi, psi):
    if name == "PRO":
        return any(_in(phi, psi, b) for b in PROLINE)
    if name == "GLY":
        return (any(_in(phi, psi, b) or _in(-phi, -psi, b) for b in GENERAL)
                or (abs(phi) >= 60 and abs(psi) >= 150))
    return any(_in(phi, psi, b) for b in GENERAL)


def phi_psi(chain):
    """Per residue of a chain (as read_chain gives it), its (phi, psi) in
    degrees, None where the chain breaks beside it or an atom is missing."""
    out = [None] * len(chain)
    for k in range(1, len(chain) - 1):
        prv, (name, atoms), nxt = chain[k - 1], chain[k], chain[k + 1]
        if not (bonded(prv, chain[k]) and bonded(chain[k], nxt)) or not all(a in atoms for a in ("N", "CA", "C")):
            continue
        out[k] = (dihedral(prv[1]["C"], atoms["N"], atoms["CA"], atoms["C"]),
                  dihedral(atoms["N"], atoms["CA"], atoms["C"], nxt[1]["N"]))
    return out


def figures(chains, loops=None):
    """The figures of a list of chains (as read_chain gives them); loops,
    when given, is a set of (chain number, residue number) pairs whose
    Ramachandran outliers are also counted apart."""
    f = {"residues": 0, "atoms": 0, "peptides": 0, "cis_nonpro": 0, "cis_pro": 0, "twisted": 0, "inverted": 0,
         "close": 0, "close_beyond14": 0, "rama": 0, "rama_n": 0, "rama_loop": 0, "rama_loop_n": 0,
         "bond_sq": 0.0, "bond_n": 0, "angle_sq": 0.0, "angle_n": 0, "where": []}
    residues, patches, prm = _library()
    coords, elements, ids = [], [], []
    near = set()
    for ci, chain in enumerate(chains):
        f["residues"] += len(chain)
        pos = 0
        for seg in segments(chain):
            names = [r[0] for r in seg]
            sgs = [(k, r[1]["SG"]) for k, r in enumerate(seg) if "SG" in r[1]]
            m = ff.generate(names, residues, patches,
                            [(i, j) for n, (i, a) in enumerate(sgs) for (j, b) in sgs[n + 1:]
                             if np.linalg.norm(_v(a) - _v(b)) < 2.5])
            xyz = [seg[a[1]][1].get(a[0].strip()) for a in m.atoms]
            local = {}
            for n, p in enumerate(xyz):
                if p is not None:
                    local[n] = len(coords)
                    coords.append(p)
                    elements.append(m.atoms[n][0].strip()[0])
                    ids.append((ci, pos + m.atoms[n][1]))
            for i, j in m.bonds:
                if i in local and j in local:
                    near.add((min(local[i], local[j]), max(local[i], local[j]), 2))
                    e = ff.find(prm, "bond", (m.atoms[i][2], m.atoms[j][2]))
                    if e:
                        f["bond_sq"] += (np.linalg.norm(_v(xyz[i]) - _v(xyz[j])) - e[0][2]) ** 2
                        f["bond_n"] += 1
            for i, j, k in m.angles:
                if i in local and j in local and k in local:
                    near.add((min(local[i], local[k]), max(local[i], local[k]), 3))
                    e = ff.find(prm, "angle", (m.atoms[i][2], m.atoms[j][2], m.atoms[k][2]))
                    if e:
                        f["angle_sq"] += (stereo.angle(xyz[i], xyz[j], xyz[k]) - e[0][2]) ** 2
                        f["angle_n"] += 1
            for i, j, k, l in m.dihedrals:
                if i in local and l in local:
                    near.add((min(local[i], local[l]), max(local[i], local[l]), 4))
            # Peptides, chirality, phi/psi.
            angles = phi_psi(seg)
            for k, (name, atoms) in enumerate(seg):
                where = f"{ci + 1}:{pos + k + 1}{name}"
                if k + 1 < len(seg):
                    nxt = seg[k + 1]
                    if all(a in atoms for a in ("CA", "C")) and all(a in nxt[1] for a in ("N", "CA")):
                        w = dihedral(atoms["CA"], atoms["C"], nxt[1]["N"], nxt[1]["CA"])
                        f["peptides"] += 1
                        if abs(w) < 30:
                            if nxt[0] == "PRO":
                                f["cis_pro"] += 1
                            else:
                                f["cis_nonpro"] += 1
                                f["where"].append(f"cis {where}-{nxt[0]}")
                        elif abs(w) <= 150:
                            f["twisted"] += 1
                            f["where"].append(f"twisted {where}-{nxt[0]} {w:.0f}")
                if name != "GLY" and all(a in atoms for a in ("N", "CA", "C", "CB")):
                    ca = _v(atoms["CA"])
                    vol = np.dot(_v(atoms["N"]) - ca, np.cross(_v(atoms["C"]) - ca, _v(atoms["CB"]) - ca))
                    if vol < 0:
                        f["inverted"] += 1
                        f["where"].append(f"inverted {where}")
                if angles[k] is not None:
                    bad = not rama_allowed(name, *angles[k])
                    f["rama_n"] += 1
                    f["rama"] += bad
                    if loops is not None and (ci, pos + k + 1) in loops:
                        f["rama_loop_n"] += 1
                        f["rama_loop"] += bad
            pos += len(seg)
    f["atoms"] = len(coords)
    if coords:
        pts = np.asarray(coords, dtype=float)
        nonpolar = np.array([e in ("C", "S") for e in elements])
        idx = np.nonzero(nonpolar)[0]
        tree = cKDTree(pts[idx])
        sep = {}
        for a, b, s in near:
            sep[(a, b)] = min(s, sep.get((a, b), 9))
        for i, j in tree.query_pairs(3.0):
            a, b = sorted((int(idx[i]), int(idx[j])))
            s = sep.get((a, b), 9)
            if s <= 3:
                continue
            f["close"] += 1
            f["close_beyond14"] += s > 4
    return f


def summary(f):
    rms = lambda s, n: math.sqrt(s / n) if n else float("nan")
    per = lambda n: 1000.0 * n / f["atoms"] if f["atoms"] else float("nan")
    return {"cis_nonpro": f["cis_nonpro"], "twisted": f["twisted"], "inverted": f["inverted"],
            "close_per_1000": per(f["close"]), "close14_per_1000": per(f["close_beyond14"]),
            "rama_pct": 100.0 * f["rama"] / f["rama_n"] if f["rama_n"] else float("nan"),
            "rama_loop_pct": 100.0 * f["rama_loop"] / f["rama_loop_n"] if f["rama_loop_n"] else float("nan"),
            "bond_rmsd": rms(f["bond_sq"], f["bond_n"]), "angle_rmsd": rms(f["angle_sq"], f["angle_n"])}


def add(total, f):
    """Sums the counts of f into total (a dict figures() made, or empty)."""
    for k, v in f.items():
        if k == "where":
            total.setdefault(k, []).extend(v)
        else:
            total[k] = total.get(k, 0) + v
    return total


def main(argv):
    if not argv:
        print(__doc__)
        return 2
    path, rest = argv[0], argv[1:]
    chains = [read_chain(path, *rest)] if rest else read_all_chains(path)
    f = figures(chains)
    s = summary(f)
    print(f"{os.path.basename(path)}: {f['residues']} residues, {f['atoms']} atoms, "
          + ", ".join(f"{k} {v:.3f}" if isinstance(v, float) else f"{k} {v}" for k, v in s.items()))
    for w in f["where"]:
        print("   ", w)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
