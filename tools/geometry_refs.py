#!/usr/bin/python3
"""Prints the reference values of the linear-algebra tests (eigen
decomposition, inverse and determinant) computed in double precision with
numpy from the single-precision inputs. Run once; the output is pasted into
tests/unit/numerics/test_algebra_routines_linalg.cpp. Needs numpy; the tests do not."""
import numpy as np

rng = np.random.default_rng(20240611)


def f32(a):
    return np.asarray(a, dtype=np.float32)


def flit(v):
    t = "%.9g" % v
    if "." not in t and "e" not in t:
        t += ".0"
    return t + "f"


def cpp(vals):
    return ", ".join(flit(v) for v in np.asarray(vals, dtype=np.float64).ravel(order="F"))


def cppd(vals):
    return ", ".join("%.17g" % v for v in np.asarray(vals, dtype=np.float64).ravel(order="F"))


def sym_cases():
    out = []
    for n in (3, 4, 5, 6):
        a = rng.uniform(-5, 5, (n, n))
        out.append(("random %d" % n, f32((a + a.T) / 2)))
    q, _ = np.linalg.qr(rng.normal(size=(3, 3)))
    out.append(("double eigenvalue", f32(q @ np.diag([1.0, 1.0, 3.0]) @ q.T)))
    q4, _ = np.linalg.qr(rng.normal(size=(4, 4)))
    out.append(("triple eigenvalue", f32(q4 @ np.diag([-2.0, 5.0, 5.0, 5.0]) @ q4.T)))
    u = rng.normal(size=4)
    out.append(("rank one", f32(np.outer(u, u))))
    out.append(("zero", f32(np.zeros((3, 3)))))
    out.append(("multiple of identity", f32(2.5 * np.eye(4))))
    out.append(("wide spread", f32(q @ np.diag([1.0e4, 1.0, 1.0e-3]) @ q.T)))
    a = rng.uniform(-1, 1, (4, 4))
    m = f32((a + a.T) / 2)
    m[0, 0] = m[1, 1] = m[2, 2] = m[3, 3] = 0.0
    out.append(("zero diagonal", m))
    return out


def inv_cases():
    out = []
    for n in (3, 4, 6):
        out.append(("random %d" % n, f32(rng.uniform(-3, 3, (n, n)) + n * np.eye(n) * 0.5)))
    out.append(("needs row exchanges", f32([[0, 2, 1], [1, 0, 3], [4, 1, 0]])))
    out.append(("hilbert 4", f32([[1.0 / (i + j + 1) for j in range(4)] for i in range(4)])))
    out.append(("badly scaled rows", f32(np.diag([1e-6, 1.0, 1e6]) @ rng.uniform(1, 2, (3, 3)))))
    return out


def singular_cases():
    b = rng.uniform(-2, 2, (4, 3))
    c = rng.uniform(-2, 2, (3, 4))
    return [
        ("zero pivot", f32([[1, 2], [2, 4]])),
        ("rank two", f32([[1, 2, 3], [4, 5, 6], [7, 8, 9]])),
        ("rank three of four", f32(b @ c)),
        ("equal rows", f32([[1.5, -2.0, 0.25], [3.0, 1.0, 7.0], [1.5, -2.0, 0.25]])),
    ]


print("// symmetric: name, n, matrix (column-major), eigenvalues (decreasing), eigenvectors")
for name, m in sym_cases():
    w, v = np.linalg.eigh(m.astype(np.float64))
    order = np.argsort(-w, kind="stable")
    w, v = w[order], v[:, order]
    n = m.shape[0]
    print('{"%s", %d, {%s},\n {%s},\n {%s}},' % (name, n, cpp(m), cppd(w), cppd(v)))

print("// invertible: name, n, matrix, inverse, determinant")
for name, m in inv_cases():
    md = m.astype(np.float64)
    print('{"%s", %d, {%s},\n {%s}, %.17g},' % (name, m.shape[0], cpp(m), cppd(np.linalg.inv(md)), np.linalg.det(md)))

print("// singular: name, n, matrix")
for name, m in singular_cases():
    print('{"%s", %d, {%s}},' % (name, m.shape[0], cpp(m)))
