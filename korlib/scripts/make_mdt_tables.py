#!/usr/bin/env python3
"""Writes the installation's feature tables korlib/mdt/<type>.mdt, one per
template-derived restraint type that reads a table (phi, psi, omega and chi1
to chi5 dihedral classes, and the main-chain class of the phi/psi binormal),
from the structure-based alignments of homologous chain pairs in
shared/data/pdb-nr70-pairs, with their structures in shared/data/pdb-nr70 and
pdb-nr70-extra.

Each table gives, for a residue of a target aligned to a residue of a
template, the probability of each class of the target residue given
  the template residue's class (the table's first feature),
  the target residue's type (RESIUDE TYPE OF B, 22 bins),
  the overall sequence identity of the two chains (5 bins and undefined),
  the residue's distance from a gap in the pair's alignment (6 bins and
  undefined),
the target's class being the last feature. The bins are those of
korlib/mdt/bins.lib (make_mdt_bins.py); classes, identities and gap
distances are computed as the library computes them:
- structures read by the library's rule for templates: first model, ATOM
  records but waters, HETATM records of MSE (as MET, SE as SD) and MEX and ABU
  (as CYS), no hydrogens, the first alternate location met in each residue;
  the rows of the PIR files are exactly these residues, and a pair whose rows
  do not match its structures is left out;
- dihedral angles by the atoms of korlib/resdih.lib (the residue before and
  after by order of the chain as read), with the library's naming check of
  chi1 of VAL, THR, ILE and chi2 of LEU; classes by the class bounds of
  resdih.lib (bounds included, first class first, one period either way);
  main-chain classes by the maps of korlib/mnchdef.lib;
- the identity fraction: identical aligned residues over the residues of the
  shorter chain; the gap distance: the count of positions aligned in both
  entries from the residue's position to the nearest position where only one
  of them has a residue, the smaller of the two directions.

Every pair gives two samples: each chain in turn is the template of the
other. Weights: every family (the component column of pairs.tsv) counts the
same: a pair weighs 1 / (pairs of its component among the pairs used), so
that the large antibody-like family counts as one family.

Held back: the pairs whose name (the file stem, e.g. 1abc_A-2xyz_B) has a
CRC-32 (zlib's, as an unsigned 32-bit number) divisible by 5 take no part in
the counts; on them the script reports how often the most probable class of
the table is the target's class, against the baseline of the template's own
class, and the mean log-likelihood of the target's class.

Smoothing: the distribution of each combination of bins leans on that of the
combination without its last feature, in the order class, identity, residue
type, gap distance: P(c | a..k) = (N(a..k, c) + 4 P(c | a..k-1)) /
(N(a..k) + 4), N the weighted counts, down to P(c) = (N(c) + 1) / (N + K);
so that no combination of bins is empty. The main-chain classes of the
binormal table lean first on the kind of target residue (glycine, proline,
any other: glycine and proline have class maps of their own, where the same
class stands for other regions), in the order class, kind, identity, residue
type, gap distance, so that a rare combination of a non-glycine target never
leans on the classes of glycines, nor the other way round. The undefined class of the target
holds 0 (restraints use the classes only).

Usage: make_mdt_tables.py [output directory] (the tables go to its mdt/
folder; by default korlib/). Without the shared data the script writes
nothing and exits with status 77."""
import gzip
import math
import os
import sys
import zlib

import make_dihedral_stats
import make_mdt_bins
import make_mnchdef
import pdb_angles
from korlib_common import KORLIB, ONE_LETTER, THREE_LETTER

SMOOTH = 4.0
FOLDERS = ("pdb-nr70", "pdb-nr70-extra")
WATERS = {"HOH", "WAT", "H2O", "DOD", "TIP3", "SOL"}
HETATM_READ = {"MSE": "MET", "MEX": "CYS", "ABU": "CYS"}

# Restraint types (file stem, dihedral type 2..9 of the classes or 0 for the
# main-chain classes, the class features of A and B).
TYPES = [("phi_dihedral", 2, 58, 59), ("psi_dihedral", 3, 60, 61), ("omega_dihedral", 4, 62, 63),
         ("chi1_dihedral", 5, 18, 19), ("chi2_dihedral", 6, 20, 21), ("chi3_dihedral", 7, 22, 23),
         ("chi4_dihedral", 8, 26, 27), ("chi5_dihedral", 9, 64, 65), ("phi_psi_binormal", 0, 43, 44)]


