#!/usr/bin/env python3
"""Writes the dihedral-class library korlib/resdih.lib and the main-chain
class libraries korlib/mnch.lib and mnch1.lib to mnch4.lib, with
statistics derived from the public structure sample shared/data/pdb-nr70
(the chains of pdb-nr70-pairs/chains.tsv that copy no other chain; angles as
korlib/scripts/pdb_angles.py computes them).

resdih.lib: for every residue type with a topology entry, the atoms of each
dihedral type it has, from chemistry (alpha: C-alpha of the residue before,
its own and of the two after; phi; psi; omega: the peptide bond after the
residue; chi1..chi5 by the IUPAC definitions) and, per dihedral type, classes
with fixed ranges: alpha 0..120, 120..270, 270..360; phi -180..0, 0..180; psi
-125..50, 50..235; omega trans 90..270, cis -90..90; every chi 0..120 (gauche
+60), 120..240 (trans), 240..360 (gauche -60). Each class's weight is the
fraction of the residue type's angles in its range; its centre the mean and
its spread the standard deviation of those angles (at least 5 degrees; a
class without angles has weight 0, its range's middle and a spread of 30).
The histidine forms HSD, HSE and HSP take the statistics of HIS, and the
disulfide cysteine CSS those of CYS.

mnch.lib and mnch1.lib to mnch4.lib: every residue with phi and psi is
given its main-chain class by the maps of mnchdef.lib (binned exactly as the
library bins angles). mnch.lib holds for every amino acid and class the mean,
standard deviation (at least 5 degrees) and correlation (held within
-0.95..0.95) of phi and psi, from the residue type's own angles when the
class has at least 20 of them, else from the class's angles over the types
with the same class map (the same regions: glycine and proline have maps of
their own), else over all types.
mnch1.lib holds each type's class frequencies; mnch2.lib and mnch3.lib the
class frequencies of a type given the type of the residue before (mnch2) or
after (mnch3) it, n_k + 20 w_k over N + 20 with w the type's own frequencies
(so that rare pairs lean on them). mnch4.lib holds the class frequencies
of a type given the types of both neighbours: a triple (before, type,
after) met at least 5 times takes n_k + 80 f_k over N + 80, a rarer one f
alone. f combines the two neighbours as if each told of the class
independently: f_k is proportional to w2_k w3_k / w_k, with w2 and w3 the
type's weights given the residue before and after it (mnch2.lib and
mnch3.lib before rounding) and w its own (f_k = 0 where w_k is 0). The
pseudo count 80 and this f (in place of the plain product w2_k w3_k, which
counts the type's own weights twice) gave the best held-out likelihood of
the classes in a five-fold cross-validation over the residues of pdb-nr70.
Weights are written with four decimals and sum to 1.

Usage: make_dihedral_stats.py [output directory]. Without the shared data
the script writes nothing and exits with status 77."""
import math
import os
import sys

import make_mnchdef
import pdb_angles
from korlib_common import KORLIB, ONE_LETTER, THREE_LETTER

CHI_RANGES = [(0, 120), (120, 240), (240, 360)]
RANGES = [[(0, 120), (120, 270), (270, 360)],   # alpha
          [(-180, 0), (0, 180)],                 # phi
          [(-125, 50), (50, 235)],               # psi
          [(90, 270), (-90, 90)],                # omega
          ] + [CHI_RANGES] * 5

MAINCHAIN_ATOMS = [("-CA", "CA", "+CA", "#CA"), ("-C", "N", "CA", "C"), ("N", "CA", "C", "+N"),
                   ("CA", "C", "+N", "+CA")]

# Residue types of the dihedral library (CHARMM names) and the amino acid
# whose statistics and side chain they take.
DIHEDRAL_TYPES = [(n, n) for n in THREE_LETTER] + [("HSD", "HIS"), ("HSE", "HIS"), ("HSP", "HIS"), ("CSS", "CYS")]

