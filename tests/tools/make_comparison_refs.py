#!/usr/bin/env python3
"""Reference values of the structure comparison tests, from independent
tools (gemmi for the structures and dihedral angles, numpy for the
superpositions), written to tests/data/comparison/ so that the tests need
none of the tools:

- cytc3.pir: three cytochromes c (d1yeb__, d1lfma_, d1cih__) aligned as
  tests/data/cytc.aln aligns them, as template entries of a PIR file;
- refs.txt: one "key value..." line per figure:
    pair_rms N RMS      Kabsch (SVD, double precision) over the CA pairs of
                        d1yeb__ (fixed) and d1lfma_ aligned by cytc.aln
    pos_rms I J N RMS   the position comparison: every structure fitted on
                        the first over its CA pairs, then per pair the CA
                        pairs within CUTOFF A, their number and RMS
    ident I J N PCT     identical aligned residues and the percentage of
                        the shorter sequence
    dih_rms T I J N RMS dihedral type T (2 phi, 3 psi, 4 omega, 5 chi1):
                        RMS of the wrapped differences within the cut-off
                        over the residue pairs where both are defined
    fast_rms RMS        Kabsch over the N, CA, C, O atoms of d1yeb__ and
                        d1cih__ paired by residue index
    fast_d RMS          the same atoms as they stand
    mirror_rms RMS      Kabsch (proper rotations only) of d1yeb__ on its
                        mirror image (x negated), the same atoms
- ssbonds.txt: per trypsin chain of the shared data (and 1KIG_H of
  tests/data) one line "FILE NUM1-NUM2 ...": the residue numbers (with
  insertion codes) of the cysteine pairs whose SG atoms lie closer than
  2.5 A, by gemmi's neighbour search.

Run with a python3 that has gemmi, numpy and Biopython (Debian
python3-gemmi, python3-numpy, python3-biopython):
    python3 tests/tools/make_comparison_refs.py
"""
import gzip
import math
import os

import gemmi
import numpy as np
from Bio import AlignIO

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DATA = os.path.join(ROOT, "tests", "data")
OUT = os.path.join(DATA, "comparison")
CODES = ["d1yeb__", "d1lfma_", "d1cih__"]
CUTOFF = 3.5  # position cut-off of the comparison test
DIH_CUTOFF = {2: 60.0, 3: 60.0, 4: 60.0, 5: 60.0}

CHI1 = {"ARG": "CG", "ASN": "CG", "ASP": "CG", "CYS": "SG", "GLN": "CG", "GLU": "CG", "HIS": "CG",
        "ILE": "CG1", "LEU": "CG", "LYS": "CG", "MET": "CG", "PHE": "CG", "PRO": "CG", "SER": "OG",
        "THR": "OG1", "TRP": "CG", "TYR": "CG", "VAL": "CG1"}


def residues(code):
    # The ATOM records (cut at column 78: some files hold other data in the
    # charge columns), read by gemmi.
    with gzip.open(os.path.join(DATA, code + ".pdb.gz"), "rt", encoding="latin-1") as f:
        text = "".join(l[:78].rstrip("\n") + "\n" for l in f if l.startswith("ATOM  "))
    st = gemmi.read_pdb_string(text)
    st.remove_alternative_conformations()
    chain = st[0][0]
    return [r for r in chain if r.het_flag == "A"]


def atom(res, name):
    a = res.find_atom(name, "*")
    return None if a is None else np.array(a.pos.tolist())


def kabsch(p, q):
    """R, t with R q + t ~ p (p fixed) and the RMS after."""
    cp, cq = p.mean(0), q.mean(0)
    h = (q - cq).T @ (p - cp)
    u, _, vt = np.linalg.svd(h)
    d = np.sign(np.linalg.det(vt.T @ u.T))
    r = vt.T @ np.diag([1, 1, d]) @ u.T
    t = cp - r @ cq
    moved = q @ r.T + t
    return r, t, math.sqrt(((moved - p) ** 2).sum(1).mean())


def dihedral(res_list, i, t):
    r = res_list[i]
    prev = res_list[i - 1] if i > 0 else None
    nxt = res_list[i + 1] if i + 1 < len(res_list) else None
    if t == 2:
        pts = [atom(prev, "C") if prev else None, atom(r, "N"), atom(r, "CA"), atom(r, "C")]
    elif t == 3:
        pts = [atom(r, "N"), atom(r, "CA"), atom(r, "C"), atom(nxt, "N") if nxt else None]
    elif t == 4:
        pts = [atom(prev, "CA") if prev else None, atom(prev, "C") if prev else None, atom(r, "N"), atom(r, "CA")]
    else:
        g = CHI1.get(r.name)
        pts = [atom(r, "N"), atom(r, "CA"), atom(r, "CB"), atom(r, g) if g else None]
    if any(p is None for p in pts):
        return None
    v = [gemmi.Position(*p) for p in pts]
    return math.degrees(gemmi.calculate_dihedral(*v))


def wrapped(a, b):
    d = math.fmod(a, 360.0) - math.fmod(b, 360.0)
    if d < -180.0:
        d += 360.0
    if d > 180.0:
        d -= 360.0
    return d


