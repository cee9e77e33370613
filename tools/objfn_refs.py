#!/usr/bin/python3
"""Writes the reference values of the objective-function tests:

  tests/data/objfn_geometry_refs.txt  bond angles and dihedral angles of two
                                      real chains, computed with gemmi
  tests/data/objfn_spline_refs.txt    values and derivatives of open (natural)
                                      and closed (periodic) cubic splines and
                                      of tensor-product splines on 2-D and 3-D
                                      grids, computed with scipy's CubicSpline

Run it from the project root after changing it; the tests read the files and
need neither gemmi nor scipy. Inputs are rounded to single precision first.
"""
import gzip
import math
import os
import sys

import gemmi
import numpy as np
from scipy.interpolate import CubicSpline

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "tests", "data")
f32 = np.float32


def residues(path):
    """The residues of the file's first model as the test reader takes them:
    ATOM records, non-hydrogen atoms, alternate location blank or A, residues
    numbered 1, 2, ... in file order."""
    st = gemmi.read_structure(path)
    out = []
    for ch in st[0]:
        for r in ch:
            if r.het_flag == "H":
                continue
            atoms = {}
            for a in r:
                if a.altloc not in ("\0", "A") or a.is_hydrogen():
                    continue
                atoms.setdefault(a.name, a.pos)
            out.append((r.name, atoms))
    return out


def geometry(name):
    res = residues(os.path.join(DATA, name))
    lines = []
    chi1 = {"SER": "OG", "CYS": "SG", "THR": "OG1", "VAL": "CG1", "ILE": "CG1"}
    for i, (rn, at) in enumerate(res):
        quads = []
        if i > 0:
            quads.append([(i - 1, "C"), (i, "N"), (i, "CA"), (i, "C")])
        if i + 1 < len(res):
            quads.append([(i, "N"), (i, "CA"), (i, "C"), (i + 1, "N")])
            quads.append([(i, "CA"), (i, "C"), (i + 1, "N"), (i + 1, "CA")])
        g = chi1.get(rn, "CG")
        quads.append([(i, "N"), (i, "CA"), (i, "CB"), (i, g)])
        for q in quads:
            try:
                p = [res[k][1][n] for k, n in q]
            except KeyError:
                continue
            v = gemmi.calculate_dihedral(*p)
            lines.append("D " + " ".join("%d %s" % (k + 1, n) for k, n in q) + " %.9g" % v)
        try:
            p = [at["N"], at["CA"], at["C"]]
            v = gemmi.calculate_angle(*p)
            lines.append("A %d N %d CA %d C %.9g" % (i + 1, i + 1, i + 1, v))
        except KeyError:
            pass
    return ["F %s %d" % (name, len(lines))] + lines


def spline1d(rng, closed, n):
    dx = f32(rng.uniform(0.2, 1.5))
    xlow = f32(rng.uniform(-3.0, 1.0))
    y = rng.uniform(-2.0, 3.0, n).astype(f32)
    xs = xlow + np.arange(n + (1 if closed else 0), dtype=np.float64) * np.float64(dx)
    if closed:
        cs = CubicSpline(xs, np.append(y, y[0]).astype(np.float64), bc_type="periodic")
        xup = f32(xlow + n * dx)
    else:
        cs = CubicSpline(xs, y.astype(np.float64), bc_type="natural")
        xup = f32(xlow + (n - 1) * dx)
    pts = rng.uniform(float(xlow), float(xup), 12).astype(f32)
    pts = np.append(pts, [xlow, f32(xlow + dx * 0.5)]).astype(f32)
    out = ["S1 %d %d %.9g %.9g %.9g" % (1 if closed else 0, n, xlow, xup, dx), " ".join("%.9g" % v for v in y)]
    for x in pts:
        out.append("P %.9g %.17g %.17g" % (x, cs(np.float64(x)), cs(np.float64(x), 1)))
    return out


