#!/usr/bin/env python3
"""Checks the shipped dihedral-class and main-chain class statistics
(korlib/resdih.lib, korlib/mnchdef.lib, korlib/mnch1.lib), derived from
shared/data/pdb-nr70, on structures held back from the derivation
(shared/data/pdb-nr70-extra): how often the class an angle of a held-back
residue falls into is the most frequent class of the libraries for its
residue type, per dihedral type and over all, and how far the class
frequencies of the held-back residues are from the libraries' weights (half
the summed absolute differences, averaged over the residue types).

Usage: check_class_plausibility.py [project root] [--entries N] [--min RATE]
Exits 1 when the overall rate of the dihedral classes or of the main-chain
classes is below RATE (default 0.5); exits 77 (skipped) without checking
when the shared data are not beside the project."""
import argparse
import os
import sys


def parse_resdih(path):
    """residue -> [per dihedral type: (weights, [(lo, hi)])] in file order."""
    lines = [l for l in open(path, encoding="ascii") if not l.startswith("#")]
    names = lines[0].split()
    nres = int(lines[1].split()[0])
    out, i = {}, 2
    for _ in range(nres):
        name, ndih = lines[i].split()[0], int(lines[i].split()[1])
        i += 1
        types = []
        for _ in range(ndih):
            w = lines[i].split()
            i += 1
            c = int(w[4])
            weights = [float(x) for x in w[5:5 + c]]
            bounds = [(float(w[5 + 3 * c + 2 * k]), float(w[6 + 3 * c + 2 * k])) for k in range(c)]
            types.append((weights, bounds))
        out[name] = types
    return names, out


def dihedral_class(angle, bounds):
    """The first class whose range holds the angle, the angle tested also one
    period up and down (as the library's class assignment does); None."""
    for k, (lo, hi) in enumerate(bounds):
        for a in (angle, angle + 360.0, angle - 360.0):
            if lo <= a <= hi:
                return k
    return None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("root", nargs="?", default=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap.add_argument("--entries", type=int, default=None)
    ap.add_argument("--min", type=float, default=0.5)
    args = ap.parse_args()
    korlib = os.path.join(args.root, "korlib")
    sys.path.insert(0, os.path.join(korlib, "scripts"))
    import pdb_angles
    import make_dihedral_stats
    import make_mnchdef

    held_back = pdb_angles.sample("pdb-nr70-extra", args.entries)
    if held_back is None:
        print("check_class_plausibility: shared/data is not beside the project; skipped")
        return 77
    names, lib = parse_resdih(os.path.join(korlib, "resdih.lib"))
    hits = [0] * 9
    total = [0] * 9
    for name, v, _, _ in held_back:
        for j, a in enumerate(v):
            if a is None or j >= len(lib[name]):
                continue
            weights, bounds = lib[name][j]
            best = max(range(len(weights)), key=lambda k: weights[k])
            total[j] += 1
            hits[j] += dihedral_class(a, bounds) == best
    print(f"held-back residues: {len(held_back)} (pdb-nr70-extra"
          + (f", first {args.entries} entries)" if args.entries else ")"))
    print("dihedral classes: the class of a held-back angle is the most frequent class of its residue type")
    for j in range(9):
        if total[j]:
            print(f"  {names[j]:<5} {hits[j] / total[j]:6.3f} of {total[j]}")
    dih_rate = sum(hits) / sum(total)
    print(f"  all   {dih_rate:6.3f} of {sum(total)}")

    # Main-chain classes against the class weights of the residue types.
    weights = {}
    for line in open(os.path.join(korlib, "mnch1.lib"), encoding="ascii"):
        w = line.split()
        if len(w) == 7 and not line.startswith("#"):
            weights[w[0]] = [float(x) for x in w[1:]]
    maps = {n: make_mnchdef.residue_map(n) for n in pdb_angles.AMINO}
    counts = {n: [0] * 6 for n in pdb_angles.AMINO}
    mc_hits = mc_total = 0
    for name, v, _, _ in held_back:
        if v[1] is None or v[2] is None:
            continue
        k = make_dihedral_stats.mainchain_class(maps, name, v[1], v[2])
        counts[name][k] += 1
        best = max(range(6), key=lambda c: weights[name][c])
        mc_total += 1
        mc_hits += k == best
    mc_rate = mc_hits / mc_total
    distance = 0.0
    for n in pdb_angles.AMINO:
        c = counts[n]
        s = sum(c)
        distance += 0.5 * sum(abs(x / s - w) for x, w in zip(c, weights[n]))
    distance /= len(pdb_angles.AMINO)
    print(f"main-chain classes ({make_mnchdef.LETTERS}): the class of a held-back residue is the most frequent "
          f"class of its type: {mc_rate:.3f} of {mc_total}")
    print(f"  class frequencies of the held-back residues against the weights: mean distance {distance:.4f}")
    if dih_rate < args.min or mc_rate < args.min:
        print(f"below {args.min}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
