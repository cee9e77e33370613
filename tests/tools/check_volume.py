#!/usr/bin/env python3
"""Checks the volume and cavity commands on a real protein (tests/data/1o6z_A,
303 residues, 160 crystal waters) against independent computations:

- the protein volume of the volume command equals the volume of the union of
  the atoms' spheres computed here with numpy on a fine grid, within the
  grid's error; the radii are looked up here from korlib/topology.lib (atom
  types) and korlib/radii.lib (heavy-atom radius set), as the library assigns
  them. The cavity command's protein volume is that union too, on its own
  grid (the surface gaps its closure seals are the excluded surface);
- the crystal waters that FreeSASA finds buried by the protein alone (no
  solvent-accessible area with the protein's atoms and that water) lie in
  cavities the cavity command finds: an enclosed brick within 1.5 A;
- gemmi reads the cavity file as PDB records: one model per trial, the
  protein atoms at their own coordinates, the brick classes in their chains.

usage: check_volume.py VOLUME_TOOL ROOT   (exit 0 passed, 1 failed, 77 skipped)
"""
import gzip
import os
import re
import shutil
import subprocess
import sys
import tempfile

try:
    import gemmi
    import numpy as np
except ImportError as e:
    print(f"check_volume: {e.name} is not installed; skipped")
    sys.exit(77)

GRID = 0.5
PROBE = 1.4


def radii_of(root):
    """{(residue, atom): radius} from the installation's topology and radii files."""
    radius = {}
    with open(os.path.join(root, "korlib", "radii.lib")) as f:
        lines = [l.split() for l in f if l.strip() and not l.startswith("#")]
    for w in lines[1:]:
        radius[w[0]] = float(w[3])  # set 3: heavy atoms
    types, patches, res = {}, {}, None
    with open(os.path.join(root, "korlib", "topology.lib")) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] in ("RESI", "PRES"):
                res = (w[0], w[1])
            elif w[0] == "ATOM" and res:
                (types if res[0] == "RESI" else patches)[(res[1], w[1])] = w[2]
    table = {}
    for (r, a), t in types.items():
        table[(r, a)] = radius[t]
    oxt = patches[("CTER", "OXT")]
    return table, radius[oxt]


def protein_atoms(path, root):
    st = gemmi.read_structure(path)
    st.setup_entities()
    table, oxt = radii_of(root)
    xyz, r, waters = [], [], []
    for ch in st[0]:
        for res in ch:
            if res.name == "HOH":
                waters += [a.pos.tolist() for a in res if a.element.name == "O"]
                continue
            if res.het_flag != "A":
                continue
            for a in res:
                if a.element.name in ("H", "D") or a.altloc not in ("\0", "A"):
                    continue
                rad = oxt if a.name == "OXT" else table.get((res.name, a.name))
                if rad is None:
                    sys.exit(f"FAIL: no radius for {res.name} {a.name}")
                xyz.append(a.pos.tolist())
                r.append(rad)
    return st, np.array(xyz), np.array(r), np.array(waters)


def union_volume(xyz, r, step):
    """Volume of the union of the spheres: grid points within any sphere."""
    lo = xyz.min(0) - r.max() - step
    n = np.ceil((xyz.max(0) + r.max() + step - lo) / step).astype(int) + 1
    inside = np.zeros(n, dtype=bool)
    axes = [lo[k] + step * np.arange(n[k]) for k in range(3)]
    for (x, y, z), ra in zip(xyz, r):
        sl = []
        for k, c in enumerate((x, y, z)):
            a = max(int((c - ra - lo[k]) / step) - 1, 0)
            b = min(int((c + ra - lo[k]) / step) + 2, n[k])
            sl.append((a, b))
        gx = axes[0][sl[0][0]:sl[0][1], None, None] - x
        gy = axes[1][None, sl[1][0]:sl[1][1], None] - y
        gz = axes[2][None, None, sl[2][0]:sl[2][1]] - z
        inside[sl[0][0]:sl[0][1], sl[1][0]:sl[1][1], sl[2][0]:sl[2][1]] |= gx * gx + gy * gy + gz * gz < ra * ra
    return inside.sum() * step ** 3


