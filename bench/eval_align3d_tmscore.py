#!/usr/bin/env python3
"""The structure-structure command (align3d) against TM-align's alignments of
the same two structures, for a few gap extensions: per identity band, the
TM-score of the superposition that each alignment gives (TMscore on the
aligned C-alpha atoms, template residues put at the target residues they
face, normalised by the target's length), the same for TM-align's own
alignment (the pairs' structure-based alignments), and the share of
TM-align's residue pairs that align3d reproduces.

The pairs are sampled as bench/eval_pairwise_accuracy.py samples them (the
held-back fifth by default, --training the other four fifths).

usage: eval_align3d_tmscore.py [--per-band N] [--jobs J] [--training]
                               [--extensions 3.5,4.0,4.5] [--open 0]
                               [--program PATH]
Exit 77 when the shared data or TMscore are missing.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tools"))
import eval_pairwise_accuracy as acc  # noqa: E402
import evaluate_models as em  # noqa: E402


def template_at_target(tseq, mseq, templ):
    """The template's C-alpha atom at each target residue (None: a gap)."""
    at, im = [], 0
    for a, b in zip(tseq, mseq):
        ta, tb = a not in "-/", b not in "-/"
        if ta:
            at.append(templ[im][1] if tb else None)
        im += tb
    return at


def main():
    root = os.path.dirname(HERE)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--per-band", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--training", action="store_true")
    ap.add_argument("--extensions", default="3.5,4.0,4.5")
    ap.add_argument("--open", type=float, default=0.0)
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_pairwise"))
    args = ap.parse_args()
    data = em.shared_data_with_tmscore(root)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"no program {args.program}")
    os.environ.setdefault("KORINSTALL3v0", root)
    sample = acc.sample_pairs(data, args.per_band, args.training)
    extensions = [float(x) for x in args.extensions.split(",")]
    work = tempfile.mkdtemp(prefix="korvanel_align3d_")
    try:
        ours = {}
        for ext in extensions:
            got = acc.run_ours(args.program, data, sample, args.jobs,
                               ["--commands", "align3d", "--gaps3d", f"{args.open},{ext}"], work)
            ours[ext] = {k[0]: v for k, v in got.items()}

        def one(p):
            entries = em.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir"))
            (_, tf, tseq), (_, mf, mseq) = entries[0], entries[1]
            tpath = os.path.join(data, p["target_folder"], p["target"] + ".pdb.gz")
            mpath = os.path.join(data, p["template_folder"], p["template"] + ".pdb.gz")
            nt = sum(c not in "-/" for c in tseq)
            nm = sum(c not in "-/" for c in mseq)
            target = em.chain_residues(tpath, tf[3], tf[2].strip(), tf[4].strip())
            templ = em.chain_residues(mpath, mf[3], mf[2].strip(), mf[4].strip())
            if len(target) != nt:
                target = em.chain_residues(tpath, tf[3], tf[2].strip(), tf[4].strip(), False)
            if len(templ) != nm:
                templ = em.chain_residues(mpath, mf[3], mf[2].strip(), mf[4].strip(), False)
            if len(target) != nt or len(templ) != nm:
                return p, None
            d = os.path.join(work, p["pair"])
            os.makedirs(d, exist_ok=True)
            native = os.path.join(d, "native.pdb")
            em.write_ca(native, [r[1] for r in target])
            ref = acc.pairs_of(tseq, mseq)

            def score(trow, mrow):
                f = os.path.join(d, "t.pdb")
                em.write_ca(f, template_at_target(trow, mrow, templ))
                try:
                    return em.tmscore(f, native)[0]
                except RuntimeError:
                    return None

            res = {"tmalign": score(tseq, mseq)}
            for ext in extensions:
                rows = ours[ext].get(p["pair"])
                if rows:
                    res[ext] = (score(rows[0], rows[1]), len(acc.pairs_of(rows[0], rows[1]) & ref) / len(ref))
            return p, res

        table = {b: [] for b in acc.BANDS}
        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for p, res in pool.map(one, sample):
                if res and res["tmalign"] is not None and all(
                        ext in res and res[ext][0] is not None for ext in extensions):
                    table[p["identity_band"]].append(res)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    what = "training" if args.training else "held-back"
    print(f"align3d (gap introduction {args.open} A) against TM-align, {what} pairs, up to {args.per_band} per band: "
          "TM-score of the alignment's superposition (by the target's length; difference from TM-align's "
          "alignment) and the share of TM-align's residue pairs reproduced, means over pairs")
    print()
    print("| identity | pairs | TM-align | " + " | ".join(f"ext {e:g} A" for e in extensions) + " |")
    print("|---|---|---|" + "---|" * len(extensions))
    for band in acc.BANDS + ["all"]:
        rs = [r for b in acc.BANDS for r in table[b]] if band == "all" else table[band]
        if not rs:
            continue
        ref = statistics.mean(r["tmalign"] for r in rs)
        cells = []
        for e in extensions:
            tm = statistics.mean(r[e][0] for r in rs)
            share = statistics.mean(r[e][1] for r in rs)
            cells.append(f"{tm:.4f} ({tm - ref:+.4f}), {share:.3f}")
        print(f"| {band} | {len(rs)} | {ref:.4f} | " + " | ".join(cells) + " |")


if __name__ == "__main__":
    main()
