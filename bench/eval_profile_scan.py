#!/usr/bin/python3
"""Does the profile-profile scan rank the true family first?

20 families of pdb-nr70-pairs (the queries of eval_profile_search.py): for
each, a profile built (two iterations) from one partner chain of the query
goes into the scanned list, with 200 single-sequence profiles of chains of
other families as the background; the query's own profile (two
iterations) is then scanned against the list through its PSSM database.
Reported: how many queries get their family's profile at rank 1 (by
E-value), for the score types CONS_BY_MAXPSSM and CCMAT.

  eval_profile_scan.py BUILD_DIR [WORK_DIR]

Needs ../shared/data beside the project root (exit 77 without it).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import eval_profile_search as eps  # noqa: E402


def build(build_dir, db, code, iterations, out):
    subprocess.run([os.path.join(build_dir, "bench", "bench_profile_build"), db, code, str(iterations), "-",
                    "0.001", out], check=True, stdout=subprocess.DEVNULL)


def main():
    if not os.path.isdir(eps.PAIRS):
        print("shared data not found beside the project: skipped")
        return 77
    build_dir = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="scaneval")
    os.makedirs(work, exist_ok=True)
    db, seqs, decoys, queries, partners = eps.setup(work)
    rng = random.Random(99)
    family_of = {}
    lib = []
    for q in queries:
        p = sorted(k for k in partners[q] if k != "_c")[0]
        out = os.path.join(work, "fam_%s.prf" % p)
        build(build_dir, db, p, 2, out)
        family_of[q] = os.path.basename(out)
        lib.append(out)
    related = set()
    for q in queries:
        related |= {k for k in partners[q] if k != "_c"} | {q}
    for code in rng.sample(sorted(c for c in seqs if c not in related and c not in partners), 200):
        out = os.path.join(work, "bg_%s.prf" % code)
        build(build_dir, db, code, 0, out)
        lib.append(out)
    with open(os.path.join(work, "list"), "w") as fh:
        fh.write("\n".join(lib) + "\n")
    for score_type in ("CONS_BY_MAXPSSM", "CCMAT"):
        first = 0
        for q in queries:
            qp = os.path.join(work, "query_%s.prf" % q)
            if not os.path.exists(qp):
                build(build_dir, db, q, 2, qp)
            run = os.path.join(work, "run_" + q)
            os.makedirs(run, exist_ok=True)
            subprocess.run([os.path.join(build_dir, "bench", "bench_profile_scan"), os.path.join(work, "list"), qp,
                            run, score_type], check=True, stdout=subprocess.DEVNULL)
            rows = []
            with open(os.path.join(run, "scan.scores")) as fh:
                for line in fh:
                    f = line.split()
                    rows.append((float(f[7]), -float(f[5]), f[2]))
            rows.sort()
            ok = rows[0][2] == family_of[q]
            first += ok
            print("%s %s rank1=%s E=%.3g %s" % (score_type, q, rows[0][2], rows[0][0], "ok" if ok else "MISSED"),
                  flush=True)
        print("%s: true family first for %d of %d queries" % (score_type, first, len(queries)))
    if len(sys.argv) <= 2:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
