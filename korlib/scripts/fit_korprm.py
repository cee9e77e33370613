"""The restraint-width models fitted on the homologous chain pairs of
shared/data/pdb-nr70-pairs (used by make_korprm.py when the data are there).

For each pair used (not held back, make_mdt_tables.held_back) the chain that
sorts first is the target and the other the template, and both ways round.
Samples are aligned atom pairs of the template whose distance lies within the
cut-off of their class, with the variables of the width models:
  d  distance in the template (angstrom),
  s  mean accessibility of the two template residues, percent of the
     residue's reference surface (Shrake-Rupley, 30 points per atom, probe
     1.4 A, radii C 1.80, N 1.64, O 1.42, S 1.77; reference areas as the
     library's surface areas),
  f  identical aligned residues over the residues of the shorter chain,
  g  mean gap distance of the two residues' alignment positions,
and the residual r = target distance - template distance.
  main chain (models 1, 3, 5): CA-CA pairs 2 or more residues apart, d <= 15;
  side chain (models 2, 4, 6): pairs of side-chain atoms (CB onwards; the
     same atom names in residues of the same type, CB-CB in any two non-
     glycine residues) 1 or more residues apart, d <= 6.
Samples are taken from an even subset of at most RESIDUES_PER_PAIR aligned
residues of each pair (all pairs within it), at most SAMPLES_PER_PAIR of each
class, and at most PAIRS_PER_FAMILY pairs of a family (the first by the
CRC-32 of their names), both for speed; a pair weighs 1 / (pairs of its
family used), so every family counts the same.

Fit: the standard deviation of a mode is p(x) + 0.6 max(0, 4 - g) with the
library's width offsets (0, 1) and no gap coefficients. The samples are
pooled in cells of the variables (f by 0.05, s by 20 %, d by 1 A, g in
the bins 0, 1, 2, 3, 4, 5-7, 8-12, 13 or more); in a cell of weight W and
weighted sum of squared residuals S the Gaussian negative log-likelihood is
W log(sd) + S / (2 sd^2) (+ constants); the coefficients minimise its sum
over the cells, plus prior cells on a grid over the whole range of the
variables (identity 0 to 1, accessibility 0 to 100, the class's distance
range, gap distance 0 to 20) holding together PRIOR times the data's weight
at the former surrogate's widths, so that the widths stay sane where the
data are thin, plus a small ridge RIDGE * (total weight) * |a - a0|^2 towards
the former coefficients a0; by Fisher scoring from a0 with step halving;
widths below MIN_SD count as MIN_SD while fitting.

Evaluation on the held-back pairs (all of their samples under the same caps):
the mean negative log-likelihood per sample of the target distances, with
the widths of the library (at least 0.001), for the fitted models and for
the former surrogate models.
"""
import gzip
import math
import os
import zlib

import make_mdt_tables as mt

SAMPLES_PER_PAIR = 120
RESIDUES_PER_PAIR = 40
PAIRS_PER_FAMILY = 3
CUT_MAIN = 15.0
CUT_SIDE = 6.0
MIN_SD = 0.05
RIDGE = 0.001
PRIOR = 0.05
RADII = {"C": 1.80, "N": 1.64, "O": 1.42, "S": 1.77}
PROBE = 1.4
# Reference surface areas of the 20 residue types (library order A C D E F
# G H I K L M N P Q R S T V W Y), all atoms.
REF = [109.19, 136.20, 141.31, 174.46, 199.73, 81.20, 183.87, 177.22, 204.10, 180.35,
       197.05, 144.93, 140.92, 180.60, 243.03, 118.24, 142.04, 153.33, 248.09, 212.29]
MAIN_NAMES = {"N", "CA", "C", "O", "OXT"}


def sphere(n):
    pts = []
    inc = math.pi * (3.0 - math.sqrt(5.0))
    for k in range(n):
        y = 1.0 - 2.0 * (k + 0.5) / n
        r = math.sqrt(1.0 - y * y)
        pts.append((r * math.cos(k * inc), y, r * math.sin(k * inc)))
    return pts


SPHERE = sphere(30)