def held_back(pair):
    """The fixed rule of the pairs left out of every derivation."""
    return zlib.crc32(pair.encode("ascii")) % 5 == 0


# ---- library files ----------------------------------------------------------

def read_resdih(path):
    """{residue: [None or (atoms, classes)] per dihedral type 1..9}, classes a
    list of (weight, lo, hi) in degrees."""
    out = {}
    with open(path, encoding="ascii") as f:
        lines = [l for l in f.read().split("\n") if l.strip() and not l.startswith("#")]
    k = 2  # the type names, the residue count
    while k < len(lines):
        name, n = lines[k].split()
        k += 1
        types = []
        for _ in range(int(n)):
            w = lines[k].split()
            k += 1
            atoms, c = w[:4], int(w[4])
            weights = [float(x) for x in w[5:5 + c]]
            bounds = [float(x) for x in w[5 + 3 * c:5 + 5 * c]]
            types.append((atoms, [(weights[j], bounds[2 * j], bounds[2 * j + 1]) for j in range(c)]))
        out[name] = types + [None] * (9 - len(types))
    return out


def class_of(a, classes):
    """The class (1-based) of angle a (degrees), None when no class holds it."""
    if a is None:
        return None
    for j, (_, lo, hi) in enumerate(classes):
        if lo <= a <= hi or lo <= a + 360.0 <= hi or lo <= a - 360.0 <= hi:
            return j + 1
    return None


# ---- structures ---------------------------------------------------------------

def read_chain(path, chain):
    """The residues of the chain as the library reads a template: a list of
    (name, {atom: (x, y, z)})."""
    residues = []
    key = None
    altloc = None
    with gzip.open(path, "rt", encoding="ascii", errors="replace") as f:
        for line in f:
            rec = line[:6]
            if rec == "ENDMDL":
                break
            if rec != "ATOM  " and rec != "HETATM":
                continue
            if line[21] != chain:
                continue
            name = line[17:20].strip()
            atom = line[12:16]
            if rec == "HETATM":
                if name not in HETATM_READ:
                    continue
                if name == "MSE" and atom.strip() == "SE":
                    atom = " SD "
                name = HETATM_READ[name]
            elif name in WATERS:
                continue
            a = atom.strip()
            if not a or a[0] == "H" or (a[0].isdigit() and len(a) > 1 and a[1] == "H"):
                continue
            if len(a) > 1 and a[1] == "Q" or atom == " UNK":
                continue
            k = (line[22:27], name)
            if k != key:
                key = k
                altloc = None
                residues.append((name, {}))
            alt = line[16]
            if alt != " ":
                if altloc is None:
                    altloc = alt
                elif alt != altloc:
                    continue
            try:
                xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
            except ValueError:
                continue
            residues[-1][1].setdefault(a, xyz)
    return residues


ONE = {n: c for c, n in zip(ONE_LETTER, THREE_LETTER)}


def residue_letter(name):
    return ONE.get(name, "X")


def atom_of(residues, i, spec):
    """The coordinates of the atom named by the specifier relative to
    residue i ("-" the residue before, "+" after, "#" two after)."""
    shift = {"-": -1, "+": 1, "#": 2}.get(spec[0], 0)
    name = spec[1:] if shift else spec
    j = i + shift
    if j < 0 or j >= len(residues):
        return None
    return residues[j][1].get(name)


def clock180(a, b):
    t = b + 2.0 * math.pi if b < a else b
    return t - a > math.pi


def angles_of(residues, resdih):
    """Per residue the nine dihedral angles in degrees (None where undefined),
    as the library computes a template's."""
    out = []
    for i, (name, atoms) in enumerate(residues):
        lib = resdih.get(name)
        v = [None] * 9
        if lib:
            for t in range(9):
                if lib[t] is None:
                    continue
                p = [atom_of(residues, i, s) for s in lib[t][0]]
                if any(x is None for x in p):
                    continue
                a = pdb_angles.dihedral(*p)
                if a is None:
                    continue
                a = math.radians(a)
                if t == 4 and name in ("VAL", "THR", "ILE"):
                    ref = [atoms.get(x) for x in ("N", "CA", "CB", "CG2")]
                    if all(x is not None for x in ref):
                        b = pdb_angles.dihedral(*ref)
                        if b is not None:
                            b = math.radians(b)
                            if (name == "VAL") == clock180(a, b):
                                a = b
                if t == 5 and name == "LEU":
                    d2 = [atoms.get(x) for x in ("CA", "CB", "CG", "CD2")]
                    d1 = [atoms.get(x) for x in ("CA", "CB", "CG", "CD1")]
                    if all(x is not None for x in d2 + d1):
                        d, b = pdb_angles.dihedral(*d2), pdb_angles.dihedral(*d1)
                        if d is not None and b is not None and clock180(math.radians(d), math.radians(b)):
                            a = math.radians(b)
                v[t] = math.degrees(math.atan2(math.sin(a), math.cos(a)))
        out.append(v)
    return out


