#!/usr/bin/env python3
"""Writes the two statistical potentials of the PSZ model assessment,
korlib/pair.lib.gz (PAIR_LIB, compressed) and korlib/surf.lib (SURF_LIB), as potentials of
mean force derived from the public structure sample in shared/data
(pdb-nr70 and pdb-nr70-extra).

Sample. The chains of pdb-nr70-pairs/chains.tsv in both folders that copy no
other chain, read as korlib/scripts/pdb_angles.py reads them (first model,
alternate location blank or "A", the twenty amino acids, selenomethionine as
methionine). One entry in five is held back to check the potentials and is
not counted: the entries whose code has a CRC-32 (zlib.crc32 of the four
lower-case characters) divisible by 5. Each chain is reduced as the
assessment reduces a model: its C-alpha and C-beta atoms, with a virtual
C-beta for every glycine (its C rotated by +120 degrees about the C-alpha
to N axis, from C-alpha); residues are numbered 1, 2, ... in chain order
over the residues that keep an atom. Only pairs within one chain count.

Pair potential (40 atom types: C-alpha and C-beta of each residue type, in
the assessment's order G A V L I M P F W S T Q K Y N C E D R H; 7 classes of
sequence separation: 3..8 apart are classes 0..5, 9 or more class 6, closer
pairs are not counted; 30 distance bins of 0.5 A up to 15 A, bin k holding
0.5 k < d <= 0.5 (k + 1)). Every ordered pair (the atom earlier in the
chain first, as the assessment evaluates them) adds 1 to N(a, b, s, k).

Surface potential (20 residue types in the order ARNDCEQGHILKMFPSTWYV; 20
bins of the number c of other C-beta atoms of the chain within 10 A of a
residue's C-beta: c > 40 is bin 19, else bin k holds 2 k < c <= 2 (k + 1);
c = 0 has no bin). Every C-beta adds 1 to N(r, k).

Reference state and pseudo-counts. The reference frequency of a bin is that
of all types pooled within the same separation class (pair) or over all
residues (surface), with one pseudo-count per bin:
f_ref(k) = (N(., k) + 1) / (N(.) + nbins). With m the number of
observations of the type pair (or residue type) in the class and sigma =
1/50 the weight of one observation, the energy in units of kT is
E = ln(1 + m sigma) - ln(1 + m sigma f_obs(k) / f_ref(k)),
f_obs(k) = N(k) / m: the negative log ratio of the observed to the
reference frequency where the type is well sampled, tending to the neutral
value 0 where it is not, and to ln(1 + m sigma) for bins a well-sampled
type never shows.

The files hold the layout the assessment reads (one line per value, the
indices then the value with 4 decimals, the last index fastest) after a
comment block that records the sample. Usage: make_psz_libs.py [output
directory]. Without the shared data the script writes nothing and exits
with status 77."""
import gzip
import math
import os
import sys
import zlib

import pdb_angles
from korlib_common import KORLIB

FOLDERS = ["pdb-nr70", "pdb-nr70-extra"]
PAIR_ORDER = "GAVLIMPFWSTQKYNCEDRH"
SURF_ORDER = "ARNDCEQGHILKMFPSTWYV"
LETTER = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLU": "E", "GLN": "Q", "GLY": "G",
          "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F", "PRO": "P", "SER": "S",
          "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
NTYPE, NSEP, NDIST = 40, 7, 30
NRES, NCOUNT = 20, 20
SIGMA = 1.0 / 50.0


def held_back(entry):
    """True for the entries kept out of the derivation (one in five)."""
    return zlib.crc32(entry.lower().encode("ascii")) % 5 == 0


def virtual_cb(n, ca, c):
    """C - CA rotated by +120 degrees about the CA -> N axis, from CA."""
    ux, uy, uz = n[0] - ca[0], n[1] - ca[1], n[2] - ca[2]
    ln = math.sqrt(ux * ux + uy * uy + uz * uz)
    if ln == 0.0:
        return None
    ux, uy, uz = ux / ln, uy / ln, uz / ln
    vx, vy, vz = c[0] - ca[0], c[1] - ca[1], c[2] - ca[2]
    th = math.radians(120.0)
    co, si = math.cos(th), math.sin(th)
    t = 1.0 - co
    return (ca[0] + (ux * ux * t + co) * vx + (ux * uy * t - uz * si) * vy + (ux * uz * t + uy * si) * vz,
            ca[1] + (ux * uy * t + uz * si) * vx + (uy * uy * t + co) * vy + (uy * uz * t - ux * si) * vz,
            ca[2] + (ux * uz * t - uy * si) * vx + (uy * uz * t + ux * si) * vy + (uz * uz * t + co) * vz)


