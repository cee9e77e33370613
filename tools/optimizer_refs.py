#!/usr/bin/python3
"""Writes the reference numbers of the optimizer tests, computed with scipy:

  tests/data/optimizer_refs.txt
    Q q1 q2 q3 q4  m(1,1) m(2,1) m(3,1) m(1,2) ... m(3,3)
        the rotation matrix of the unit quaternion q (scalar part last), column
        by column (scipy.spatial.transform.Rotation.from_quat(q).as_matrix())
    E a b c  m(1,1) ... m(3,3)
        the rotation Rz(-a) Ry(b) Rx(-c) of three angles in radians
        (Rotation.from_euler("ZYX", [-a, b, -c]).as_matrix())
    M name n x1 .. xn  f
        the minimum that scipy.optimize.minimize (BFGS) finds for a test
        function from its start point (see FUNCTIONS), and the value there

Run it with the Debian python3 (python3-scipy); the output is committed.
"""
import os

import numpy as np
from scipy.optimize import minimize
from scipy.spatial.transform import Rotation

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "optimizer_refs.txt")

# The quadratic bowl of the tests: sum of w_k (x_k - c_k)^2 over nine
# coordinates (three atoms' x, y, z), and Rosenbrock's function of one atom's
# x and y with z^2 added.
BOWL_W = np.array([1.0, 2.0, 3.0, 0.5, 4.0, 1.5, 2.5, 1.0, 0.25])
BOWL_C = np.array([1.0, -2.0, 0.5, 3.0, 0.0, -1.0, 2.0, 1.5, -0.5])
BOWL_START = np.array([4.0, 1.0, -2.0, 0.0, 3.0, 2.0, -1.0, -1.5, 2.5])
ROSEN_START = np.array([-1.2, 1.0, 0.5])


def bowl(x):
    return float(np.sum(BOWL_W * (x - BOWL_C) ** 2))


def bowl_grad(x):
    return 2.0 * BOWL_W * (x - BOWL_C)


def rosen(x):
    return float((1.0 - x[0]) ** 2 + 100.0 * (x[1] - x[0] ** 2) ** 2 + x[2] ** 2)


def rosen_grad(x):
    return np.array([-2.0 * (1.0 - x[0]) - 400.0 * x[0] * (x[1] - x[0] ** 2),
                     200.0 * (x[1] - x[0] ** 2), 2.0 * x[2]])


FUNCTIONS = [("bowl", bowl, bowl_grad, BOWL_START), ("rosenbrock", rosen, rosen_grad, ROSEN_START)]


def fmt(values):
    return " ".join("%.9g" % v for v in values)


def main():
    rng = np.random.default_rng(20261227)
    lines = ["# Reference numbers of the optimizer tests, written by tools/optimizer_refs.py (scipy)"]
    quats = [np.array([0.0, 0.0, 0.0, 1.0]), np.array([0.0, 0.0, np.sin(np.pi / 4), np.cos(np.pi / 4)])]
    for _ in range(10):
        q = rng.normal(size=4)
        quats.append(q / np.linalg.norm(q))
    for q in quats:
        q = q.astype(np.float32).astype(np.float64)
        m = Rotation.from_quat(q / np.linalg.norm(q)).as_matrix()
        lines.append("Q " + fmt(q) + "  " + fmt(m.flatten(order="F")))
    angles = [np.array([np.pi / 2, 0.0, 0.0]), np.array([0.0, np.pi / 2, 0.0]), np.array([0.0, 0.0, np.pi / 2])]
    for _ in range(10):
        angles.append(rng.uniform(-np.pi, np.pi, size=3))
    for a in angles:
        a = a.astype(np.float32).astype(np.float64)
        m = Rotation.from_euler("ZYX", [-a[0], a[1], -a[2]]).as_matrix()
        lines.append("E " + fmt(a) + "  " + fmt(m.flatten(order="F")))
    for name, f, g, x0 in FUNCTIONS:
        r = minimize(f, x0, jac=g, method="BFGS", options={"gtol": 1e-10})
        lines.append("M %s %d %s  %s" % (name, len(r.x), fmt(r.x), "%.9g" % r.fun))
    with open(OUT, "w") as out:
        out.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