def collapse(grid, dims, feat):
    """Tensor-product spline value at feat by successive 1-D splines,
    collapsing the last dimension first."""
    g = np.array(grid, dtype=np.float64)
    for d in reversed(range(len(dims))):
        closed, xlow, dx, n = dims[d]
        xs = xlow + np.arange(n + (1 if closed else 0), dtype=np.float64) * dx
        g = np.moveaxis(g, d, -1)
        if closed:
            g = np.concatenate([g, g[..., :1]], axis=-1)
            cs = CubicSpline(xs, g, axis=-1, bc_type="periodic")
        else:
            cs = CubicSpline(xs, g, axis=-1, bc_type="natural")
        g = cs(feat[d])
    return float(g)


def gradient(grid, dims, feat, h=1e-5):
    out = []
    for d in range(len(dims)):
        # The spline along dimension d of the grid collapsed in all others.
        g = np.array(grid, dtype=np.float64)
        order = [e for e in range(len(dims)) if e != d]
        for e in reversed(order):
            closed, xlow, dx, n = dims[e]
            xs = xlow + np.arange(n + (1 if closed else 0), dtype=np.float64) * dx
            g = np.moveaxis(g, e, -1)
            if closed:
                g = np.concatenate([g, g[..., :1]], axis=-1)
                cs = CubicSpline(xs, g, axis=-1, bc_type="periodic")
            else:
                cs = CubicSpline(xs, g, axis=-1, bc_type="natural")
            g = cs(feat[e])
        closed, xlow, dx, n = dims[d]
        xs = xlow + np.arange(n + (1 if closed else 0), dtype=np.float64) * dx
        line = np.array(g, dtype=np.float64).ravel()
        if closed:
            cs = CubicSpline(xs, np.append(line, line[0]), bc_type="periodic")
        else:
            cs = CubicSpline(xs, line, bc_type="natural")
        out.append(float(cs(feat[d], 1)))
    return out


def splinend(rng, kinds):
    dims = []
    for closed in kinds:
        n = int(rng.integers(4, 9))
        dx = f32(rng.uniform(0.3, 1.2))
        xlow = f32(rng.uniform(-2.0, 0.5))
        dims.append((closed, float(xlow), float(dx), n))
    shape = [d[3] for d in dims]
    grid = rng.uniform(-1.0, 2.0, shape).astype(f32)
    hdr = "SN %d " % len(dims) + " ".join(
        "%d %d %.9g %.9g %.9g" % (c, n, lo, f32(lo + (n if c else n - 1) * dx), dx) for c, lo, dx, n in dims)
    # Grid values with dimension 1 fastest.
    vals = " ".join("%.9g" % v for v in grid.ravel(order="F"))
    out = [hdr, vals]
    for _ in range(8):
        feat = []
        for c, lo, dx, n in dims:
            up = lo + (n if c else n - 1) * dx
            feat.append(float(f32(rng.uniform(lo, up))))
        v = collapse(grid, dims, feat)
        g = gradient(grid, dims, feat)
        out.append("P " + " ".join("%.9g" % f for f in feat) + " %.17g " % v + " ".join("%.17g" % x for x in g))
    return out


def main():
    with open(os.path.join(DATA, "objfn_geometry_refs.txt"), "w") as f:
        f.write("# Angles (A) and dihedral angles (D) in radians, computed with gemmi %s by tools/objfn_refs.py\n"
                % gemmi.__version__)
        f.write("# D res atom res atom res atom res atom value; residues numbered 1.. in file order\n")
        for name in ("d1lfma_.pdb.gz", "1o6z_A.pdb.gz"):
            f.write("\n".join(geometry(name)) + "\n")
    rng = np.random.default_rng(20260101)
    out = ["# Cubic splines computed with scipy %s CubicSpline by tools/objfn_refs.py" % __import__("scipy").__version__,
           "# S1 closed n xlow xup dx / values / P x value derivative",
           "# SN ndim (closed n xlow xup dx)* / grid values, dimension 1 fastest / P feat... value dS/df..."]
    for closed in (0, 1):
        for n in (2, 3, 5, 12, 36):
            if closed and n < 3:
                continue
            out += spline1d(rng, closed, n)
    for kinds in ((0, 0), (1, 1), (1, 0), (0, 1, 1)):
        out += splinend(rng, kinds)
    with open(os.path.join(DATA, "objfn_spline_refs.txt"), "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