def reduce_chain(residues):
    """The C-alpha/C-beta nodes (x, y, z, pair type, residue number) and the
    C-beta nodes (x, y, z, surface type) of one chain."""
    pair_nodes, cb_nodes = [], []
    number = 0
    for _, _, name, atoms in residues:
        letter = LETTER[name]
        cb = atoms.get("CB")
        if letter == "G":
            cb = None
            if "N" in atoms and "CA" in atoms and "C" in atoms:
                cb = virtual_cb(atoms["N"], atoms["CA"], atoms["C"])
        ca = atoms.get("CA")
        if ca is None and cb is None:
            continue
        number += 1
        p = PAIR_ORDER.index(letter)
        if ca is not None:
            pair_nodes.append((ca[0], ca[1], ca[2], 2 * p, number))
        if cb is not None:
            pair_nodes.append((cb[0], cb[1], cb[2], 2 * p + 1, number))
            cb_nodes.append((cb[0], cb[1], cb[2], SURF_ORDER.index(letter)))
    return pair_nodes, cb_nodes


def count_pairs(nodes, counts):
    n = len(nodes)
    ceil, sqrt = math.ceil, math.sqrt
    for a in range(n):
        xa, ya, za, ta, ra = nodes[a]
        base = ta * NTYPE
        for b in range(a + 1, n):
            xb, yb, zb, tb, rb = nodes[b]
            sep = rb - ra
            if sep < 3:
                continue
            dx, dy, dz = xa - xb, ya - yb, za - zb
            d2 = dx * dx + dy * dy + dz * dz
            if d2 > 225.0 or d2 == 0.0:
                continue
            s = sep - 3 if sep <= 8 else 6
            k = int(ceil(2.0 * sqrt(d2))) - 1
            counts[((base + tb) * NSEP + s) * NDIST + min(max(k, 0), NDIST - 1)] += 1


