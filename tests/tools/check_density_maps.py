#!/usr/bin/env python3
"""Checks the density maps against independent readers and writers.

- An MRC map that the library writes (the copy EM_map.MRC of a map it has
  read) is read by mrcfile and by gemmi with the grid, voxel size, origin
  and values of the map read.
- Maps written by mrcfile (both byte orders, modes 0 and 2) and by gemmi
  read back with their values.
- An X-PLOR map written here (several title lines) reads, and the copy the
  library writes holds the same values within the five digits of the form.
- The model density of a real structure (1znf) correlates with gemmi's
  density of the same structure at the same resolution.
- The structure docked into gemmi's density of itself, after a rotation and
  a shift, comes back within 1 A C-alpha RMSD.

Usage: check_density_maps.py TOOL ROOT
  TOOL  the density_tool executable
  ROOT  the project root (for tests/data)
Exit status 0 when every check passes, 1 otherwise; skipped (77, with a
note) when mrcfile, gemmi or numpy is missing.
"""
import math
import os
import subprocess
import sys
import tempfile

try:
    import gemmi
    import mrcfile
    import numpy as np
except ImportError:
    if os.path.exists("/usr/bin/python3") and os.path.realpath(sys.executable) != "/usr/bin/python3" \
            and not os.environ.get("KOR_CHECK_REEXEC"):
        os.environ["KOR_CHECK_REEXEC"] = "1"
        os.execv("/usr/bin/python3", ["/usr/bin/python3"] + sys.argv)
    print("check_density_maps: mrcfile, gemmi or numpy is not installed; skipped")
    sys.exit(77)

FAILURES = []


def check(cond, what):
    print(("ok    " if cond else "FAIL  ") + what)
    if not cond:
        FAILURES.append(what)


def run(tool, args):
    r = subprocess.run([tool] + [str(a) for a in args], capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout + r.stderr)
    return r.returncode


def read_map(tool, d, fmt, n, voxel, res, origin, path):
    return run(tool, ["read", d, fmt, n, voxel, res, *origin, path])


def zyx(data_zyx):
    """mrcfile data (section, row, column) as an (x, y, z) array."""
    return np.transpose(np.asarray(data_zyx, dtype=np.float32), (2, 1, 0))


def check_mrc(tool, d):
    n, voxel, origin = 12, 1.75, (-10.5, 3.25, 42.0)
    rng = np.random.default_rng(5)
    values = rng.normal(size=(n, n, n)).astype(np.float32)  # (z, y, x)
    src = os.path.join(d, "src.mrc")
    with mrcfile.new(src, overwrite=True) as m:
        m.set_data(values)
        m.voxel_size = voxel
    check(read_map(tool, d, "MRC", n, voxel, 4.0, origin, src) == 0, "an MRC map of mrcfile is read")
    out = os.path.join(d, "EM_map.MRC")
    with mrcfile.open(out, permissive=False) as m:
        check(np.array_equal(m.data, values), "mrcfile reads the library's map with the values read")
        vs = m.voxel_size
        check(abs(vs.x - voxel) < 1e-6 and abs(vs.z - voxel) < 1e-6, "mrcfile: the voxel size")
        o = m.header.origin
        check(abs(o.x - origin[0]) < 1e-6 and abs(o.y - origin[1]) < 1e-6 and abs(o.z - origin[2]) < 1e-6,
              "mrcfile: the origin")
    g = gemmi.read_ccp4_map(out)
    g.setup(float("nan"))
    arr = np.array(g.grid, copy=False)  # (x, y, z)
    check(arr.shape == (n, n, n) and np.array_equal(arr, zyx(values)), "gemmi reads the library's map")
    check(abs(g.grid.unit_cell.a - n * voxel) < 1e-4, "gemmi: the cell")
    check(all(abs(g.header_float(50 + k) - origin[k]) < 1e-6 for k in range(3)), "gemmi: the origin")

    # Maps of other programs: both byte orders, modes 0 and 2.
    cases = [("little, mode 2", values, "<"), ("big, mode 2", values, ">"),
             ("little, mode 0", rng.integers(-128, 128, size=(n, n, n)).astype(np.int8), "<"),
             ("big, mode 0", rng.integers(-128, 128, size=(n, n, n)).astype(np.int8), ">")]
    for what, data, order in cases:
        f = os.path.join(d, "o.mrc")
        with mrcfile.new(f, overwrite=True) as m:
            m.set_data(data.astype(data.dtype.newbyteorder(order)))
        ok = read_map(tool, d, "MRC", n, voxel, 4.0, origin, f) == 0
        with mrcfile.open(out) as m:
            ok = ok and np.array_equal(m.data, data.astype(np.float32))
        check(ok, "a map of mrcfile (%s) reads back" % what)
    gm = gemmi.Ccp4Map()
    gm.grid = gemmi.FloatGrid(np.ascontiguousarray(zyx(values)), gemmi.UnitCell(n * voxel, n * voxel, n * voxel,
                                                                                 90, 90, 90),
                              gemmi.SpaceGroup("P1"))
    gm.update_ccp4_header(2)
    f = os.path.join(d, "g.mrc")
    gm.write_ccp4_map(f)
    ok = read_map(tool, d, "MRC", n, voxel, 4.0, origin, f) == 0
    with mrcfile.open(out) as m:
        ok = ok and np.array_equal(m.data, values)
    check(ok, "a map of gemmi reads back")