class Chain:
    """A chain with its letters, residue types and classes per table."""

    def __init__(self, residues, resdih, maps, nclass):
        self.letters = "".join(residue_letter(n) for n, _ in residues)
        self.types = [ONE_LETTER.index(c) + 1 if c in ONE_LETTER else 22 for c in self.letters]
        ang = angles_of(residues, resdih)
        self.classes = []  # per table: per residue the class or None
        for _, dtype, _, _ in TYPES:
            col = []
            for (name, _), v in zip(residues, ang):
                if dtype:
                    lib = resdih.get(name)
                    col.append(class_of(v[dtype - 1], lib[dtype - 1][1]) if lib and lib[dtype - 1] else None)
                elif name in maps and v[1] is not None and v[2] is not None:
                    col.append(make_dihedral_stats.mainchain_class(maps, name, v[1], v[2]) + 1)
                else:
                    col.append(None)
            self.classes.append(col)


# ---- pairs --------------------------------------------------------------------

def read_pir(path):
    """The two gapped rows of a PIR file."""
    rows = []
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    k = 0
    while k < len(lines):
        if lines[k].startswith(">P1;"):
            k += 2
            seq = []
            while k < len(lines) and "*" not in lines[k]:
                seq.append(lines[k].strip())
                k += 1
            seq.append(lines[k].split("*")[0].strip() if k < len(lines) else "")
            rows.append("".join(seq))
        k += 1
    return rows


def gap_distances(ra, rb):
    """The gap distance of every position of the two rows."""
    n = len(ra)
    both = [ra[p] != "-" and rb[p] != "-" for p in range(n)]
    one = [(ra[p] != "-") != (rb[p] != "-") for p in range(n)]

    def run(order):
        out = [0] * n
        count = 0
        for p in order:
            if one[p]:
                count = 0
                out[p] = 0
                continue
            if both[p]:
                count += 1
            out[p] = count
        return out
    # Counting from q toward an end: the count at q is the count of the
    # positions met from q on, so the runs are made from the far end.
    fwd = run(range(n - 1, -1, -1))
    bwd = run(range(n))
    return [0 if one[p] else min(fwd[p], bwd[p]) for p in range(n)]


def bin_of(value, bounds):
    """The bin (1-based) of the value among consecutive ranges; len(bounds) for
    none."""
    for k in range(len(bounds) - 1):
        if bounds[k] <= value < bounds[k + 1]:
            return k + 1
    return len(bounds)


IDENTITY_BOUNDS = [0.0, 0.3, 0.4, 0.5, 0.7, 1.01]
GAP_BOUNDS = [0.0, 1.0, 2.0, 3.0, 5.0, 10.0, 100000.0]
assert make_mdt_bins.IDENTITY[0] == len(IDENTITY_BOUNDS) and make_mdt_bins.GAP[0] == len(GAP_BOUNDS)
NI, NG, NT = len(IDENTITY_BOUNDS), len(GAP_BOUNDS), 22


def samples(pair_rows, chain_x, chain_y):
    """(template class bin, target type, identity bin, gap bin, table index,
    target class) of every residue pair, both directions."""
    ra, rb = pair_rows
    ident = 0
    ix = iy = 0
    pos = []
    for p in range(len(ra)):
        a, b = ra[p], rb[p]
        if a != "-" and b != "-":
            if chain_x.types[ix] == chain_y.types[iy]:
                ident += 1
            pos.append((p, ix, iy))
        ix += a != "-"
        iy += b != "-"
    frac = ident / max(1, min(len(chain_x.types), len(chain_y.types)))
    ibin = bin_of(frac, IDENTITY_BOUNDS)
    gaps = gap_distances(ra, rb)
    out = []
    for p, ix, iy in pos:
        gbin = bin_of(float(gaps[p]), GAP_BOUNDS)
        for tmpl, tgt, it, ig in ((chain_x, chain_y, ix, iy), (chain_y, chain_x, iy, ix)):
            for t in range(len(TYPES)):
                c = tgt.classes[t][ig]
                if c is None:
                    continue
                a = tmpl.classes[t][it]
                out.append((t, a, tgt.types[ig], ibin, gbin, c))
    return out, frac


