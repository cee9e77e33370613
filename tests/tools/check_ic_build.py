#!/usr/bin/env python3
"""Side chains built from internal coordinates against an independent build
from the same internal coordinates by Biopython's internal-coordinate
module.

    check_ic_build.py MODEL.pdb ENTRIES.txt SKIP [COORDS.txt]

MODEL.pdb is one chain built by the library (COORDS.txt, when given, holds
its coordinates at full precision: "residue name x y z" per atom, in place
of the file's three decimals); ENTRIES.txt holds its
internal-coordinate entries in order, one per line: four atoms as
"residue:name" (0 for none), then impr, bnd1, ang1, dih, ang2, bnd2.
Biopython measures the chain's internal coordinates; every bond length,
angle and dihedral that a side-chain entry states (the first entry that
states it) replaces the measured value, and Biopython rebuilds the chain. Prints the
largest side-chain deviation and exits 1 when an atom outside the residue
types listed in SKIP (one-letter codes; "^" and "$" for the chain's first
and last residue) is more than 0.01 A away; 77 when
Biopython is missing.
"""
import sys

try:
    import numpy as np
    from Bio.PDB import PDBParser
    from Bio.PDB.Polypeptide import three_to_index, index_to_one
except ImportError:
    sys.exit(77)

MAIN = {"N", "CA", "C", "O", "OXT"}


def main():
    model, entries, skip = sys.argv[1], sys.argv[2], sys.argv[3] if len(sys.argv) > 3 else ""
    chain = next(PDBParser(QUIET=True).get_structure("m", model)[0].get_chains())
    res = {r.id[1]: r for r in chain}
    if len(sys.argv) > 4:
        for line in open(sys.argv[4]):
            f = line.split()
            if len(f) == 5:
                res[int(f[0])][f[1]].coord = np.array([float(v) for v in f[2:]], dtype=np.float32)
    before = {(r.id[1], a.get_id()): a.coord.copy() for r in chain for a in r}
    chain.atom_to_internal_coordinates()
    done = set()
    used = 0

    def key(atoms, centre):
        """The Biopython angle key of atoms relative to the residue centre."""
        parts = []
        for r, n in atoms:
            d = r - centre
            parts.append(("%d%s" % (d, n)) if d else n)
        return ":".join(parts)

    def put(kind, atoms, value):
        nonlocal used
        if value <= 0.0 and kind != "dih":
            return
        canon = tuple(atoms) if atoms[0] <= atoms[-1] else tuple(reversed(atoms))
        if (kind, canon) in done:
            return
        done.add((kind, canon))
        for seq in (atoms, list(reversed(atoms))):
            for centre in sorted({r for r, _ in seq}):
                ric = res[centre].internal_coord
                k = key(seq, centre)
                try:
                    if kind == "len":
                        if ric.get_length(k) is None:
                            continue
                        ric.set_length(k, value)
                    else:
                        if ric.get_angle(k) is None:
                            continue
                        ric.set_angle(k, value)
                    used += 1
                    return
                except (KeyError, AttributeError, TypeError):
                    continue

    for line in open(entries):
        f = line.split()
        if len(f) < 10:
            continue
        at = []
        for s in f[:4]:
            if s == "0":
                at.append(None)
            else:
                r, n = s.split(":")
                at.append((int(r), n))
        impr = f[4] == "1"
        b1, a1, dh, a2, b2 = map(float, f[5:10])
        if None in at:
            continue
        # Side-chain entries only, within one residue: the main chain keeps
        # the values measured on the model, so both builds share it.
        if len({r for r, _ in at}) != 1 or all(n in MAIN for _, n in at):
            continue
        i, j, k, l = at
        put("dih", [i, j, k, l], dh)
        if impr:
            put("len", [i, k], b1)
            put("ang", [i, k, j], a1)
        else:
            put("len", [i, j], b1)
            put("ang", [i, j, k], a1)
        put("ang", [j, k, l], a2)
        put("len", [k, l], b2)
    chain.internal_to_atom_coordinates()
    # The rebuilt chain stands in a frame of its own: superpose it on the
    # model by the main-chain atoms N, CA, C.
    keys = [(r.id[1], n) for r in chain for n in ("N", "CA", "C") if n in r]
    p = np.array([chain[k[0]][k[1]].coord for k in keys], dtype=float)
    q = np.array([before[k] for k in keys], dtype=float)
    pc, qc = p.mean(axis=0), q.mean(axis=0)
    u, _, vt = np.linalg.svd((p - pc).T @ (q - qc))
    d = np.sign(np.linalg.det(vt.T @ u.T))
    rot = vt.T @ np.diag([1.0, 1.0, d]) @ u.T
    for r in chain:
        for a in r:
            a.coord = (rot @ (a.coord - pc) + qc).astype(a.coord.dtype)
    worst, worst_at, bad = 0.0, None, []
    first, last = min(res), max(res)
    for r in chain:
        code = index_to_one(three_to_index(r.get_resname()))
        if code in skip or ("^" in skip and r.id[1] == first) or ("$" in skip and r.id[1] == last):
            continue
        for a in r:
            if a.get_id() in MAIN:
                continue
            d = float(np.linalg.norm(a.coord - before[(r.id[1], a.get_id())]))
            if d > worst:
                worst, worst_at = d, (r.id[1], code, a.get_id())
            if d > 0.01:
                bad.append((r.id[1], code, a.get_id(), round(d, 4)))
    print("values set from the entries: %d; largest side-chain deviation %.5f A at %s" % (used, worst, worst_at))
    for b in bad:
        print("off:", *b)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
