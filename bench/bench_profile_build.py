#!/usr/bin/env python3
"""Profile building next to jackhmmer, in one run: the 20 queries of
eval_profile_search.py (three iterations each) against its database (the
4,504 shared chains and 1,000 shuffled decoys), our driver
(bench_profile_build, the front end's settings) over all queries against
jackhmmer (-N 3, one thread) over the same queries and database, timed as
whole processes by farm-bench in turns; the ratio is ours over jackhmmer's.

With --reference PROGRAM (another build of bench_profile_build) every
query's score table and profile are compared byte for byte with that
program's first, and the reference is timed against ours as well.

usage: bench_profile_build.py [--program PATH] [--reference PATH] [--runs N]
Exit 77 without the shared data, jackhmmer or farm-bench; 1 when an output
differs from the reference's.
"""
import argparse
import filecmp
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

import eval_profile_search as eps


def script(commands):
    """The commands in turn as one shell text, their output thrown away."""
    return "; ".join(c + " > /dev/null" for c in commands)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "bench_profile_build"))
    ap.add_argument("--reference")
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    if eps.PAIRS is None:
        print("skipped: no shared data")
        return 77
    for prog in ("jackhmmer", "farm-bench"):
        if not shutil.which(prog):
            print(f"skipped: {prog} is not installed")
            return 77
    with tempfile.TemporaryDirectory() as work:
        db, seqs, _, queries, _ = eps.setup(work)
        ours, jack, ref = [], [], []
        for q in queries:
            qfile = os.path.join(work, q + ".fa")
            with open(qfile, "w") as fh:
                fh.write(">%s\n%s\n" % (q, seqs[q]))
            ours.append(" ".join(shlex.quote(x) for x in (a.program, db, q, str(eps.ITERATIONS), "-", "0.001", "-")))
            jack.append(" ".join(shlex.quote(x) for x in ("jackhmmer", "-N", str(eps.ITERATIONS), "--cpu", "1", "-o",
                                                          os.devnull, "--tblout", os.path.join(work, "j.tbl"),
                                                          qfile, db)))
            if a.reference:
                ref.append(ours[-1].replace(shlex.quote(a.program), shlex.quote(a.reference), 1))
        print(f"{len(queries)} queries, {eps.ITERATIONS} iterations, database {db}")
        if a.reference:
            differ = 0
            for q in queries:
                out = {}
                for name, prog in (("ours", a.program), ("ref", a.reference)):
                    s, p = (os.path.join(work, f"{q}.{name}.{x}") for x in ("scores", "prf"))
                    subprocess.run([prog, db, q, str(eps.ITERATIONS), s, "0.001", p], check=True,
                                   stdout=subprocess.DEVNULL)
                    out[name] = (s, p)
                same = all(filecmp.cmp(x, y, shallow=False) for x, y in zip(out["ours"], out["ref"]))
                differ += not same
                print(f"{q}: score table and profile {'identical' if same else 'DIFFER'}")
            if differ:
                return 1
        pairs = [("jackhmmer", jack)] + ([("the reference", ref)] if a.reference else [])
        for label, other in pairs:
            r = subprocess.run(["farm-bench", "-n", str(a.runs), "--timeout", "900", "--vs",
                                "sh -c " + shlex.quote(script(other)), "--", "sh", "-c", script(ours)],
                               capture_output=True, text=True)
            print(f"== profile building, all queries (A) against {label} (B)\n" + r.stdout + r.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
