#!/usr/bin/python3
"""Writes tests/data/nonbonded_refs.txt.gz, the reference pair sets and energies
of the non-bonded pair-list and dynamic-term tests, for the whole entry
tests/data/2qhl.pdb.gz (five chains, 4,490 heavy atoms).

The model is read as the tests' own reader takes it (ATOM records of the
first model, alternate location blank or A, no hydrogens, residues in file
order). Every atom gets an atom type and a charge from the shipped topology
library (korlib/topology.lib; HIS as HSD, OXT as in the C-terminal patch, the
charges of bonded hydrogens added to their heavy atom), the types of two
residues are set to the undefined type UNDF, and the covalent structure is
the topology's bonds within residues, the peptide bonds of consecutive
residues of a chain (C-N below 2.0 A) and disulfides (SG-SG below 2.2 A);
angles and dihedrals follow from the bonds. Per atom type: its radius of
set 3 of korlib/radii.lib and its well depth and radius of
korlib/parameters.lib.

Each case lists the pairs of atoms closer than the cut-off that an
independent neighbour search (scipy's cKDTree, with the squared distance then
formed in single precision as the library forms it) finds, less the pairs
that the exclusion list, the rigid bodies and the residue span rule out, and
gives their number, two order-independent 64-bit checksums of the pair set
and one of the per-atom pair counts; the energies of the soft-sphere,
Lennard-Jones and Coulomb terms over the pairs of the first case are
computed with numpy in double precision.

Run it from the project root after changing it (it needs /usr/bin/python3
with numpy and scipy); the tests read the file and need neither.
"""
import gzip
import math
import os

import numpy as np
from scipy.spatial import cKDTree

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
KORLIB = os.path.join(ROOT, "korlib")
f32 = np.float32
MASK = (1 << 64) - 1


def read_model(path):
    atoms = []
    with gzip.open(path, "rt") as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM  ") or len(line) < 54:
                continue
            if line[16] not in " A":
                continue
            name = line[12:16].replace(" ", "")
            elem = line[76:78] if len(line) >= 78 else ""
            if name[0] == "H" or "H" in elem:
                continue
            atoms.append({"name": name, "resname": line[17:20], "reskey": line[21:27], "chain": line[21],
                          "xyz": (float(line[30:38]), float(line[38:46]), float(line[46:54]))})
    res = 0
    last = None
    for a in atoms:
        if a["reskey"] != last:
            last = a["reskey"]
            res += 1
        a["res"] = res
    return atoms


def read_topology():
    resi = {}
    cur = None
    with open(os.path.join(KORLIB, "topology.lib"), encoding="ascii") as f:
        for line in f:
            w = line.split("!")[0].split()
            if not w:
                continue
            if w[0] in ("RESI", "PRES"):
                cur = {"atoms": {}, "bonds": []}
                resi[w[1]] = cur
            elif cur is not None and w[0] == "ATOM":
                cur["atoms"][w[1]] = (w[2], float(w[3]))
            elif cur is not None and w[0] in ("BOND", "DOUB"):
                cur["bonds"] += list(zip(w[1::2], w[2::2]))
    return resi


def read_types():
    types, radius = [], []
    with open(os.path.join(KORLIB, "radii.lib"), encoding="ascii") as f:
        first = True
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            if first:
                first = False
                continue
            w = line.split()
            types.append(w[0])
            radius.append(float(w[3]))
    eps, rmin = {}, {}
    with open(os.path.join(KORLIB, "parameters.lib"), encoding="ascii") as f:
        inside = False
        for line in f:
            w = line.split("!")[0].split()
            if not w:
                continue
            if w[0].startswith("NONB"):
                inside = True
                continue
            if inside and w[0] in ("HBOND", "END", "NBFIX"):
                inside = False
            if inside and w[0] in types and len(w) >= 4:
                eps[w[0]] = float(w[2])
                rmin[w[0]] = float(w[3])
    return types, radius, [eps.get(t, 0.0) for t in types], [rmin.get(t, 0.0) for t in types]


