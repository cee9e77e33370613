#!/usr/bin/env python3
"""The Debye sum of bench_saxs_profile's structure with numpy, for timing
next to the library's and checking it:

    bench_saxs_profile --dump FILE      (the library's profile and inputs)
    saxs_debye_numpy.py FILE [--check]

I(s) = sum_i f_i(s)^2 + 2 sum_{i<j} f_i(s) f_j(s) sin(s r_ij) / (s r_ij), with
the distances raised to at least sqrt(1e-7) as the library does; pairs are
taken in blocks of rows so that memory stays small. With --check it prints
the largest relative difference from the library's profile in the file
(computed with its lookup tables or without, as it was run).
"""
import sys
import time

import numpy as np


def main():
    path = sys.argv[1]
    with open(path) as f:
        natoms, ns, ntypes = map(int, f.readline().split())
        atoms = np.array([f.readline().split() for _ in range(natoms)], dtype=float)
        rows = np.array([f.readline().split() for _ in range(ns)], dtype=float)
    xyz, types = atoms[:, :3], atoms[:, 3].astype(int)
    s, ours, ff = rows[:, 0], rows[:, 1], rows[:, 2:].T  # ff: (types, ns)
    t0 = time.process_time()
    fa = ff[types - 1]  # (atoms, ns)
    total = (fa ** 2).sum(axis=0)
    block = 64
    for i0 in range(0, natoms - 1, block):
        i1 = min(i0 + block, natoms)
        for i in range(i0, i1):
            d = xyz[i + 1:] - xyz[i]
            r = np.sqrt(np.maximum((d * d).sum(axis=1), 1.0000000116860974e-07))
            x = np.outer(r, s)  # (partners, ns)
            with np.errstate(invalid="ignore", divide="ignore"):
                sinc = np.where(x < 1e-15, 1.0, np.sin(x) / x)
            total += 2.0 * fa[i] * (fa[i + 1:] * sinc).sum(axis=0)
    elapsed = time.process_time() - t0
    print(f"numpy Debye sum: {natoms} atoms, {ns} s points: {elapsed:.3f} s processor time")
    if "--check" in sys.argv:
        rel = np.max(np.abs(ours - total) / np.abs(total))
        print(f"largest relative difference from the library's profile: {rel:.3g}")


if __name__ == "__main__":
    main()