# ---- tables -------------------------------------------------------------------

class Counts:
    def __init__(self, na, nc):
        self.na, self.nc = na, nc
        self.n = {}

    def add(self, key, c, w):
        row = self.n.get(key)
        if row is None:
            row = self.n[key] = [0.0] * self.nc
        row[c - 1] += w

    def marginal(self, depth):
        """Counts summed over the features after the first `depth`."""
        out = {}
        for key, row in self.n.items():
            k = key[:depth]
            acc = out.get(k)
            if acc is None:
                acc = out[k] = [0.0] * self.nc
            for j in range(self.nc):
                acc[j] += row[j]
        return out


GLY_TYPE, PRO_TYPE = ONE_LETTER.index("G") + 1, ONE_LETTER.index("P") + 1


def kind_of(t):
    """The kind of a residue type by its class map: glycine, proline, other."""
    return 1 if t == GLY_TYPE else 2 if t == PRO_TYPE else 3


def smoothed(counts, na, by_kind):
    """The smoothed distribution of every combination of bins, the key in the
    order of the table's features (a, t, i, g); by_kind for the main-chain
    classes, whose maps differ by kind of residue."""
    nc = counts.nc
    # Backoff order: class, kind of target residue (main-chain classes only),
    # identity, residue type, gap distance.
    if by_kind:
        order = lambda a, t, i, g: (a, kind_of(t), i, t, g)
    else:
        order = lambda a, t, i, g: (a, i, t, g)
    reordered = Counts(na, nc)
    for (a, t, i, g), row in counts.n.items():
        reordered.n[order(a, t, i, g)] = row
    total = [0.0] * nc
    for row in reordered.n.values():
        for j in range(nc):
            total[j] += row[j]
    n = sum(total)
    p0 = [(total[j] + 1.0) / (n + nc) for j in range(nc)]
    levels = [reordered.marginal(d) for d in range(1, 4 + by_kind)] + [reordered.n]
    cache = {(): p0}

    def dist(key):
        if key in cache:
            return cache[key]
        parent = dist(key[:-1])
        row = levels[len(key) - 1].get(key)
        if row is None:
            p = parent
        else:
            s = sum(row)
            p = [(row[j] + SMOOTH * parent[j]) / (s + SMOOTH) for j in range(nc)]
        cache[key] = p
        return p

    table = {}
    for a in range(1, na + 1):
        for t in range(1, NT + 1):
            for i in range(1, NI + 1):
                for g in range(1, NG + 1):
                    table[(a, t, i, g)] = dist(order(a, t, i, g))
    return table, n


def write_table(path, stem, feats, names, na, nc, table, header):
    lines = ["# The feature table of the restraint type %s." % stem.upper().replace("_", " ")]
    lines += ["# " + h for h in header]
    lines.append("OUTPUT OF PROGRAM: korlib/scripts/make_mdt_tables.py")
    lines.append("  #  FEATURE NBINS NAME")
    nbins = [na, NT, NI, NG, nc + 1]
    for k, (f, nb, name) in enumerate(zip(feats, nbins, names)):
        lines.append("%6d%6d%6d %s" % (k + 1, f, nb, name))
    lines.append("")
    lines.append("  # ISTART   IEND")
    for k, nb in enumerate(nbins):
        lines.append("%6d%6d%6d" % (k + 1, 1, nc if k == 4 else nb))
    n = na * NT * NI * NG * nc
    lines.append("MDT TABLE START:%9d" % n)
    for a in range(1, na + 1):
        for t in range(1, NT + 1):
            for i in range(1, NI + 1):
                for g in range(1, NG + 1):
                    for p in table[(a, t, i, g)]:
                        lines.append("%.6g" % p)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write("\n".join(lines) + "\n")


# ---- evaluation ---------------------------------------------------------------

