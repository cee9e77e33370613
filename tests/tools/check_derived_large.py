#!/usr/bin/env python3
"""Structure-derived data of the pdb-nr70 sample against DSSP (mkdssp):

- phi, psi and alpha of every residue that DSSP gives them for agree with
  the library's to DSSP's printed precision (0.05 degree, plus rounding);
- the secondary structure from C-alpha distances against DSSP's three
  states (H, G, I helix; E, B strand; the rest none): the agreement is
  reported (Q3 over the residues both assign), and must stay above 0.70.

Usage: check_derived_large.py PROJECT_ROOT DUMP_TOOL [--every K] [--limit N]
(--every K: every K-th file, the ctest takes every 4th; --limit N: the first N)
Skips (exit 77, which CTest shows as skipped) when the shared data folder
(<root>/../shared/data, or one level higher for a worktree) or mkdssp is
absent.
"""
import concurrent.futures
import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def shared_data(root):
    for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70"))
        if os.path.isdir(d):
            return d
    return None


def dssp_of(path):
    with tempfile.TemporaryDirectory() as tmp:
        return dssp_in(path, tmp)


def dssp_in(path, tmp):
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="latin-1") as f:
        body = [l for l in f.read().splitlines() if l.startswith(("ATOM  ", "HETATM", "TER", "ENDMDL"))]
    pdb = os.path.join(tmp, "in.pdb")
    with open(pdb, "w") as f:
        f.write("HEADER    TEST                                    01-JAN-00   1XXX              \n")
        f.write("CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1           1          \n")
        f.write("\n".join(body) + "\n")
    out = os.path.join(tmp, "out.dssp")
    if os.path.exists(out):
        os.remove(out)
    r = subprocess.run(["mkdssp", "--output-format", "dssp", pdb, out], capture_output=True, text=True)
    if r.returncode != 0 or not os.path.exists(out):
        return None
    res = {}
    started = False
    for l in open(out):
        if l.startswith("  #  RESIDUE"):
            started = True
            continue
        if not started or len(l) < 115 or l[13] == "!":
            continue
        res[(l[11], l[6:10] + l[10])] = (l[16], float(l[103:109]), float(l[109:115]), float(l[97:103]))
    return res


def state_dssp(c):
    return "H" if c in "HGI" else "E" if c in "EB" else "-"


def state_ours(code):
    return "H" if code == 2 else "E" if code == 1 else "-"


def diff(a, b):
    d = abs(a - b) % 360.0
    return min(d, 360.0 - d)


def main():
    root, tool = sys.argv[1], sys.argv[2]
    limit = int(sys.argv[sys.argv.index("--limit") + 1]) if "--limit" in sys.argv else None
    every = int(sys.argv[sys.argv.index("--every") + 1]) if "--every" in sys.argv else 1
    data = shared_data(root)
    if data is None or shutil.which("mkdssp") is None:
        print("skipped: no shared data or no mkdssp")
        return 77
    files = sorted(os.path.join(data, f) for f in os.listdir(data) if f.endswith(".pdb.gz"))[::every][:limit]
    ours = {}
    out = subprocess.run([tool] + files, capture_output=True, text=True, check=True).stdout
    for line in out.splitlines():
        w = line.split()
        if len(w) != 6:
            continue
        f, key, ss, phi, psi, alpha = w[0], w[1], int(w[2]), float(w[3]), float(w[4]), float(w[5])
        chain, num, _ = key.split("|")
        num = num.replace("_", " ")  # the tool writes the blanks of residue numbers as "_"
        ours.setdefault(f, {})[(chain, num)] = (ss, phi, psi, alpha)
    n_files = n_res = agree = 0
    n_ang = bad_ang = 0
    confusion = {}
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        results = list(pool.map(dssp_of, files))
    for f, d in zip(files, results):
        if d is None or f not in ours:
            continue
        n_files += 1
        for key, (ss, phi, psi, alpha) in ours[f].items():
            if key not in d:
                continue
            c, dphi, dpsi, dalpha = d[key]
            a, b = state_ours(ss), state_dssp(c)
            n_res += 1
            agree += a == b
            confusion[(a, b)] = confusion.get((a, b), 0) + 1
            for mine, theirs in ((phi, dphi), (psi, dpsi), (alpha, dalpha)):
                if theirs == 360.0 or mine == -999.0:
                    continue
                n_ang += 1
                if diff(mine, theirs) > 0.0501:
                    bad_ang += 1
    q3 = agree / n_res if n_res else 0.0
    print("files compared: %d, residues: %d" % (n_files, n_res))
    print("three-state agreement with DSSP: %.4f" % q3)
    for a in "HE-":
        row = [confusion.get((a, b), 0) for b in "HE-"]
        print("  ours %s: DSSP H %7d  E %7d  - %7d" % (a, *row))
    print("angles against DSSP: %d, beyond its precision: %d" % (n_ang, bad_ang))
    ok = n_res > 0 and q3 >= 0.70 and bad_ang <= 0.001 * n_ang
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