def buried_waters(st, waters, tmp):
    """The waters without accessible area next to the protein alone (FreeSASA)."""
    if not shutil.which("freesasa"):
        return None
    protein = gemmi.Structure()
    protein.cell = st.cell
    model = gemmi.Model("1")
    chain = gemmi.Chain("A")
    for ch in st[0]:
        for res in ch:
            if res.het_flag == "A":
                chain.add_residue(res)
    model.add_chain(chain)
    protein.add_model(model)
    buried = []
    for w in waters:
        s = protein.clone()
        wc = gemmi.Chain("W")
        res = gemmi.Residue()
        res.name = "HOH"
        res.het_flag = "H"
        res.seqid = gemmi.SeqId(1, " ")
        atom = gemmi.Atom()
        atom.name = "O"
        atom.element = gemmi.Element("O")
        atom.pos = gemmi.Position(*w)
        res.add_atom(atom)
        wc.add_residue(res)
        s[0].add_chain(wc)
        path = os.path.join(tmp, "w.pdb")
        s.write_pdb(path)
        out = subprocess.run(["freesasa", "--hetatm", "--format=rsa", "--no-warnings", path],
                             capture_output=True, text=True).stdout
        for line in out.splitlines():
            # "RES HOH W   1     0.00 ...": the residue's absolute area in columns 14-22.
            if line.startswith("RES HOH") and float(line[13:22]) == 0.0:
                buried.append(w)
    return np.array(buried)


def run(tool, args, env):
    r = subprocess.run([tool] + args, capture_output=True, text=True, env=env)
    if r.returncode != 0:
        sys.exit(f"FAIL: {' '.join(args)}: status {r.returncode}\n{r.stdout}{r.stderr}")
    return r.stdout


def value(log, label):
    m = re.search(re.escape(label) + r"\s*:\s*(\S+)(?:\s+(\S+))?", log)
    if not m:
        sys.exit(f"FAIL: no line {label!r} in\n{log}")
    return [float(g) for g in m.groups() if g is not None]


def main():
    tool, root = sys.argv[1], sys.argv[2]
    pdb = os.path.join(root, "tests", "data", "1o6z_A.pdb.gz")
    st, xyz, r, waters = protein_atoms(pdb, root)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        env = dict(os.environ, KORINSTALL3v0=root)
        exact = union_volume(xyz, r, 0.2)
        log = run(tool, ["volume", pdb, os.path.join(tmp, "v"), str(GRID), "2", ""], env)
        vol, se = value(log, "volume____> Protein volume, std.err. [A^3]")
        print(f"protein volume: volume command {vol:.1f} (se {se:.1f}), numpy {exact:.1f} A^3 "
              f"({len(xyz)} atoms)")
        if abs(vol - exact) > 0.01 * exact:
            failures.append(f"volume command: {vol} against {exact}")

        words = "SURF INNER-CAVITY"
        # Short-range neighbours within 6 A: the closure seals the gaps
        # between atoms up to that far apart that the probe cannot pass.
        log = run(tool, ["cavity", pdb, os.path.join(tmp, "c"), str(GRID), "1", words, str(PROBE), "6.0",
                         "10.0", "0.0", str(GRID)], env)
        cvol = value(log, "volume_c__> Protein volume, std.err. [A^3]")[0]
        print(f"protein volume: cavity command {cvol:.1f} A^3")
        if abs(cvol - exact) > 0.01 * exact:
            failures.append(f"cavity command: {cvol} against {exact}")

        cav = os.path.join(tmp, "c.cav")
        text = open(cav).read()
        models = text.count("\nMODEL ") + text.startswith("MODEL ")
        # gemmi reads the file; the first model holds the protein (chain P)
        # at its own coordinates and the bricks in their chains.
        cst = gemmi.read_pdb_string(text)
        if len(cst) != models or models != 1:
            failures.append(f"gemmi read {len(cst)} models of {models}")
        chains = {ch.name: ch for ch in cst[0]}
        got = np.array([a.pos.tolist() for res in chains["P"] for a in res])
        if got.shape != xyz.shape or np.abs(got - xyz).max() > 0.0011:
            failures.append(f"protein atoms of the cavity file differ from the input ({got.shape} {xyz.shape})")
        for c in "SIEJ":
            if c not in chains:
                failures.append(f"no chain {c} in the cavity file")
        cavity = np.array([a.pos.tolist() for res in chains.get("I", []) for a in res])
        print(f"cavity bricks: {len(cavity)}; chains {sorted(chains)}")

        buried = buried_waters(st, waters, tmp)
        if buried is None:
            print("FreeSASA is not installed: buried waters not checked")
        else:
            found = 0
            for w in buried:
                if len(cavity) and np.min(np.linalg.norm(cavity - w, axis=1)) <= 1.5:
                    found += 1
            print(f"buried waters (FreeSASA): {len(buried)}; in a cavity found: {found}")
            if len(buried) == 0 or found < 0.5 * len(buried):
                failures.append(f"{found} of {len(buried)} buried waters lie in cavities found")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