BANDS = ["20-30", "30-40", "40-50", "50-70", "70-90"]


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else KORLIB
    data = pdb_angles.shared_data()
    if data is None:
        print("make_mdt_tables.py: shared/data/pdb-nr70-pairs not found; nothing written")
        sys.exit(77)
    resdih = read_resdih(os.path.join(KORLIB, "resdih.lib"))
    maps = {n: make_mnchdef.residue_map(n) for n in THREE_LETTER}
    nclass_mnch = len(make_mnchdef.LETTERS)
    # Classes per table; the template's class feature has them and the
    # undefined bin.
    nclasses = []
    for _, dtype, _, _ in TYPES:
        if dtype:
            nclasses.append(max(len(v[dtype - 1][1]) for v in resdih.values() if v[dtype - 1]))
        else:
            nclasses.append(nclass_mnch)
    # Library weights of the classes per residue type (a class under 1e-6
    # counts for no restraint).
    weights = []
    for (_, dtype, _, _), nc in zip(TYPES, nclasses):
        w = {}
        for t in range(1, 21):
            name = THREE_LETTER[t - 1]
            lib = resdih.get(name)
            if dtype and lib and lib[dtype - 1]:
                w[t] = [x[0] for x in lib[dtype - 1][1]]
            elif not dtype:
                w[t] = [1.0] * nc
        weights.append(w)

    pairs_dir = os.path.join(data, "pdb-nr70-pairs")
    with open(os.path.join(pairs_dir, "pairs.tsv"), encoding="ascii") as f:
        head = f.readline().rstrip("\n").split("\t")
        rows = [dict(zip(head, l.rstrip("\n").split("\t"))) for l in f if l.strip()]
    chains = {}

    def chain(entry, ch, folder):
        key = (entry, ch)
        if key not in chains:
            res = read_chain(os.path.join(data, folder, entry + ".pdb.gz"), ch)
            chains[key] = Chain(res, resdih, maps, nclass_mnch)
        return chains[key]

    train_count, test_count = {}, {}
    for r in rows:
        d = test_count if held_back(r["pair"]) else train_count
        d[r["component"]] = d.get(r["component"], 0) + 1
    counts = [Counts(nc + 1, nc) for nc in nclasses]
    kept = {"train": 0, "held": 0, "left": 0}
    raw = [0] * len(TYPES)
    families = {"train": set(), "held": set()}

    def pair_samples(r):
        x = chain(r["target"], r["target_chain"], r["target_folder"])
        y = chain(r["template"], r["template_chain"], r["template_folder"])
        ra, rb = read_pir(os.path.join(pairs_dir, "alignments", r["pair"] + ".pir"))
        if ra.replace("-", "") != x.letters or rb.replace("-", "") != y.letters or len(ra) != len(rb):
            return None
        return samples((ra, rb), x, y)[0]

    held = []
    for r in rows:
        if held_back(r["pair"]):
            held.append(r)
            continue
        s = pair_samples(r)
        if s is None:
            kept["left"] += 1
            continue
        kept["train"] += 1
        families["train"].add(r["component"])
        w = 1.0 / train_count[r["component"]]
        for t, a, ty, ib, gb, c in s:
            counts[t].add((a if a is not None else nclasses[t] + 1, ty, ib, gb), c, w)
            raw[t] += 1
    tables = [smoothed(counts[t], nclasses[t] + 1, not TYPES[t][1]) for t in range(len(TYPES))]
    evaluators = [Evaluation(tables[t][0], nclasses[t], weights[t], counts[t]) for t in range(len(TYPES))]
    for r in held:
        s = pair_samples(r)
        if s is None:
            kept["left"] += 1
            continue
        kept["held"] += 1
        families["held"].add(r["component"])
        w = 1.0 / test_count[r["component"]]
        for t, a, ty, ib, gb, c in s:
            evaluators[t].add(r["identity_band"], w, a, ty, ib, gb, c)

    os.makedirs(os.path.join(out_dir, "mdt"), exist_ok=True)
    for t, (stem, dtype, fa, fb) in enumerate(TYPES):
        nc = nclasses[t]
        table, weighted = tables[t]
        names = [n for num, n, _ in make_mdt_bins.FEATURES if num == fa] or ["MAINCHAIN CONFORMATION (RAMACHANDRAN) IN A (43)"]
        name_b = [n for num, n, _ in make_mdt_bins.FEATURES if num == fb] or ["MAINCHAIN CONFORMATION (RAMACHANDRAN) IN B (44)"]
        header = describe(stem, dtype, nc, raw[t], weighted, kept, families, evaluators[t].res)
        write_table(os.path.join(out_dir, "mdt", stem + ".mdt"), stem, [fa, 2, 15, 47, fb],
                    [names[0], "RESIUDE TYPE OF B (2)", "OVERALL FRACTIONAL SEQUENCE IDENTITY A-B (15)",
                     "DISTANCE FROM A GAP A-B (47)", name_b[0]], nc + 1, nc, table, header)


