#!/usr/bin/env python3
"""Writes korlib/korprm.lib, the restraint-width models: the polynomials
that turn the descriptors of one template at one atom pair into the
standard deviation of the Gaussian mode that the template contributes to
a distance restraint.

Each data line is one model: the number of variables nx, the number of
coefficients na, and the na coefficients. The terms of the polynomial come
in this order: the constant, the nx linear terms x(i), the quadratic terms
x(i) x(j) for i <= j, then the cubic terms x(i) x(j) x(l) for i <= j <= l.

Variables (d distance in the template in angstrom, s mean accessibility of
the two residues in percent, f fraction of identical residues between
template and target, g mean distance to the nearest alignment gap in
alignment positions):
  models 1, 2:        x = (f, 0.01 s, 0.1 d)
  models 3, 4, 5, 6:  x = (0.1 min(g, 20), f, 0.01 s, 0.1 d)
  model 7:            none (a constant width given by the command)

The width is the product of an identity term and a linear spread term:

  width = scale * delta(f) * (b0 + bd * 0.1 d + bs * 0.01 s + bg * (2 - x1))

delta(f) comes from the published relation between sequence identity and
structural divergence of homologous proteins: the root-mean-square
deviation of the common core main-chain atoms of two homologues grows
exponentially with the fraction of mutated residues 1 - f,
    0.40 exp(1.87 (1 - f))  angstrom,
from 0.4 A for identical sequences to about 2.6 A at no identity. The
quadratic models take its least-squares straight line over 0.2 <= f <= 1,
the cubic models its least-squares parabola over the same range.

The spread term turns the positional deviation into the deviation of one
distance. For two atoms with independent errors of RMS delta the distance
error has the standard deviation sqrt(2/3) delta; atoms close in space move
together, which damps it for short distances by (1 - exp(-d / 8 A)); b0 and
bd are the least-squares line of sqrt(2/3) (1 - exp(-d / 8)) over
3.5 <= d <= 15 A. Exposed residues deviate more than buried ones: full
exposure adds half the spread of an 8 A distance (bs). Residues next to an
alignment gap deviate more than those 20 or more positions from one: in the
models with the gap variable a gap adds a quarter of the spread of an 8 A
distance, falling off linearly (bg). Side-chain models are wider by the
factor 1.5 (scale), main-chain models have scale 1.

Every factor is positive over the range of the variables, so the width
grows with distance and accessibility, shrinks with identity, and shrinks
as the nearest gap moves away, everywhere and not only on average.

  model 1  main-chain distances,  3 variables, quadratic (10 coefficients)
  model 2  side-chain distances,  3 variables, quadratic (10)
  model 3  main-chain distances,  4 variables, quadratic (15)
  model 4  side-chain distances,  4 variables, quadratic (15)
  model 5  main-chain distances,  4 variables, cubic (35)
  model 6  side-chain distances,  4 variables, cubic (35)
  model 7  constant width: 0 variables, 1 unused coefficient
"""
import itertools
import math

from korlib_common import write_text

SIDE_CHAIN_SCALE = 1.5
DAMPING = 8.0          # angstrom
TYPICAL_D = 8.0        # angstrom: the distance whose spread sets bs and bg
EXPOSED_EXTRA = 0.5    # extra spread at full exposure
GAP_EXTRA = 0.25       # extra spread right at a gap


def divergence(f):
    return 0.40 * math.exp(1.87 * (1.0 - f))


def lsq_poly(xs, ys, degree):
    """Least-squares polynomial coefficients c0, c1, ... by normal equations."""
    n = degree + 1
    a = [[sum(x ** (i + j) for x in xs) for j in range(n)] for i in range(n)]
    b = [sum(y * x ** i for x, y in zip(xs, ys)) for i in range(n)]
    for c in range(n):
        p = max(range(c, n), key=lambda r: abs(a[r][c]))
        a[c], a[p], b[c], b[p] = a[p], a[c], b[p], b[c]
        for r in range(c + 1, n):
            q = a[r][c] / a[c][c]
            for k in range(c, n):
                a[r][k] -= q * a[c][k]
            b[r] -= q * b[c]
    x = [0.0] * n
    for r in range(n - 1, -1, -1):
        x[r] = (b[r] - sum(a[r][k] * x[k] for k in range(r + 1, n))) / a[r][r]
    return x


def identity_term(degree):
    fs = [0.20 + 0.01 * i for i in range(81)]
    return lsq_poly(fs, [divergence(f) for f in fs], degree)


def spread_line():
    ds = [3.5 + 0.1 * i for i in range(116)]
    b0, b1 = lsq_poly([0.1 * d for d in ds],
                      [math.sqrt(2.0 / 3.0) * (1.0 - math.exp(-d / DAMPING)) for d in ds], 1)
    return b0, b1