def ssbonds(path):
    with gzip.open(path, "rt", encoding="latin-1") as f:
        text = "".join(l[:78].rstrip("\n") + "\n" for l in f if l.startswith("ATOM  "))
    st = gemmi.read_pdb_string(text)
    st.remove_alternative_conformations()
    model = st[0]
    ns = gemmi.NeighborSearch(model, st.cell, 5).populate()
    sg = [(ch, res) for ch in model for res in ch if res.name == "CYS" and res.find_atom("SG", "*")]
    pairs = []
    for i, (c1, r1) in enumerate(sg):
        a = r1.find_atom("SG", "*")
        for c2, r2 in sg[i + 1:]:
            b = r2.find_atom("SG", "*")
            if a.pos.dist(b.pos) < 2.5:
                pairs.append("%s-%s" % (str(r1.seqid.num) + r1.seqid.icode.strip(),
                                        str(r2.seqid.num) + r2.seqid.icode.strip()))
    return pairs


def main():
    os.makedirs(OUT, exist_ok=True)
    aln = {rec.id.replace(".pdb", ""): str(rec.seq) for rec in AlignIO.read(os.path.join(DATA, "cytc.aln"), "clustal")}
    rows = [aln[c] for c in CODES]
    # Drop the columns none of the three holds.
    keep = [k for k in range(len(rows[0])) if any(r[k] != "-" for r in rows)]
    rows = ["".join(r[k] for k in keep) for r in rows]
    res = [residues(c) for c in CODES]
    for c, row, rl in zip(CODES, rows, res):
        seq = "".join(gemmi.find_tabulated_residue(r.name).one_letter_code.upper() for r in rl)
        assert seq == row.replace("-", ""), c
    with open(os.path.join(OUT, "cytc3.pir"), "w") as f:
        for c, row in zip(CODES, rows):
            f.write(">P1;%s\nstructureX:%s:FIRST:@:LAST:@::::\n" % (c, c))
            for k in range(0, len(row), 75):
                f.write(row[k:k + 75] + ("*" if k + 75 >= len(row) else "") + "\n")
            f.write("\n")
    # Residue index of each entry at each position (None: gap).
    pos = []
    for row in rows:
        r, col = -1, []
        for ch in row:
            if ch == "-":
                col.append(None)
            else:
                r += 1
                col.append(r)
        pos.append(col)
    npos = len(rows[0])

    def ca_pairs(i, j, coords):
        p, q = [], []
        for k in range(npos):
            a, b = pos[i][k], pos[j][k]
            if a is None or b is None:
                continue
            x, y = coords[i].get(a), coords[j].get(b)
            if x is None or y is None:
                continue
            p.append(x)
            q.append(y)
        return np.array(p), np.array(q)

    ca = [{k: atom(r, "CA") for k, r in enumerate(rl) if atom(r, "CA") is not None} for rl in res]
    lines = []
    p, q = ca_pairs(0, 1, ca)
    _, _, rms = kabsch(p, q)
    lines.append("pair_rms %d %.6f" % (len(p), rms))
    # Every structure on the first, then pairs in the common frame.
    frame = [ca[0]]
    for i in range(1, len(CODES)):
        p, q = ca_pairs(0, i, ca)
        r, t, _ = kabsch(p, q)
        frame.append({k: r @ v + t for k, v in ca[i].items()})
    for i in range(len(CODES)):
        for j in range(i + 1, len(CODES)):
            p, q = ca_pairs(i, j, frame)
            d = np.sqrt(((p - q) ** 2).sum(1))
            d = d[d <= CUTOFF]
            lines.append("pos_rms %d %d %d %.6f" % (i + 1, j + 1, len(d), math.sqrt((d ** 2).mean()) if len(d) else 0.0))
            same = sum(1 for k in range(npos) if pos[i][k] is not None and pos[j][k] is not None
                       and res[i][pos[i][k]].name == res[j][pos[j][k]].name)
            shorter = min(len(res[i]), len(res[j]))
            lines.append("ident %d %d %d %d" % (i + 1, j + 1, same, int(math.floor(100.0 * same / shorter + 0.5))))
            for t, cut in DIH_CUTOFF.items():
                ds = []
                for k in range(npos):
                    a, b = pos[i][k], pos[j][k]
                    if a is None or b is None:
                        continue
                    u, v = dihedral(res[i], a, t), dihedral(res[j], b, t)
                    if u is None or v is None:
                        continue
                    w = wrapped(v, u)
                    if abs(w) <= cut:
                        ds.append(w)
                rms = math.sqrt(sum(x * x for x in ds) / len(ds)) if ds else 0.0
                lines.append("dih_rms %d %d %d %d %.4f" % (t, i + 1, j + 1, len(ds), rms))
    # Main-chain atoms paired by residue index.
    def main_chain(rl):
        return np.array([atom(r, n) for r in rl for n in ("N", "CA", "C", "O")])
    p, q = main_chain(res[0]), main_chain(res[2])
    lines.append("fast_rms %.6f" % kabsch(p, q)[2])
    lines.append("fast_d %.6f" % math.sqrt(((p - q) ** 2).sum(1).mean()))
    lines.append("mirror_rms %.6f" % kabsch(p, p * np.array([-1.0, 1.0, 1.0]))[2])
    with open(os.path.join(OUT, "refs.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    shared = os.path.join(ROOT, "..", "shared", "data", "structures", "trypsins")
    if not os.path.isdir(shared):
        shared = os.path.join(ROOT, "..", "..", "shared", "data", "structures", "trypsins")
    files = [os.path.join(DATA, "1KIG_H.pdb.gz")] + sorted(
        os.path.join(shared, f) for f in os.listdir(shared) if f.endswith(".pdb.gz"))
    with open(os.path.join(OUT, "ssbonds.txt"), "w") as f:
        for path in files:
            name = os.path.basename(path).replace(".pdb.gz", "")
            f.write(" ".join([name] + ssbonds(path)) + "\n")


if __name__ == "__main__":
    main()
