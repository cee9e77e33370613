#!/usr/bin/env python3
"""Profile building over the shared chains, a quick form of
bench/eval_profile_search.py (which also runs the peer searches on the whole
set): the first queries of its fixed draw, each built with three iterations
against a database of the queries, their known partners (pdb-nr70-pairs),
other chains drawn at random and shuffled decoys.

Fails when the sensitivity at 1 % false positives (partners scoring better
than the query's best 1 % of decoys, over all partners) falls below
--min-sensitivity, or when a decoy reaches the E-value cut-off of the build
(0.001) and so would enter a profile.

Usage: check_profile_search.py PROFILE_BUILD_TOOL PROJECT_ROOT
           [--queries N] [--background N] [--decoys N] [--min-sensitivity X]
Exit 77 (skipped) without the shared data beside the project.
"""
import argparse
import os
import shutil
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import eval_profile_search as ev  # noqa: E402

CUTOFF = 1e-3


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("root")
    ap.add_argument("--queries", type=int, default=8)
    ap.add_argument("--background", type=int, default=400)
    ap.add_argument("--decoys", type=int, default=300)
    ap.add_argument("--min-sensitivity", type=float, default=0.9)
    a = ap.parse_args()
    pairs = ev.shared_pairs(os.path.abspath(a.root))
    if pairs is None:
        print("skipped: no shared data (pdb-nr70-pairs) beside the project")
        return 77
    ev.PAIRS = pairs
    work = tempfile.mkdtemp(prefix="profsearch")
    try:
        db, seqs, decoys, queries, partners = ev.setup(work, a.queries, a.decoys, a.background)
        total = found = held = held_found = decoys_in = 0
        for q in queries:
            e = ev.ours(os.path.abspath(a.tool), db, q, work)
            n, f, h, hf, strict, d = ev.score(e, q, partners, decoys)
            total, found, held, held_found, decoys_in = total + n, found + f, held + h, held_found + hf, decoys_in + d
            print("%s (%d residues): %d/%d partners above the 1%% false-positive level, %d at E <= %g, "
                  "%d decoys at E <= %g" % (q, len(seqs[q]), f, n, strict, CUTOFF, d, CUTOFF))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    sensitivity = found / total
    print("sensitivity at 1%% false positives %.3f (%d/%d; held-back pairs %d/%d), threshold %.3f; "
          "decoys at E <= %g: %d" % (sensitivity, found, total, held_found, held, a.min_sensitivity, CUTOFF,
                                     decoys_in))
    if sensitivity < a.min_sensitivity:
        print("FAILED: sensitivity below the threshold")
        return 1
    if decoys_in:
        print("FAILED: shuffled decoys reach the E-value cut-off")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