def write_xplor(path, values_zyx, titles):
    n = values_zyx.shape[0]
    with open(path, "w") as f:
        f.write("\n%8d !NTITLE\n" % len(titles))
        for t in titles:
            f.write(" REMARKS %s\n" % t)
        f.write(("%8d" * 9 + "\n") % (n, 0, n - 1, n, 0, n - 1, n, 0, n - 1))
        f.write("%12.5E%12.5E%12.5E%12.5E%12.5E%12.5E\n" % (n, n, n, 90, 90, 90))
        f.write("ZYX\n")
        for k in range(n):
            f.write("%8d\n" % k)
            flat = values_zyx[k].reshape(-1)  # y, then x fastest
            for s in range(0, flat.size, 6):
                f.write("".join("%12.5E" % v for v in flat[s:s + 6]) + "\n")
        f.write("%8d\n" % -9999)


def read_xplor(path, n):
    with open(path) as f:
        lines = f.read().split("\n")
    nt = int(lines[1][:8])
    p = 2 + nt + 3
    out = np.zeros((n, n, n))
    for k in range(n):
        assert int(lines[p][:8]) == k
        p += 1
        vals = []
        while len(vals) < n * n:
            line = lines[p]
            vals += [float(line[i:i + 12]) for i in range(0, len(line), 12)]
            p += 1
        out[k] = np.array(vals).reshape(n, n)
    return out


def check_xplor(tool, d):
    n = 7
    values = np.random.default_rng(2).uniform(-50, 50, size=(n, n, n))
    src = os.path.join(d, "src.xplor")
    write_xplor(src, values, ["first title", "second title", "third"])
    check(read_map(tool, d, "XPLOR", n, 2.0, 4.0, (1, 2, 3), src) == 0, "an X-PLOR map of three titles is read")
    back = read_xplor(os.path.join(d, "EM_map.XPLOR"), n)
    check(np.allclose(back, values, rtol=5.01e-5, atol=0), "the library's X-PLOR copy holds the values in 5 digits")


def structure_in_box(root):
    st = gemmi.read_structure(os.path.join(root, "tests", "data", "1znf.pdb"))
    st.remove_hydrogens()
    return st


def gemmi_density(st, n, voxel, origin, resolution):
    """gemmi's X-ray density of the structure on the box of n points from origin, blurred to a Gaussian of the
    resolution's width (FWHM)."""
    s = st.clone()
    for m in s:
        for ch in m:
            for r in ch:
                for a in r:
                    a.pos = gemmi.Position(a.pos.x - origin[0], a.pos.y - origin[1], a.pos.z - origin[2])
                    a.b_iso = 0.0
    L = n * voxel
    s.cell = gemmi.UnitCell(L, L, L, 90, 90, 90)
    s.spacegroup_hm = "P 1"
    dc = gemmi.DensityCalculatorX()
    dc.d_min = resolution
    sigma = 0.42466089 * resolution
    dc.blur = 8 * math.pi ** 2 * sigma ** 2
    dc.grid.unit_cell = s.cell
    dc.grid.spacegroup = gemmi.SpaceGroup("P1")
    dc.grid.set_size(n, n, n)
    dc.add_model_density_to_grid(s[0])
    dc.grid.symmetrize_sum()
    return np.array(dc.grid, copy=True)  # (x, y, z)


