#!/usr/bin/env python3
"""Reference SAXS profiles of a real structure, computed independently with
numpy, written to tests/data/saxs/d1yeb_profiles.txt for the SAXS tests:

- the Debye sum I(s) = sum_i f_i(s)^2 + 2 sum_{i<j} f_i(s) f_j(s) sinc(s r_ij)
  with sinc computed, and the same sum with sinc taken from a table of
  sinc((m - 1) / 500) at the nearest entry m = int(500 x + 1.5);
- the transform of the pair-distance histogram (bins of 0.1 A, the pairs'
  2 f_i f_j and the atoms' f_i^2 at the first s point in the nearest bin),
  I(s) = exp(-0.23 s^2) sum_b P(r_b) sinc(s r_b).

The structure is every atom of tests/data/d1yeb__.pdb.gz (ATOM records, no
alternate locations); each atom scatters with the element form factor of the
first letter of its name from tests/data/saxs/elements.lib,
f(s) = c + sum_k a_k exp(-b_k (s / 4 pi)^2) - rho v exp(-s^2 / 4 pi), with the
solvent density rho = 0.334 e/A^3. The s grid is 0, 0.005, ..., 0.5 (101
points as a running sum). Numbers from the files and the single-precision
constants are rounded to single precision first, as the library reads them.
    /usr/bin/python3 tests/tools/make_saxs_refs.py   (a python3 with numpy)
"""
import gzip
import os

import numpy as np

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
F32 = np.float32

# Form-factor rows of the first letter of an atom's name; any other letter
# scatters as hydrogen (row 1).
ROWS = {"S": 10, "P": 9, "M": 8, "O": 5, "N": 4, "C": 3, "H": 1}


def read_atoms():
    names, xyz = [], []
    with gzip.open(os.path.join(DATA, "d1yeb__.pdb.gz"), "rt") as f:
        for line in f:
            if line.startswith("ATOM"):
                names.append(line[12:16].strip())
                xyz.append([float(F32(line[30:38])), float(F32(line[38:46])), float(F32(line[46:54]))])
    return names, np.array(xyz, dtype=np.float64)


def read_elements():
    rows = []
    with open(os.path.join(DATA, "saxs", "elements.lib")) as f:
        for line in f:
            if line.startswith("#") or not line.split():
                continue
            w = [float(F32(v)) for v in line.split()[1:13]]
            rows.append((np.array(w[0:5]), w[5], np.array(w[6:11]), w[11]))
    return rows


def form_factor(row, s, rho):
    a, c, b, v = row
    q = 1.0 / float(F32(12.566370964050293))
    sq = s * q
    f = c + sum(a[k] * np.exp(-b[k] * (sq * sq)) for k in range(5))
    return f - rho * v * np.exp(-(s * s) * q)


def main():
    names, xyz = read_atoms()
    rows = read_elements()
    rho = float(F32(0.334))
    ns = 101
    s = np.zeros(ns)
    ds = 0.5 / (ns - 1)
    for i in range(1, ns):
        s[i] = s[i - 1] + ds
    types = np.array([ROWS.get(n[0], 1) for n in names])
    ff = np.array([form_factor(rows[t - 1], s, rho) for t in range(1, len(rows) + 1)])  # (rows, ns)
    fa = ff[types - 1]  # (atoms, ns)

    d2 = ((xyz[:, None, :] - xyz[None, :, :]) ** 2).sum(axis=2)
    iu = np.triu_indices(len(names), 1)
    r = np.sqrt(np.maximum(d2[iu], float(F32(1.0e-7))))
    fi, fj = fa[iu[0]], fa[iu[1]]

    table = np.ones(int(0.5 * 5000 * float(F32(0.1)) * 500) + 1)
    xt = np.arange(1, len(table)) * (1.0 / 500)
    table[1:] = np.sin(xt) / xt

    exact, lookup = np.zeros(ns), np.zeros(ns)
    for k in range(ns):
        x = s[k] * r
        sinc = np.where(np.abs(x) < 1e-15, 1.0, np.sin(x) / np.where(x == 0, 1.0, x))
        m = (500.0 * x + 1.5).astype(np.int64)
        self_term = (fa[:, k] ** 2).sum()
        exact[k] = self_term + 2.0 * (fi[:, k] * fj[:, k] * sinc).sum()
        lookup[k] = self_term + 2.0 * (fi[:, k] * fj[:, k] * table[m - 1]).sum()

    dr = float(F32(0.1))
    nr = 5000
    p = np.zeros(nr)
    f0 = fa[:, 0]
    bins = (r / dr + 1.5).astype(np.int64)
    np.add.at(p, bins - 1, 2.0 * f0[iu[0]] * f0[iu[1]])
    p[0] += (f0 ** 2).sum()
    rb = np.arange(nr) * dr
    real = np.zeros(ns)
    for k in range(ns):
        x = s[k] * rb
        sinc = np.where(np.abs(x) < 1e-15, 1.0, np.sin(x) / np.where(x == 0, 1.0, x))
        real[k] = (p * sinc).sum() * np.exp(-(float(F32(0.23)) * s[k]) * s[k])

    out = os.path.join(DATA, "saxs", "d1yeb_profiles.txt")
    with open(out, "w") as f:
        f.write("# s  I(s) Debye sum  I(s) with the sinc table  I(s) from P(r); by tests/tools/make_saxs_refs.py\n")
        for k in range(ns):
            f.write(f"{s[k]:.17g} {exact[k]:.17g} {lookup[k]:.17g} {real[k]:.17g}\n")
    print(out, len(names), "atoms")


if __name__ == "__main__":
    main()