class Evaluation:
    """Accuracy of the most probable class and of the template's class, and
    the mean log-likelihood of the target's class, on the held-back pairs,
    over the residue pairs whose two classes are defined (family-weighted,
    and per identity band of the pair; unweighted overall); for reference the
    log-likelihood of the class frequencies of the target's residue type."""

    def __init__(self, table, nc, weights, counts):
        self.table, self.nc, self.weights = table, nc, weights
        prior = {}
        for (a, ty, ib, gb), row in counts.n.items():
            acc = prior.setdefault(ty, [0.0] * nc)
            for j in range(nc):
                acc[j] += row[j]
        self.prior = prior
        self.res = {}

    def mask(self, ty):
        lib = self.weights.get(ty, [1.0] * self.nc)
        return [j < len(lib) and lib[j] >= 1.0e-6 for j in range(self.nc)]

    def add(self, band, w, a, ty, ib, gb, c):
        if a is None:
            return
        nc = self.nc
        m = self.mask(ty)
        p = [v if m[j] else 0.0 for j, v in enumerate(self.table[(a, ty, ib, gb)])]
        z = sum(p)
        if z <= 0.0:
            return
        p = [v / z for v in p]
        best = max(range(nc), key=lambda j: (p[j], -j)) + 1
        q = self.prior.get(ty, [0.0] * nc)
        q = [v + 1.0 if m[j] else 0.0 for j, v in enumerate(q)]
        zq = sum(q)
        for key, weight in ((band, w), ("all", w), ("all-unweighted", 1.0)):
            e = self.res.setdefault(key, [0.0, 0.0, 0.0, 0.0, 0.0, 0])
            e[0] += weight
            e[1] += weight * (best == c)
            e[2] += weight * (a == c)
            e[3] += weight * math.log(max(p[c - 1], 1e-12))
            e[4] += weight * math.log(max(q[c - 1] / zq, 1e-12))
            e[5] += 1


def describe(stem, dtype, nc, raw, weighted, kept, families, ev):
    h = []
    if dtype:
        h.append("Features: the dihedral class of the template residue (A), the target residue's")
    else:
        h.append("Features: the main-chain class of a template residue (A), the target residue's")
    h += ["type (B), the overall sequence identity of the pair, the distance from a gap",
          "of the pair; the last feature is the target's class (bins 1-%d: the classes;" % nc,
          "its undefined bin is not held). Bins: korlib/mdt/bins.lib.",
          "Data: shared/data/pdb-nr70-pairs, %d pairs used, %d held back, %d left out" % (
              kept["train"], kept["held"], kept["left"]),
          "(rows not matching their structures); %d families used, %d held back." % (
              len(families["train"]), len(families["held"])),
          "Every pair counts both ways (each chain the template of the other); a pair",
          "weighs 1/(pairs of its family), families by the component of pairs.tsv.",
          "Held back: pairs whose name has a CRC-32 divisible by 5.",
          "Sample: %d residue pairs with a defined target class, %.1f by weight." % (raw, weighted),
          "Smoothing: P(c|a..k) = (N(a..k,c) + 4 P(c|a..k-1)) / (N(a..k) + 4) over the"]
    if dtype:
        h.append("features in the order class, identity, type, gap; P(c) = (N(c)+1)/(N+K).")
    else:
        h += ["features in the order class, kind of target residue (Gly, Pro, other),",
              "identity, type, gap; P(c) = (N(c)+1)/(N+K)."]
    h += ["Elements: probabilities of the target's classes (last feature fastest).",
          "Held-back pairs, residue pairs with both classes defined (accuracy of the most",
          "probable class / of the template's class / mean log-likelihood of the true",
          "class / the same of the class frequencies by residue type; family-weighted):"]
    for key in BANDS + ["all", "all-unweighted"]:
        e = ev.get(key)
        if not e or e[0] <= 0.0:
            continue
        h.append("  %-15s n=%7d  %.3f / %.3f / %.3f / %.3f" % (
            key, e[5], e[1] / e[0], e[2] / e[0], e[3] / e[0], e[4] / e[0]))
    return h


if __name__ == "__main__":
    main()