def assign(atoms, topo, types):
    index = {t: i + 1 for i, t in enumerate(types)}
    for a in atoms:
        rn = "HSD" if a["resname"] == "HIS" else a["resname"]
        r = topo.get(rn, {"atoms": {}, "bonds": []})
        name = a["name"]
        if name == "OXT":
            t, q = "OC", -0.67
        elif name in r["atoms"]:
            t, q = r["atoms"][name]
            # The charges of the hydrogens bonded to the atom.
            for b1, b2 in r["bonds"]:
                other = b2 if b1 == name else b1 if b2 == name else None
                if other and other[0] == "H" and other in r["atoms"]:
                    q += r["atoms"][other][1]
        else:
            t, q = "UNDF", 0.0
        a["type"] = index[t]
        a["charge"] = round(q, 4)


def covalent(atoms, topo, xyz):
    by_res = {}
    for i, a in enumerate(atoms):
        by_res.setdefault(a["res"], {})[a["name"]] = i + 1
    bonds = set()
    nres = atoms[-1]["res"]
    for r in range(1, nres + 1):
        names = by_res[r]
        a0 = atoms[names[next(iter(names))] - 1]
        rn = "HSD" if a0["resname"] == "HIS" else a0["resname"]
        for b1, b2 in topo.get(rn, {"bonds": []})["bonds"]:
            if b2 == "+N":
                continue
            if b1 in names and b2 in names:
                bonds.add(tuple(sorted((names[b1], names[b2]))))
        if "OXT" in names and "C" in names:
            bonds.add(tuple(sorted((names["OXT"], names["C"]))))
        if r < nres and "C" in names and "N" in by_res[r + 1]:
            i, j = names["C"], by_res[r + 1]["N"]
            if atoms[i - 1]["chain"] == atoms[j - 1]["chain"] and np.linalg.norm(xyz[i - 1] - xyz[j - 1]) < 2.0:
                bonds.add((i, j))
    sg = [i + 1 for i, a in enumerate(atoms) if a["name"] == "SG"]
    for p in range(len(sg)):
        for q in range(p + 1, len(sg)):
            if np.linalg.norm(xyz[sg[p] - 1] - xyz[sg[q] - 1]) < 2.2:
                bonds.add((sg[p], sg[q]))
    bonds = sorted(bonds)
    nb = {}
    for i, j in bonds:
        nb.setdefault(i, []).append(j)
        nb.setdefault(j, []).append(i)
    angles = []
    for b in sorted(nb):
        ns = sorted(nb[b])
        for p in range(len(ns)):
            for q in range(p + 1, len(ns)):
                angles.append((ns[p], b, ns[q]))
    dihedrals = []
    for b, c in bonds:
        for a in sorted(nb[b]):
            if a == c:
                continue
            for d in sorted(nb[c]):
                if d in (b, a):
                    continue
                dihedrals.append((a, b, c, d))
    return bonds, angles, dihedrals