def write_mrc(path, arr_xyz, voxel):
    with mrcfile.new(path, overwrite=True) as m:
        m.set_data(np.ascontiguousarray(np.transpose(arr_xyz, (2, 1, 0)).astype(np.float32)))
        m.voxel_size = voxel


def box_around(st, n, voxel):
    c = st[0].calculate_center_of_mass()
    half = (n - 1) * voxel / 2.0
    return (c.x - half, c.y - half, c.z - half), c


def check_model_density(tool, root, d):
    st = structure_in_box(root)
    n, voxel, res = 32, 1.2, 4.0
    origin, _ = box_around(st, n, voxel)
    ref = gemmi_density(st, n, voxel, origin, res)
    ones = os.path.join(d, "ones.mrc")
    write_mrc(ones, np.ones((n, n, n)), voxel)
    pdb = os.path.join(d, "native.pdb")
    st.write_pdb(pdb)
    ok = run(tool, ["search", d, "MRC", n, voxel, res, *origin, ones, "SPECIFIC", "NONE", 0, 90, pdb]) == 0
    check(ok, "the model density of 1znf is written")
    if not ok:
        return
    with mrcfile.open(os.path.join(d, "native_init.MRC")) as m:
        ours = zyx(m.data)
    r = float(np.corrcoef(ours.reshape(-1), ref.reshape(-1))[0, 1])
    print("      correlation with gemmi's density at %.1f A: %.4f" % (res, r))
    check(r > 0.95, "the model density correlates with gemmi's (%.4f)" % r)


def check_docking(tool, root, d):
    st = structure_in_box(root)
    n, voxel, res = 36, 1.5, 5.0
    origin, com = box_around(st, n, voxel)
    mapfile = os.path.join(d, "sim.mrc")
    write_mrc(mapfile, gemmi_density(st, n, voxel, origin, res), voxel)
    native = [a.pos for r in st[0][0] for a in r if a.name == "CA"]
    # Turned by 35, 60 and 110 degrees about the centre of mass and moved.
    moved = st.clone()
    ang = [math.radians(a) for a in (35, 60, 110)]
    rx = np.array([[1, 0, 0], [0, math.cos(ang[0]), -math.sin(ang[0])], [0, math.sin(ang[0]), math.cos(ang[0])]])
    ry = np.array([[math.cos(ang[1]), 0, math.sin(ang[1])], [0, 1, 0], [-math.sin(ang[1]), 0, math.cos(ang[1])]])
    rz = np.array([[math.cos(ang[2]), -math.sin(ang[2]), 0], [math.sin(ang[2]), math.cos(ang[2]), 0], [0, 0, 1]])
    R = rz @ ry @ rx
    for r in moved[0][0]:
        for a in r:
            p = np.array([a.pos.x - com.x, a.pos.y - com.y, a.pos.z - com.z])
            q = R @ p + np.array([com.x + 11.0, com.y - 7.0, com.z + 4.0])
            a.pos = gemmi.Position(*q)
    pdb = os.path.join(d, "moved.pdb")
    moved.write_pdb(pdb)
    ok = run(tool, ["search", d, "MRC", n, voxel, res, *origin, mapfile, "CENTER", "RANDOM", 2, 10, pdb]) == 0
    check(ok, "the turned and moved structure is docked")
    if not ok:
        return
    best = gemmi.read_structure(os.path.join(d, "moved_1_1.pdb"))
    got = [a.pos for r in best[0][0] for a in r if a.name == "CA"]
    if len(got) != len(native):
        check(False, "the docked pose has the structure's C-alpha atoms")
        return
    rmsd = math.sqrt(sum(p.dist(q) ** 2 for p, q in zip(native, got)) / len(native))
    print("      C-alpha RMSD of the docked pose: %.3f A" % rmsd)
    check(rmsd < 1.0, "the docked pose is within 1 A C-alpha RMSD (%.3f)" % rmsd)


def main():
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    tool, root = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory() as d:
        check_mrc(tool, d)
        check_xplor(tool, d)
        check_model_density(tool, root, d)
        check_docking(tool, root, d)
    if FAILURES:
        print("%d check(s) failed" % len(FAILURES))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