MIN_SD = 5.0
MIN_CLASS_SAMPLE = 20
PSEUDO = 20.0
# Triples of residue types: the residues a triple needs to count on its own
# counts, and the pseudo count of the combined neighbour weights.
MIN_TRIPLE = 5
PSEUDO_TRIPLE = 80.0


def in_range(a, lo, hi):
    """The angle (degrees) moved into lo..lo+360 when it lies in lo..hi."""
    x = (a - lo) % 360.0 + lo
    return x if x <= hi else None


def class_stats(angles, ranges):
    """Per class (weight, centre, spread) and the sample size."""
    groups = [[] for _ in ranges]
    for a in angles:
        for k, (lo, hi) in enumerate(ranges):
            x = in_range(a, lo, hi)
            if x is not None:
                groups[k].append(x)
                break
    n = len(angles)
    out = []
    for (lo, hi), g in zip(ranges, groups):
        if not g:
            out.append((0.0, (lo + hi) / 2.0, 30.0))
            continue
        mean = sum(g) / len(g)
        sd = math.sqrt(sum((x - mean) ** 2 for x in g) / len(g))
        out.append((len(g) / n, mean, max(sd, MIN_SD)))
    return out, n


def four_decimals(weights):
    """Weights as texts of four decimals summing to exactly 1."""
    total = sum(weights)
    units = [round(w / total * 10000) for w in weights] if total > 0 else [0] * len(weights)
    big = max(range(len(units)), key=lambda k: (units[k], -k))
    units[big] += 10000 - sum(units)
    return [f"{u / 10000:.4f}" for u in units]


def fmt(x):
    return f"{x:.1f}"


def resdih_lines(sample):
    by_type = {n: [[] for _ in range(9)] for n in THREE_LETTER}
    for name, v, _, _ in sample:
        for j, a in enumerate(v):
            if a is not None:
                by_type[name][j].append(a)
    lines = [
        "# Dihedral-class library: the dihedral type names, the number of residue",
        "# entries, then per residue type (CHARMM name) its number of dihedral types",
        "# and for each: 4 atoms, the class count C, C weights, C centres, C spreads",
        "# and C pairs of bounds (degrees).",
        "# Generated by korlib/scripts/make_dihedral_stats.py from shared/data/pdb-nr70;",
        "# edit the script, not this file. Angles per residue type and dihedral type",
        "# (alpha phi psi omega chi1..chi5) in the sample:",
    ]
    for n in THREE_LETTER:
        counts = " ".join(f"{len(by_type[n][j]):6d}" for j in range(4 + len(pdb_angles.CHI.get(n, []))))
        lines.append(f"#   {n} {counts}")
    lines.append(" ".join(pdb_angles.NAMES))
    lines.append(str(len(DIHEDRAL_TYPES)))
    for charmm, amino in DIHEDRAL_TYPES:
        atoms = list(MAINCHAIN_ATOMS) + list(pdb_angles.CHI.get(amino, []))
        lines.append(f"{charmm} {len(atoms)}")
        for j, at in enumerate(atoms):
            stats, _ = class_stats(by_type[amino][j], RANGES[j])
            words = [f"{a:<4}" for a in at] + [str(len(stats))]
            words += four_decimals([s[0] if s[0] > 0 else 0.0 for s in stats])
            words += [fmt(s[1]) for s in stats] + [fmt(s[2]) for s in stats]
            for lo, hi in RANGES[j]:
                words += [str(lo), str(hi)]
            lines.append(" ".join(words))
    return lines


def mainchain_class(maps, name, phi, psi):
    """The class index (0-based) of the angles, binned as the library bins
    them (single-precision division, truncation toward zero)."""
    def wrap(x):
        y = math.fmod(x, 360.0)
        if y < -180.0:
            y += 360.0
        elif y > 180.0:
            y -= 360.0
        return y
    phi, psi = wrap(phi), wrap(psi)
    jphi = min(int(phi / 10.0) + 19, 36)
    jpsi = min(19 - int(psi / 10.0), 36)
    return make_mnchdef.LETTERS.index(maps[name][jpsi - 1][jphi - 1])


