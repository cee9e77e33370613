#!/usr/bin/env python3
"""Checks the superposed structure files and the per-pair lines of the
multiple alignment command's quality report on the three cytochrome c
domains of tests/data, with gemmi and numpy as the independent judges.

The command runs with the structures superposed on the first one before the
report (as the quality option does in the tool), writes its fitted files and
prints one line per pair. For every entry after the first, the file written
beside its atom file must hold every ATOM and HETATM record of that file,
read with gemmi, and lie where the least-squares superposition on entry 1
through the alignment puts it: the C-alpha RMSD of the aligned pairs as
written equals the RMSD of numpy's optimal superposition of the original
files, and the pairs within the cut-off as written are the count the pair
line reports. The input files stay as they were.

usage: check_qalign_fit.py TOOL ROOT     (TOOL: the build's eval_qalign program)
Exit 77 (skipped) without numpy or gemmi.
"""
import gzip
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

CUTOFF = 3.5
NAMES = ["d1lfma_", "d1yeb__", "d1cih__"]
# "(2i7,1x,a6,1x,a6,1x,2i7,2f8.3)"
PAIR_LINE = re.compile(r"^([ \d]{7})([ \d]{7}) (.{6}) (.{6}) ([ \d]{7})([ \d-]{7})([ \d.]{8})([ \d.]{8})$")


def read_rows(text):
    rows, name = {}, None
    for line in text.splitlines():
        if line.startswith(">"):
            name = line[1:].split()[0]
            rows[name] = ""
        elif name:
            rows[name] += line.strip().upper()
    return rows


def main():
    tool, root = sys.argv[1], sys.argv[2]
    try:
        import gemmi
        import numpy as np
    except ImportError:
        print("SKIPPED: numpy or gemmi is not installed")
        return 77

    def ca_of(path):
        """C-alpha positions of the first model's residues, in order (None
        where a residue has none)."""
        # Columns 79-80 (the charge) hold other data in some of these files.
        with open(path) as f:
            st = gemmi.read_pdb_string("".join(ln.rstrip("\n")[:78] + "\n" for ln in f))
        out = []
        for chain in st[0]:
            for res in chain:
                if res.het_flag != "A":
                    continue
                ca = res.find_atom("CA", "*")
                out.append(None if ca is None else np.array(ca.pos.tolist()))
        return out

    def kabsch_rmsd(p, q):
        pc, qc = p - p.mean(0), q - q.mean(0)
        u, _, vt = np.linalg.svd(qc.T @ pc)
        d = np.sign(np.linalg.det(u @ vt))
        m = u @ np.diag([1.0, 1.0, d]) @ vt
        return float(np.sqrt(((qc @ m - pc) ** 2).sum(1).mean()))

    def records(path):
        with open(path) as f:
            return [ln.rstrip("\n") for ln in f if ln.startswith(("ATOM  ", "HETATM"))]

    data = os.path.join(root, "tests", "data")
    work = tempfile.mkdtemp(prefix="korvanel_check_qalign_fit_")
    failures = []
    try:
        files = {}
        for n in NAMES:
            files[n] = os.path.join(work, n + ".pdb")
            with gzip.open(os.path.join(data, n + ".pdb.gz"), "rb") as src, open(files[n], "wb") as dst:
                dst.write(src.read())
        sums = {n: hashlib.sha256(open(files[n], "rb").read()).hexdigest() for n in NAMES}
        pir = os.path.join(work, "family.pir")
        with open(pir, "w") as f:
            for n in NAMES:
                f.write(f">P1;{n}\nstructureX:{n}.pdb:FIRST:@:END:@::::\n*\n\n")
        r = subprocess.run([tool, pir, "--order", "TREE", "--atoms", work, "--quality", "--rms", str(CUTOFF),
                            "--write-fit", "--pair-lines"], capture_output=True, text=True)
        if r.returncode != 0:
            print(r.stderr)
            return 1
        head = r.stdout[:r.stdout.find("\n>") + 1] if "\n>" in r.stdout else ""
        rows = read_rows(r.stdout)
        cas = {n: ca_of(files[n]) for n in NAMES}
        if any(len(cas[n]) != len(rows.get(n, "").replace("-", "")) for n in NAMES):
            print("FAILED: the rows do not hold the structures' residues")
            return 1
        lines = [ln for ln in head.splitlines() if ln.strip()]
        pairs = {}
        for ln in lines:
            m = PAIR_LINE.match(ln)
            if not m:
                failures.append(f"a pair line out of its format: {ln!r}")
                continue
            i, j = int(m.group(1)), int(m.group(2))
            pairs[(i, j)] = (m.group(3), m.group(4), int(m.group(5)), int(m.group(6)), float(m.group(7)),
                             float(m.group(8)))
        if sorted(pairs) != [(1, 2), (1, 3), (2, 3)]:
            failures.append(f"pair lines for {sorted(pairs)}")
        for (i, j), (ci, cj, count, _, perc, _) in sorted(pairs.items()):
            a, b = NAMES[i - 1], NAMES[j - 1]
            if (ci, cj) != (a[:6], b[:6]):
                failures.append(f"pair {i} {j}: codes {ci!r} {cj!r}")
            want = 100.0 * count / min(len(cas[a]), len(cas[b]))
            if abs(perc - want) > 0.001:
                failures.append(f"pair {i} {j}: percentage {perc}, expected {want:.3f}")
        ref = NAMES[0]
        for j, n in enumerate(NAMES[1:], start=2):
            fit = os.path.join(work, n + ".fit")
            if not os.path.exists(fit):
                failures.append(f"{n}: no superposed file")
                continue
            got, given = records(fit), records(files[n])
            if len(got) != len(given) or any(g[:30] != o[:30] or g[54:] != o[54:].rstrip() for g, o in
                                             zip(got, given)):
                failures.append(f"{n}: the superposed file does not hold the records of its atom file")
            moved = ca_of(fit)
            ia = ib = 0
            p, q, w = [], [], []
            for x, y in zip(rows[ref], rows[n]):
                ia += x != "-"
                ib += y != "-"
                if x != "-" and y != "-" and cas[ref][ia - 1] is not None and cas[n][ib - 1] is not None:
                    p.append(cas[ref][ia - 1])
                    q.append(cas[n][ib - 1])
                    w.append(moved[ib - 1])
            p, q, w = np.array(p), np.array(q), np.array(w)
            as_written = float(np.sqrt(((w - p) ** 2).sum(1).mean()))
            optimal = kabsch_rmsd(p, q)
            within = int((np.sqrt(((w - p) ** 2).sum(1)) <= CUTOFF).sum())
            reported = pairs.get((1, j), (None, None, -1))[2]
            print(f"{n} on {ref}: C-alpha RMSD as written {as_written:.4f}, optimal {optimal:.4f}; "
                  f"within {CUTOFF} A as written {within}, reported {reported}")
            if abs(as_written - optimal) > 0.005:
                failures.append(f"{n}: RMSD as written {as_written:.4f}, optimal {optimal:.4f}")
            if abs(within - reported) > 1:
                failures.append(f"{n}: {within} pairs within the cut-off as written, {reported} reported")
        for n in NAMES:
            if hashlib.sha256(open(files[n], "rb").read()).hexdigest() != sums[n]:
                failures.append(f"{n}: the atom file was changed")
        leftovers = [f for f in os.listdir(work) if re.search(r"\.fit\.\w{6}$", f)]
        if leftovers:
            failures.append(f"temporary files left: {leftovers}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