def checksums(pairs, natm):
    def mix(k):
        k = (k + 0x9E3779B97F4A7C15) & MASK
        k = ((k ^ (k >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        k = ((k ^ (k >> 27)) * 0x94D049BB133111EB) & MASK
        return k ^ (k >> 31)
    s = x = 0
    counts = [0] * (natm + 1)
    for i, j in pairs:
        h = mix((i << 32) | j)
        s = (s + h) & MASK
        x ^= h
        counts[i] += 1
        counts[j] += 1
    c = 0
    for a in range(1, natm + 1):
        c = (c + mix((a << 32) | counts[a])) & MASK
    return s, x, c


def pair_set(xyz32, cutoff, res, allowed):
    """The pairs (i < j, 1-based) closer than cutoff in single precision that
    allowed(i, j) admits, from a kd-tree search with a margin."""
    tree = cKDTree(xyz32.astype(np.float64))
    cand = np.array(sorted(tree.query_pairs(cutoff + 0.01)), dtype=np.int64)
    d = xyz32[cand[:, 0]] - xyz32[cand[:, 1]]
    d2 = (d[:, 0] * d[:, 0] + d[:, 1] * d[:, 1]) + d[:, 2] * d[:, 2]
    c = f32(cutoff)
    close = cand[d2 < c * c] + 1
    return [(int(i), int(j)) for i, j in close if allowed(int(i), int(j))]


def switch(r, on, off):
    c = 1.0 / (off - on) ** 3
    s = np.where(r <= on, 1.0, c * (off - r) ** 2 * (off + 2 * r - 3 * on))
    return np.where(r > off, 0.0, s)


def main():
    atoms = read_model(os.path.join(DATA, "2qhl.pdb.gz"))
    natm = len(atoms)
    nres = atoms[-1]["res"]
    topo = read_topology()
    types, radius, eps, rmin = read_types()
    assign(atoms, topo, types)
    undf = types.index("UNDF") + 1
    undf_res = (61, 62)
    for a in atoms:
        if a["res"] in undf_res:
            a["type"] = undf
            a["charge"] = 0.0
    xyz = np.array([a["xyz"] for a in atoms], dtype=np.float64)
    xyz32 = xyz.astype(f32)
    bonds, angles, dihedrals = covalent(atoms, topo, xyz)
    res = [0] + [a["res"] for a in atoms]
    typ = [0] + [a["type"] for a in atoms]

    def excl_set(use_b, use_a, use_d, listed):
        s = set()
        if use_b:
            s.update(bonds)
        if use_a:
            s.update(tuple(sorted((a, c))) for a, _, c in angles)
        if use_d:
            s.update(tuple(sorted((a, d))) for a, _, _, d in dihedrals)
        s.update(listed)
        return s

    # Listed exclusions: every 97th pair within 4 A of atoms 3 residues or
    # more apart.
    tree = cKDTree(xyz)
    near = sorted(p for p in tree.query_pairs(4.0) if abs(res[p[0] + 1] - res[p[1] + 1]) >= 3)
    listed = [(i + 1, j + 1) for i, j in near[::97]]
    rigid_res = [(20, 29), (200, 204)]
    body = [0] * (natm + 1)
    for k, (r1, r2) in enumerate(rigid_res, 1):
        for a in range(1, natm + 1):
            if r1 <= res[a] <= r2:
                body[a] = k

    def admits(excl, span, use_rigid):
        def ok(i, j):
            d = abs(res[i] - res[j])
            if not span[0] <= d <= span[1]:
                return False
            if use_rigid and body[i] and body[i] == body[j]:
                return False
            if typ[i] == undf and typ[j] == undf:
                return res[i] != res[j]
            return (i, j) not in excl
        return ok

    # The subset selections.
    chain_b = [i + 1 for i, a in enumerate(atoms) if a["chain"] == "B"]
    subset = sorted(set(chain_b) | set(range(1, natm + 1, 7)))
    picked = set(subset)
    lone = chain_b[len(chain_b) // 2]

    cases = []
    full = excl_set(True, True, True, listed)
    ok1 = admits(full, (0, 99999), True)
    all1 = pair_set(xyz32, 6.5, res, ok1)
    cases.append(("all", 6.5, (0, 99999), (1, 1, 1, 1), 1, "all", all1))
    ok2 = admits(excl_set(True, True, False, []), (2, 40), False)
    cases.append(("span", 5.0, (2, 40), (1, 1, 0, 0), 0, "all", pair_set(xyz32, 5.0, res, ok2)))
    cases.append(("subset_any", 6.5, (0, 99999), (1, 1, 1, 1), 1, "subset",
                  [p for p in all1 if p[0] in picked or p[1] in picked]))
    cases.append(("subset_both", 6.5, (0, 99999), (1, 1, 1, 1), 1, "subset",
                  [p for p in all1 if p[0] in picked and p[1] in picked]))
    cases.append(("lone", 6.5, (0, 99999), (1, 1, 1, 1), 1, "lone", [p for p in all1 if lone in p]))

    # Energies over the pairs of the first case.
    p = np.array(all1, dtype=np.int64) - 1
    ti = np.array(typ[1:])[p[:, 0]] - 1
    tj = np.array(typ[1:])[p[:, 1]] - 1
    q = np.array([a["charge"] for a in atoms], dtype=np.float64)
    rad = np.array(radius, dtype=np.float64)
    e_t = np.array(eps, dtype=np.float64)
    r_t = np.array(rmin, dtype=np.float64)
    r = np.linalg.norm(xyz32[p[:, 0]].astype(np.float64) - xyz32[p[:, 1]].astype(np.float64), axis=1)
    radii_factor, sd, rt = 0.82, 0.05, 0.5900991
    ri, rj = radii_factor * rad[ti], radii_factor * rad[tj]
    contact = ri + rj
    live = (ri >= 1e-4) & (rj >= 1e-4) & (r < contact)
    e_sphere = float(np.sum(np.where(live, rt * 0.5 * ((r - contact) / sd) ** 2, 0.0)))
    on, off = 4.0, 6.0
    epsij = np.sqrt(e_t[ti] * e_t[tj])
    sigma = (r_t[ti] + r_t[tj]) / 1.1224620
    e_lj = float(np.sum(4.0 * epsij * ((sigma / r) ** 12 - (sigma / r) ** 6) * switch(r, on, off)))
    dielectric = 4.0
    cf = 4170.04443359375 / (float(f32(12.566371)) * dielectric)
    e_c = float(np.sum(cf * q[p[:, 0]] * q[p[:, 1]] / r * switch(r, on, off)))

    out = ["# Reference pair sets and energies for the non-bonded pair-list tests; written by",
           "# tools/nonbonded_refs.py from tests/data/2qhl.pdb.gz (see the script).",
           f"atoms {natm} residues {nres}"]
    out += [f"{a['type']} {a['charge']:.4f}" for a in atoms]
    out.append(f"types {len(types)} undf {undf}")
    out += [f"{t} {rd:.4f} {e:.4f} {rm:.4f}" for t, rd, e, rm in zip(types, radius, eps, rmin)]
    out.append(f"bonds {len(bonds)}")
    out += [f"{i} {j}" for i, j in bonds]
    out.append(f"angles {len(angles)}")
    out += [" ".join(map(str, t)) for t in angles]
    out.append(f"dihedrals {len(dihedrals)}")
    out += [" ".join(map(str, t)) for t in dihedrals]
    out.append(f"listed {len(listed)}")
    out += [f"{i} {j}" for i, j in listed]
    out.append(f"rigid {len(rigid_res)}")
    out += [f"{r1} {r2}" for r1, r2 in rigid_res]
    out.append(f"subset {len(subset)}")
    out.append(" ".join(map(str, subset)))
    out.append(f"lone {lone}")
    for name, cut, span, ex, rigid, sel, pairs in cases:
        s, x, c = checksums(pairs, natm)
        out.append(f"case {name} {cut} {span[0]} {span[1]} {' '.join(map(str, ex))} {rigid} {sel} "
                   f"{len(pairs)} {s} {x} {c}")
    out.append(f"energy radii_factor {radii_factor} sphere_stdv {sd} switch {on} {off} dielectric {dielectric}")
    out.append(f"sphere {e_sphere!r} lennard {e_lj!r} coulomb {e_c!r}")
    text = ("\n".join(out) + "\n").encode("ascii")
    with open(os.path.join(DATA, "nonbonded_refs.txt.gz"), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=0) as f:
            f.write(text)
    print(f"{natm} atoms, {len(bonds)} bonds; case all: {len(all1)} pairs; "
          f"energies {e_sphere:.4f} {e_lj:.4f} {e_c:.4f}")


if __name__ == "__main__":
    main()