def circular_stats(pairs):
    """Mean phi, mean psi (degrees), sd phi, sd psi, correlation."""
    def mean(xs):
        return math.degrees(math.atan2(sum(math.sin(math.radians(x)) for x in xs),
                                       sum(math.cos(math.radians(x)) for x in xs)))

    def dev(x, m):
        return (x - m + 180.0) % 360.0 - 180.0
    mphi, mpsi = mean([p for p, _ in pairs]), mean([q for _, q in pairs])
    dphi = [dev(p, mphi) for p, _ in pairs]
    dpsi = [dev(q, mpsi) for _, q in pairs]
    n = len(pairs)
    sphi = math.sqrt(sum(d * d for d in dphi) / n)
    spsi = math.sqrt(sum(d * d for d in dpsi) / n)
    r = sum(a * b for a, b in zip(dphi, dpsi)) / (n * sphi * spsi) if sphi > 0 and spsi > 0 else 0.0
    return mphi, mpsi, max(sphi, MIN_SD), max(spsi, MIN_SD), max(-0.95, min(0.95, r))


def mainchain_lines(sample):
    maps = {n: make_mnchdef.residue_map(n) for n in THREE_LETTER}
    nclass = len(make_mnchdef.LETTERS)
    pairs = {n: [[] for _ in range(nclass)] for n in THREE_LETTER}
    counts1 = {n: [0] * nclass for n in THREE_LETTER}
    counts2 = {}
    counts3 = {}
    counts4 = {}
    for name, v, prev, nxt in sample:
        if v[1] is None or v[2] is None:
            continue
        k = mainchain_class(maps, name, v[1], v[2])
        pairs[name][k].append((v[1], v[2]))
        counts1[name][k] += 1
        if prev in counts1:
            counts2.setdefault((name, prev), [0] * nclass)[k] += 1
        if nxt in counts1:
            counts3.setdefault((name, nxt), [0] * nclass)[k] += 1
        if prev in counts1 and nxt in counts1:
            counts4.setdefault((name, prev, nxt), [0] * nclass)[k] += 1
    total = sum(sum(c) for c in counts1.values())
    pooled = [[p for n in THREE_LETTER for p in pairs[n][k]] for k in range(nclass)]
    # The residue types that share a class map share its classes' regions.
    kin = {n: [m for m in THREE_LETTER if maps[m] == maps[n]] for n in THREE_LETTER}
    head = [
        "# Generated by korlib/scripts/make_dihedral_stats.py from shared/data/pdb-nr70",
        "# with the class maps of korlib/mnchdef.lib; edit the script, not this file.",
        f"# Classes {make_mnchdef.LETTERS}; {total} residues with phi and psi; per type:",
    ]
    for n in THREE_LETTER:
        head.append(f"#   {n} " + " ".join(f"{c:6d}" for c in counts1[n]))
    mnch = ["# Main-chain class distributions: the number of residue entries and classes,",
            "# then per residue type the mean phi, mean psi, sd phi, sd psi (degrees) and",
            "# the phi/psi correlation of each class."] + head
    mnch.append(f"{len(THREE_LETTER)} {nclass}")
    for n in THREE_LETTER:
        rows = [[], [], [], [], []]
        for k in range(nclass):
            own = pairs[n][k]
            alike = [p for m in kin[n] for p in pairs[m][k]]
            if len(own) >= MIN_CLASS_SAMPLE:
                st = circular_stats(own)
            elif len(alike) >= MIN_CLASS_SAMPLE:
                st = circular_stats(alike)
            else:
                st = circular_stats(pooled[k])
            for r, x in zip(rows, st):
                r.append(f"{x:.3f}" if r is rows[4] else fmt(x))
        mnch.append(n)
        mnch += [" ".join(r) for r in rows]

    def smoothed(c, prior, pseudo=PSEUDO):
        n = sum(c)
        return [(x + pseudo * w) / (n + pseudo) for x, w in zip(c, prior)]

    def weights_of(c, prior=None):
        if prior is None:
            return four_decimals([float(x) for x in c])
        return four_decimals(smoothed(c, prior))

    prior = {n: [c / sum(counts1[n]) for c in counts1[n]] for n in THREE_LETTER}
    mnch1 = ["# Main-chain class weights of residue types: the class count, then a line of",
             "# class weights per residue type."] + head + [str(nclass)]
    mnch1 += [f"{n} " + " ".join(weights_of(counts1[n])) for n in THREE_LETTER]
    out = {"mnch.lib": mnch, "mnch1.lib": mnch1}
    for fname, counts, which in (("mnch2.lib", counts2, "before"), ("mnch3.lib", counts3, "after")):
        lines = [f"# Main-chain class weights of a residue type given the type of the residue {which}",
                 "# it: the class count, then per pair the type, the neighbour's type and the",
                 f"# class weights, (n_k + {PSEUDO:g} w_k) / (N + {PSEUDO:g}) with w the type's own weights."] + head
        npairs = sum(sum(c) for c in counts.values())
        lines.append(f"# {npairs} residues with a neighbour {which} them.")
        lines.append(str(nclass))
        for n in THREE_LETTER:
            for m in THREE_LETTER:
                c = counts.get((n, m), [0] * nclass)
                lines.append(f"{n} {m} " + " ".join(weights_of(c, prior[n])))
        out[fname] = lines

    def combined(n, before, after):
        """The weights of type n given both neighbours, from its weights given
        each (w2, w3) and its own (w): w2 w3 / w, normalised."""
        w2 = smoothed(counts2.get((n, before), [0] * nclass), prior[n])
        w3 = smoothed(counts3.get((n, after), [0] * nclass), prior[n])
        f = [a * b / w if w > 0 else 0.0 for a, b, w in zip(w2, w3, prior[n])]
        total = sum(f)
        return [x / total for x in f]

    rows = []
    counted = 0
    for n in THREE_LETTER:
        for before in THREE_LETTER:
            for after in THREE_LETTER:
                c = counts4.get((n, before, after), [0] * nclass)
                f = combined(n, before, after)
                if sum(c) >= MIN_TRIPLE:
                    counted += 1
                    f = smoothed(c, f, PSEUDO_TRIPLE)
                rows.append(f"{n} {before} {after} " + " ".join(four_decimals(f)))
    ntriples = sum(sum(c) for c in counts4.values())
    lines = ["# Main-chain class weights of a residue type given the types of the residues",
             "# before and after it: the class count, then per triple the type, the type",
             "# before, the type after and the class weights. A triple met at least",
             f"# {MIN_TRIPLE} times: (n_k + {PSEUDO_TRIPLE:g} f_k) / (N + {PSEUDO_TRIPLE:g}); a rarer one: f.",
             "# f: w2_k w3_k / w_k normalised, w2 and w3 the type's weights given the",
             "# residue before and after it (mnch2.lib, mnch3.lib), w its own."] + head
    lines.append(f"# {ntriples} residues with neighbours on both sides; {counted} triples met at least")
    lines.append(f"# {MIN_TRIPLE} times, {len(rows) - counted} take f alone.")
    lines.append(str(nclass))
    out["mnch4.lib"] = lines + rows
    return out


def write(directory, name, lines):
    with open(os.path.join(directory, name), "w", encoding="ascii", newline="\n") as f:
        for line in lines:
            f.write(line.rstrip() + "\n")


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else KORLIB
    sample = pdb_angles.sample("pdb-nr70")
    if sample is None:
        print("make_dihedral_stats.py: shared/data/pdb-nr70 not found; nothing written")
        sys.exit(77)
    write(directory, "resdih.lib", resdih_lines(sample))
    for name, lines in mainchain_lines(sample).items():
        write(directory, name, lines)


if __name__ == "__main__":
    main()