def monomials(nx, degree):
    """Index tuples of the terms, in the order of the width polynomial."""
    terms = [()]
    for k in range(1, degree + 1):
        terms.extend(itertools.combinations_with_replacement(range(nx), k))
    return terms


def multiply(p, q):
    r = {}
    for ta, a in p.items():
        for tb, b in q.items():
            t = tuple(sorted(ta + tb))
            r[t] = r.get(t, 0.0) + a * b
    return r


def model(side_chain, with_gap, degree):
    nx = 4 if with_gap else 3
    vf, vs, vd = (1, 2, 3) if with_gap else (0, 1, 2)
    scale = SIDE_CHAIN_SCALE if side_chain else 1.0
    c = identity_term(degree - 1)
    ident = {(): scale * c[0]}
    for k in range(1, len(c)):
        ident[(vf,) * k] = scale * c[k]
    b0, bd = spread_line()
    typical = b0 + bd * 0.1 * TYPICAL_D
    spread = {(): b0, (vd,): bd, (vs,): EXPOSED_EXTRA * typical}
    if with_gap:
        bg = GAP_EXTRA * typical / 2.0
        spread[()] += 2.0 * bg
        spread[(0,)] = -bg
    poly = multiply(ident, spread)
    terms = monomials(nx, degree)
    assert set(poly) <= set(terms)
    coef = [round(poly.get(t, 0.0), 5) for t in terms]
    check(coef, terms, with_gap)
    return nx, coef


def evaluate(coef, terms, x):
    total = 0.0
    for a, t in zip(coef, terms):
        v = a
        for i in t:
            v *= x[i]
        total += v
    return total


def check(coef, terms, with_gap):
    """The rounded coefficients keep the trends on a grid of the range."""
    def at(f, s, d, g):
        x = [f, 0.01 * s, 0.1 * d]
        if with_gap:
            x = [0.1 * min(g, 20.0)] + x
        return evaluate(coef, terms, x)
    gs = [2.0 * i for i in range(11)] if with_gap else [20.0]
    for f, s, d, g in itertools.product([0.2 + 0.1 * i for i in range(9)], range(0, 101, 10),
                                        [3.5 + i for i in range(12)], gs):
        p = at(f, s, d, g)
        assert p > 0.0
        assert at(f + 0.1, s, d, g) < p
        assert at(f, s + 10, d, g) > p
        assert at(f, s, d + 1.0, g) > p
        if with_gap and g < 20.0:
            assert at(f, s, d, g + 2.0) < p


SURROGATE_NOTE = "the former surrogate (a published identity-divergence relation times a distance spread)"

MODELS = [
    ("main-chain distances", False, False, 2),
    ("side-chain distances", True, False, 2),
    ("main-chain distances, gap distance", False, True, 2),
    ("side-chain distances, gap distance", True, True, 2),
    ("main-chain distances, gap distance, cubic", False, True, 3),
    ("side-chain distances, gap distance, cubic", True, True, 3),
]


def main():
    import sys
    import pdb_angles
    data = pdb_angles.shared_data()
    if data is None:
        print("make_korprm.py: shared/data/pdb-nr70-pairs not found; korprm.lib stays as shipped")
        sys.exit(77)
    import fit_korprm as fk
    train, held, used = fk.collect(data)
    lines = ["# Restraint-width models: nx na a(1) .. a(na) per line (one model per line).",
             "# Generated by korlib/scripts/make_korprm.py (fit in fit_korprm.py, whose header documents",
             "# the samples, the family weights and the fit), from shared/data/pdb-nr70-pairs: %d pairs used,"
             % used[False],
             "# %d held-back pairs (CRC-32 of the pair name divisible by 5) for the figures below." % used[True],
             "# Samples used (main chain, side chain): %d, %d; held back: %d, %d." % (
                 len(train[0]), len(train[1]), len(held[0]), len(held[1])),
             "# Mean negative log-likelihood per held-back target distance (family-weighted; lower is",
             "# better), refitted model against " + SURROGATE_NOTE + ":"]
    body = []
    for no, (what, side, gap, degree) in enumerate(MODELS, 1):
        k = 1 if side else 0
        _, surrogate = model(side, gap, degree)
        nx, terms, coef = fk.fit(no, degree, train[k], surrogate)
        fitted = fk.nll(no, terms, coef, held[k])
        former = fk.nll(no, terms, surrogate, held[k])
        lines.append("#   model %d (%s): %.4f refitted, %.4f surrogate" % (no, what, fitted, former))
        body.append("# model %d: %s" % (no, what))
        body.append("%d %d " % (nx, len(coef)) + " ".join("%.5f" % round(c, 5) for c in coef))
    lines.extend(body)
    lines.append("# model 7: constant width (the polynomial is not used)")
    lines.append("0 1 0.00000")
    write_text("korprm.lib", lines)


if __name__ == "__main__":
    main()