def count_surface(nodes, counts):
    n = len(nodes)
    c = [0] * n
    for a in range(n):
        xa, ya, za, _ = nodes[a]
        for b in range(a + 1, n):
            xb, yb, zb, _ = nodes[b]
            dx, dy, dz = xa - xb, ya - yb, za - zb
            if dx * dx + dy * dy + dz * dz <= 100.0:
                c[a] += 1
                c[b] += 1
    for a in range(n):
        if c[a] == 0:
            continue
        k = NCOUNT - 1 if c[a] > 40 else min(NCOUNT - 1, (c[a] + 1) // 2 - 1)
        counts[nodes[a][3] * NCOUNT + k] += 1


def derive(data):
    pair = [0] * (NTYPE * NTYPE * NSEP * NDIST)
    surf = [0] * (NRES * NCOUNT)
    stats = {"entries": 0, "chains": 0, "residues": 0, "held_entries": 0}
    for folder in FOLDERS:
        by_entry, order = {}, []
        for entry, chain in pdb_angles.chains(data, folder):
            if entry not in by_entry:
                by_entry[entry] = set()
                order.append(entry)
            by_entry[entry].add(chain)
        for entry in order:
            if held_back(entry):
                stats["held_entries"] += 1
                continue
            stats["entries"] += 1
            residues = pdb_angles.read_residues(os.path.join(data, folder, entry + ".pdb.gz"), by_entry[entry])
            for chain in sorted(by_entry[entry]):
                own = [r for r in residues if r[0] == chain]
                pair_nodes, cb_nodes = reduce_chain(own)
                if len(cb_nodes) < 2:
                    continue
                stats["chains"] += 1
                stats["residues"] += len(cb_nodes)
                count_pairs(pair_nodes, pair)
                count_surface(cb_nodes, surf)
    return pair, surf, stats


def energy(n_bin, m, f_ref):
    """ln(1 + m sigma) - ln(1 + m sigma f_obs / f_ref) in kT."""
    if m == 0:
        return 0.0
    return math.log(1.0 + m * SIGMA) - math.log(1.0 + m * SIGMA * (n_bin / m) / f_ref)


def value_text(e):
    t = f"{e:.4f}"
    return "0.0000" if t == "-0.0000" else t


def pair_lines(pair, stats):
    total = sum(pair)
    lines = [
        "# Pair potential of the PSZ model assessment (PAIR_LIB): per line the first atom",
        "# type (0..39), the second atom type, the separation class (0..6), the distance",
        "# bin (0..29) and the energy in kT. Generated by korlib/scripts/make_psz_libs.py",
        "# from shared/data/pdb-nr70 and pdb-nr70-extra; edit the script, not this file.",
        f"# Sample: {stats['entries']} entries, {stats['chains']} chains, {stats['residues']} residues"
        f" ({stats['held_entries']} entries held back); {total} atom pairs counted.",
        "# Reference: all type pairs pooled per separation class, one pseudo-count per bin;",
        "# E = ln(1 + m/50) - ln(1 + (m/50) f_obs / f_ref), m the pairs of the type pair in the class.",
    ]
    for s in range(NSEP):
        pooled = [sum(pair[((a * NTYPE + b) * NSEP + s) * NDIST + k] for a in range(NTYPE) for b in range(NTYPE))
                  for k in range(NDIST)]
        lines.append(f"# Class {s}: {sum(pooled)} pairs")
    ref = []
    for s in range(NSEP):
        pooled = [sum(pair[((a * NTYPE + b) * NSEP + s) * NDIST + k] for a in range(NTYPE) for b in range(NTYPE))
                  for k in range(NDIST)]
        n = sum(pooled)
        ref.append([(pooled[k] + 1.0) / (n + NDIST) for k in range(NDIST)])
    for a in range(NTYPE):
        for b in range(NTYPE):
            for s in range(NSEP):
                row = pair[((a * NTYPE + b) * NSEP + s) * NDIST:((a * NTYPE + b) * NSEP + s + 1) * NDIST]
                m = sum(row)
                for k in range(NDIST):
                    lines.append(f"{a} {b} {s} {k} {value_text(energy(row[k], m, ref[s][k]))}")
    return lines


def surf_lines(surf, stats):
    pooled = [sum(surf[r * NCOUNT + k] for r in range(NRES)) for k in range(NCOUNT)]
    n = sum(pooled)
    ref = [(pooled[k] + 1.0) / (n + NCOUNT) for k in range(NCOUNT)]
    lines = [
        "# Surface potential of the PSZ model assessment (SURF_LIB): per line the residue",
        "# type (0..19, ARNDCEQGHILKMFPSTWYV), the bin of the C-beta neighbour count (0..19)",
        "# and the energy in kT. Generated by korlib/scripts/make_psz_libs.py from",
        "# shared/data/pdb-nr70 and pdb-nr70-extra; edit the script, not this file.",
        f"# Sample: {stats['entries']} entries, {stats['chains']} chains, {n} C-beta atoms"
        f" ({stats['held_entries']} entries held back).",
        "# Reference: all residue types pooled, one pseudo-count per bin;",
        "# E = ln(1 + m/50) - ln(1 + (m/50) f_obs / f_ref), m the C-beta atoms of the type.",
        "# C-beta atoms per type: " + " ".join(f"{SURF_ORDER[r]}:{sum(surf[r * NCOUNT:(r + 1) * NCOUNT])}"
                                             for r in range(NRES)),
    ]
    for r in range(NRES):
        row = surf[r * NCOUNT:(r + 1) * NCOUNT]
        m = sum(row)
        for k in range(NCOUNT):
            lines.append(f"{r} {k} {value_text(energy(row[k], m, ref[k]))}")
    return lines


def main():
    data = pdb_angles.shared_data()
    if data is None:
        print("make_psz_libs.py: shared/data is absent; pair.lib.gz and surf.lib stay as shipped")
        sys.exit(77)
    out = sys.argv[1] if len(sys.argv) > 1 else KORLIB
    pair, surf, stats = derive(data)
    # The pair table is large: it ships gzip-compressed (no file name, no
    # time stamp), and the library reads it through its file layer.
    text = "\n".join(pair_lines(pair, stats)) + "\n"
    with open(os.path.join(out, "pair.lib.gz"), "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=raw, mtime=0) as f:
            f.write(text.encode("ascii"))
    with open(os.path.join(out, "surf.lib"), "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(surf_lines(surf, stats)) + "\n")


if __name__ == "__main__":
    main()
