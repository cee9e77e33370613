#!/usr/bin/python3
"""Writes the reference motion of a free rigid rotor, integrated with scipy's
solve_ivp, for the rigid-body dynamics tests:

  tests/data/rigid_rotor_refs.txt
    A x y z        one line per atom of the body (A, atom mass 0.012011 kg/mol)
    W wx wy wz     the initial angular velocity in the model frame (1/fs)
    S dt nsteps    the time step (fs) and the number of steps of the run
    T t  x1 y1 z1  x2 y2 z2 ...   the atoms' positions at time t (fs)

The body spins freely about its centre of mass (no force, no torque): the
model-frame angular momentum L = I(t) w is constant, I(t) = R I0 R^T, and
dR/dt = [w]x R with w = I(t)^-1 L. Integrated with DOP853 at a relative
tolerance of 1e-12. Run it with the Debian python3 (python3-scipy); the
output is committed.
"""
import os

import numpy as np
from scipy.integrate import solve_ivp

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "tests", "data", "rigid_rotor_refs.txt")

MASS = 0.012011
# An asymmetric body of five atoms (three distinct principal moments), its
# axes not those of the model.
ATOMS = np.array([[1.2, 0.3, -0.4], [-0.8, 1.1, 0.2], [0.1, -1.3, 0.9], [-0.6, -0.2, -1.4], [2.0, 0.9, 0.7]])
OMEGA = np.array([0.004, -0.0025, 0.006])
DT = 1.0
NSTEPS = 4000
EVERY = 200


def skew(w):
    return np.array([[0.0, -w[2], w[1]], [w[2], 0.0, -w[0]], [-w[1], w[0], 0.0]])


def main():
    com = ATOMS.mean(axis=0)
    r0 = ATOMS - com
    i0 = MASS * sum(np.dot(p, p) * np.eye(3) - np.outer(p, p) for p in r0)
    l = i0 @ OMEGA

    def rhs(_t, y):
        rot = y.reshape(3, 3)
        w = np.linalg.solve(rot @ i0 @ rot.T, l)
        return (skew(w) @ rot).ravel()

    times = np.arange(0, NSTEPS + 1, EVERY) * DT
    sol = solve_ivp(rhs, (0.0, times[-1]), np.eye(3).ravel(), method="DOP853", t_eval=times, rtol=1e-12,
                    atol=1e-14)
    assert sol.success
    with open(OUT, "w") as f:
        for p in ATOMS:
            f.write("A %.17g %.17g %.17g\n" % tuple(p))
        f.write("W %.17g %.17g %.17g\n" % tuple(OMEGA))
        f.write("S %.17g %d\n" % (DT, NSTEPS))
        for k, t in enumerate(sol.t):
            rot = sol.y[:, k].reshape(3, 3)
            pos = (rot @ r0.T).T + com
            f.write("T %.17g " % t + " ".join("%.17g" % v for v in pos.ravel()) + "\n")


if __name__ == "__main__":
    main()