def accessibility(residues, types, wanted):
    """Percent accessible surface of the wanted residues (others 0)."""
    atoms = []
    for ri, (_, at) in enumerate(residues):
        for name, xyz in at.items():
            atoms.append((ri, RADII.get(name[0], 1.80) + PROBE, xyz))
    cell = 2.0 * (1.80 + PROBE)
    grid = {}
    for k, (_, _, (x, y, z)) in enumerate(atoms):
        grid.setdefault((int(x // cell), int(y // cell), int(z // cell)), []).append(k)
    area = [0.0] * len(residues)
    for k, (ri, rk, (x, y, z)) in enumerate(atoms):
        if ri not in wanted:
            continue
        cx, cy, cz = int(x // cell), int(y // cell), int(z // cell)
        near = []
        for dx in (-1, 0, 1):
            for dy in (-1, 0, 1):
                for dz in (-1, 0, 1):
                    for j in grid.get((cx + dx, cy + dy, cz + dz), ()):
                        if j == k:
                            continue
                        rj, (xj, yj, zj) = atoms[j][1], atoms[j][2]
                        dd = (x - xj) ** 2 + (y - yj) ** 2 + (z - zj) ** 2
                        if dd < (rk + rj) ** 2:
                            near.append((xj, yj, zj, rj * rj))
        free = 0
        for px, py, pz in SPHERE:
            qx, qy, qz = x + rk * px, y + rk * py, z + rk * pz
            for xj, yj, zj, r2 in near:
                if (qx - xj) ** 2 + (qy - yj) ** 2 + (qz - zj) ** 2 < r2:
                    break
            else:
                free += 1
        area[ri] += 4.0 * math.pi * rk * rk * free / len(SPHERE)
    return [100.0 * a / REF[t - 1] if 1 <= t <= 20 else 0.0 for a, t in zip(area, types)]


def dist(a, b):
    return math.sqrt((a[0] - b[0]) ** 2 + (a[1] - b[1]) ** 2 + (a[2] - b[2]) ** 2)


class Chain:
    def __init__(self, residues):
        self.residues = residues
        self.letters = "".join(mt.residue_letter(n) for n, _ in residues)
        self.types = [mt.ONE_LETTER.index(c) + 1 if c in mt.ONE_LETTER else 22 for c in self.letters]
        self._acc = {}

    def acc(self, wanted):
        missing = set(wanted) - set(self._acc)
        if missing:
            a = accessibility(self.residues, self.types, missing)
            for r in missing:
                self._acc[r] = a[r]
        return self._acc


def pair_samples(tmpl, targ, rt, rg, ident):
    """(main, side) samples (d, s, f, g, r) with tmpl the template, targ the
    target, rt / rg the template's and target's rows."""
    gaps = mt.gap_distances(rt, rg)
    it = ig = 0
    eq = []  # (template residue, target residue, position)
    for p in range(len(rt)):
        a, b = rt[p] != "-", rg[p] != "-"
        if a and b:
            eq.append((it, ig, p))
        it += a
        ig += b
    # An even subset of the aligned residues (at most RESIDUES_PER_PAIR), all
    # pairs within it.
    step = max(1, len(eq) // RESIDUES_PER_PAIR)
    eq = eq[::step]
    acc = tmpl.acc([e[0] for e in eq])
    main, side = [], []
    n = len(eq)
    for u in range(n):
        i, ii, pi = eq[u]
        ai, bi = tmpl.residues[i][1], targ.residues[ii][1]
        cai = ai.get("CA")
        for v in range(u):
            j, jj, pj = eq[v]
            if cai is not None and "CA" in tmpl.residues[j][1] and dist(cai, tmpl.residues[j][1]["CA"]) > 22.0:
                continue
            aj, bj = tmpl.residues[j][1], targ.residues[jj][1]
            sep = abs(i - j)
            s = 0.5 * (acc[i] + acc[j])
            g = 0.5 * (gaps[pi] + gaps[pj])
            if sep >= 2 and "CA" in ai and "CA" in aj and "CA" in bi and "CA" in bj:
                d = dist(ai["CA"], aj["CA"])
                if d <= CUT_MAIN:
                    main.append((d, s, ident, g, dist(bi["CA"], bj["CA"]) - d))
            if sep < 1:
                continue
            same_i = tmpl.types[i] == targ.types[ii]
            same_j = tmpl.types[j] == targ.types[jj]
            for na in ai:
                if na in MAIN_NAMES or na not in bi or (na != "CB" and not same_i):
                    continue
                for nb in aj:
                    if nb in MAIN_NAMES or nb not in bj or (nb != "CB" and not same_j):
                        continue
                    d = dist(ai[na], aj[nb])
                    if d <= CUT_SIDE:
                        side.append((d, s, ident, g, dist(bi[na], bj[nb]) - d))
    return thin(main), thin(side)


def thin(samples):
    if len(samples) <= SAMPLES_PER_PAIR:
        return samples
    step = len(samples) / SAMPLES_PER_PAIR
    return [samples[int(k * step)] for k in range(SAMPLES_PER_PAIR)]


def variables(model, d, s, f, g):
    if model <= 2:
        return [f, 0.01 * s, 0.1 * d]
    return [0.1 * min(g, 20.0), f, 0.01 * s, 0.1 * d]


def monomials(nx, degree):
    import itertools
    terms = [()]
    for k in range(1, degree + 1):
        terms.extend(itertools.combinations_with_replacement(range(nx), k))
    return terms


def features(terms, x):
    out = []
    for t in terms:
        v = 1.0
        for i in t:
            v *= x[i]
        out.append(v)
    return out


def solve(a, b):
    n = len(b)
    a = [row[:] + [b[i]] for i, row in enumerate(a)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p] = a[p], a[c]
        if abs(a[c][c]) < 1e-300:
            continue
        for r in range(n):
            if r != c:
                q = a[r][c] / a[c][c]
                if q:
                    for k in range(c, n + 1):
                        a[r][k] -= q * a[c][k]
    return [a[i][n] / a[i][i] if abs(a[i][i]) > 1e-300 else 0.0 for i in range(n)]


def gap_term(g):
    return 0.6 * max(0.0, 4.0 - g)


GAP_BIN = [0, 1, 2, 3, 4, 5, 5, 5, 6, 6, 6, 6, 6, 7, 7, 7, 7, 7, 7, 7, 7]


def cells(samples):
    """Weighted cells: key -> [W, S2, sum d w, sum s w, sum f w, sum g w]."""
    out = {}
    for w, (d, s, f, g, r) in samples:
        k = (int(d), int(s / 20), int(f * 20), GAP_BIN[min(int(g), 20)])
        c = out.setdefault(k, [0.0, 0.0, 0.0, 0.0, 0.0, 0.0])
        c[0] += w
        c[1] += w * r * r
        c[2] += w * d
        c[3] += w * s
        c[4] += w * f
        c[5] += w * g
    return [(c[0], c[1], c[2] / c[0], c[3] / c[0], c[4] / c[0], c[5] / c[0]) for c in out.values()]


def cell_nll(rows, coef):
    tot = 0.0
    for W, S2, phi, gt in rows:
        sd = max(sum(c * p for c, p in zip(coef, phi)) + gt, MIN_SD)
        tot += W * math.log(sd) + S2 / (2.0 * sd * sd)
    return tot


def fit(model, degree, samples, start):
    """Coefficients minimising the cells' negative log-likelihood plus a
    ridge RIDGE * (total weight) * |a - start|^2 that keeps the polynomial
    near the former model where the data say little; Fisher scoring from
    the former model, each step halved until the objective falls."""
    nx = 3 if model <= 2 else 4
    terms = monomials(nx, degree)
    rows = []
    for W, S2, d, s, f, g in cells(samples):
        rows.append((W, S2, features(terms, variables(model, d, s, f, g)), gap_term(g)))
    m = len(terms)
    total = sum(r[0] for r in rows)
    lam = RIDGE * total
    # Prior cells over the whole range of the variables, at the former
    # model's widths, so that the fit keeps sane widths where the data are
    # thin (identity near 1, the ends of the distance range).
    side = model % 2 == 0
    ds = [2.0, 3.0, 4.0, 5.0, 6.0] if side else [3.0, 5.0, 7.0, 9.0, 11.0, 13.0, 15.0]
    grid = [(d, s, f, g) for f in [0.1 * k for k in range(11)] for s in range(0, 101, 20) for d in ds
            for g in [0.0, 1.0, 2.0, 4.0, 8.0, 14.0, 20.0]]
    wp = PRIOR * total / len(grid)
    for d, s, f, g in grid:
        phi = features(terms, variables(model, d, s, f, g))
        sd0 = max(sum(c * p for c, p in zip(start, phi)) + gap_term(g), MIN_SD)
        rows.append((wp, wp * sd0 * sd0, phi, gap_term(g)))

    def objective(c):
        return cell_nll(rows, c) + lam * sum((x - y) ** 2 for x, y in zip(c, start))
    coef = list(start)
    best = objective(coef)
    for _ in range(20):
        g = [2.0 * lam * (c - s0) for c, s0 in zip(coef, start)]
        h = [[2.0 * lam if i == j else 0.0 for j in range(m)] for i in range(m)]
        for W, S2, phi, gt in rows:
            raw = sum(c * p for c, p in zip(coef, phi)) + gt
            if raw < MIN_SD:
                continue
            sd = raw
            dsd = W / sd - S2 / sd ** 3
            fis = 2.0 * W / (sd * sd)
            for i in range(m):
                g[i] += dsd * phi[i]
                fi = fis * phi[i]
                row = h[i]
                for j in range(m):
                    row[j] += fi * phi[j]
        step = solve(h, g)
        t = 1.0
        while t > 1e-4:
            trial = [c - t * s0 for c, s0 in zip(coef, step)]
            val = objective(trial)
            if val < best:
                break
            t *= 0.5
        if t <= 1e-4:
            break
        gain = best - val
        coef, best = trial, val
        if gain < 1e-6 * abs(best):
            break
    return nx, terms, coef


def nll(model, terms, coef, samples, rounded=True):
    """Mean negative log-likelihood (weighted by family) of the samples."""
    if rounded:
        coef = [round(c, 5) for c in coef]
    tot = wsum = 0.0
    for w, (d, s, f, g, r) in samples:
        p = sum(c * v for c, v in zip(coef, features(terms, variables(model, d, s, f, g))))
        sd = max(p + gap_term(g), 0.001)
        tot += w * (math.log(sd) + 0.5 * math.log(2.0 * math.pi) + r * r / (2.0 * sd * sd))
        wsum += w
    return tot / wsum


def collect(data):
    """(training, held-back) samples per class: lists of (weight, sample)."""
    pairs_dir = os.path.join(data, "pdb-nr70-pairs")
    with open(os.path.join(pairs_dir, "pairs.tsv"), encoding="ascii") as f:
        head = f.readline().rstrip("\n").split("\t")
        rows = [dict(zip(head, l.rstrip("\n").split("\t"))) for l in f if l.strip()]
    by_family = {}
    for r in rows:
        by_family.setdefault((mt.held_back(r["pair"]), r["component"]), []).append(r)
    chosen = []
    for key in sorted(by_family):
        fam = sorted(by_family[key], key=lambda r: (zlib.crc32(r["pair"].encode("ascii")), r["pair"]))
        chosen.extend((key[0], len(fam[:PAIRS_PER_FAMILY]), r) for r in fam[:PAIRS_PER_FAMILY])
    chains = {}

    def chain(entry, ch, folder):
        k = (entry, ch)
        if k not in chains:
            chains[k] = Chain(mt.read_chain(os.path.join(data, folder, entry + ".pdb.gz"), ch))
        return chains[k]

    out = {True: ([], []), False: ([], [])}
    used = {True: 0, False: 0}
    for held, nfam, r in chosen:
        x = chain(r["target"], r["target_chain"], r["target_folder"])
        y = chain(r["template"], r["template_chain"], r["template_folder"])
        ra, rb = mt.read_pir(os.path.join(pairs_dir, "alignments", r["pair"] + ".pir"))
        if ra.replace("-", "") != x.letters or rb.replace("-", "") != y.letters or len(ra) != len(rb):
            continue
        ident = sum(1 for p, q in zip(ra, rb) if p != "-" and p == q) / max(1, min(len(x.letters), len(y.letters)))
        used[held] += 1
        w = 1.0 / nfam
        for tmpl, targ, rt, rg in ((y, x, rb, ra), (x, y, ra, rb)):
            m, s = pair_samples(tmpl, targ, rt, rg, ident)
            out[held][0].extend((w / max(len(m), 1), v) for v in m)
            out[held][1].extend((w / max(len(s), 1), v) for v in s)
    return out[False], out[True], used
