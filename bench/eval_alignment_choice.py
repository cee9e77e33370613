#!/usr/bin/env python3
"""Candidate alignments of a bare sequence to one template, each turned
into a quick model, and what choosing among them by the program's own
scores would give.

For every sampled target-template pair (the sampling of
tools/evaluate_models.py: the first N pairs by CRC-32 per identity band, one
per family first; by default the held-back fifth, with --training the other
four fifths) the target's sequence is aligned to the template's structure by
the sequence-structure command under each candidate's settings
(bench/eval_pairwise), one korvanel-model --fast model (seed 1) is built
from each candidate alignment and from the pair's structure-based alignment,
and each model is scored against the target's structure (TMscore, GDT-HA on
C-alpha). Per band the table gives, against the model of the structure-based
alignment: each candidate's mean GDT-HA difference and the share of the
structure-based residue pairs it reproduces; the best candidate per pair by
GDT-HA (what a perfect choice would give); and the candidate chosen by each
score the program has without the target's structure: the objective, the
PSZ score, the combined z-score and the template-derived distance terms of
the energy report (restraint groups 9, 10, 21, 22). --noise adds the first
candidate's model with seed 2, which shows how far two models of one
alignment differ.

Candidates are named settings of eval_pairwise (--candidates FILE: a JSON
object, name -> list of eval_pairwise options; the first is the reference,
by default the program's own settings, an empty list).

usage: eval_alignment_choice.py [--per-band N] [--bands 20-30,...] [--jobs J]
                                [--training] [--candidates FILE] [--noise]
Exit 77 when the shared data or TMscore are missing.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import eval_pairwise_accuracy as accuracy  # noqa: E402
import evaluate_models as models  # noqa: E402

# The candidates measured for the road of --align (see
# frontend/alignment_settings.h): the program's settings, gap introduction
# and extension changed, the structure-dependent weights at their earlier
# values and higher, BLOSUM62, the second and third suboptimal alignments.
CANDIDATES = {
    "settings": [],
    "open -150": ["--gaps", "-150,-100"],
    "open -600": ["--gaps", "-600,-100"],
    "extension -50": ["--gaps", "-300,-50"],
    "earlier weights": ["--gaps", "-600,-100", "--gaps2d", "0.35,1.2,0.9,1.2,0.6,8.6,1.2,0,0"],
    "weights x1.6": ["--gaps2d", "1.4,4.8,3.6,4.8,2.4,8.6,1.2,0,0"],
    "blosum62": ["--rr", "${LIB}/rq1.sim.mat", "--gaps", "-200,-67"],
    "suboptimal 2 (-10)": ["--subopt", "2,-10"],
    "suboptimal 2 (-30)": ["--subopt", "2,-30"],
    "suboptimal 3 (-30)": ["--subopt", "3,-30"],
}
# Lower is better for all but the PSZ score.
SCORES = (("objective", 1), ("psz", -1), ("z", 1), ("template terms", 1))


def candidate_rows(program, data, sample, candidates, jobs, work):
    """Per candidate: pair -> (target row, template row)."""
    pirs = [os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir") for p in sample]
    dirs = ["--atom-dir", os.path.join(data, "pdb-nr70"), "--atom-dir", os.path.join(data, "pdb-nr70-extra")]

    def one(k):
        name = list(candidates)[k]
        lst = os.path.join(work, f"list{k}.txt")
        with open(lst, "w") as f:
            f.write("\n".join(pirs) + "\n")
        out = subprocess.run([program, lst] + dirs + ["--commands", "align2d"] + candidates[name],
                             capture_output=True, text=True).stdout
        rows = {}
        for line in out.splitlines():
            w = line.split("\t")
            if len(w) == 4 and w[2] != "error":
                rows[w[0]] = (w[3], w[2])
        return name, rows

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return dict(pool.map(one, range(len(candidates))))


def quick_model(program, pair, data, work, tag, rows, seed):
    """The --fast model of the pair from rows (None: the structure-based
    alignment): GDT-HA (%) and the scores of its line and log."""
    pir = os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir")
    (tcode, tfields, tseq), (mcode, mfields, mseq) = models.read_pir(pir)[:2]
    d = os.path.join(work, pair["pair"], tag)
    os.makedirs(d, exist_ok=True)
    if rows:
        tseq, mseq = rows
        pir = os.path.join(d, "candidate.pir")
        with open(pir, "w") as f:
            f.write(f">P1;{tcode}\n{':'.join(tfields)}\n{tseq}*\n\n>P1;{mcode}\n{':'.join(mfields)}\n{mseq}*\n")
    r, seconds, lines = models.run_program(
        [program, pir, tcode, "--atom-dir", os.path.join(data, pair["target_folder"]), "--atom-dir",
         os.path.join(data, pair["template_folder"]), "--out-dir", d],
        argparse.Namespace(fast=True, seed=seed, models=1))
    if r.returncode != 0 or not lines:
        return None
    log = os.path.join(d, tcode + ".log")
    tpath = os.path.join(data, pair["target_folder"], pair["target"] + ".pdb.gz")
    nt = sum(c not in "-/" for c in tseq)
    target = models.chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
    if len(target) != nt:
        target = models.chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip(), False)
    mca = models.model_ca(os.path.join(d, lines[0]["name"]))
    if len(target) != nt or len(mca) != nt:
        return None
    native, mfile = os.path.join(d, "native.pdb"), os.path.join(d, "model.ca.pdb")
    models.write_ca(native, [x[1] for x in target])
    models.write_ca(mfile, mca)
    out = {"gdt": 100 * models.tmscore(mfile, native)[1], "objective": lines[0]["objective"],
           "psz": models.psz_values(log, r.stdout)["psz"], "z": lines[0]["z"], "seconds": seconds}
    # The template-derived distance terms of the model's energy report.
    models.choice_scores(lines[:1], [None] * nt, d, log)
    out["template terms"] = lines[0]["template_terms"]
    if rows:
        ref = models.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir"))
        want = accuracy.pairs_of(ref[0][2], ref[1][2])
        out["pairs"] = len(accuracy.pairs_of(tseq, mseq) & want) / len(want) if want else None
    return out


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--per-band", type=int, default=16)
    ap.add_argument("--bands", default="20-30,30-40,40-50")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--training", action="store_true", help="sample the pairs that are not held back")
    ap.add_argument("--candidates", help="JSON file: candidate name -> eval_pairwise options")
    ap.add_argument("--noise", action="store_true", help="also the first candidate's model with seed 2")
    args = ap.parse_args()
    data = models.shared_data_with_tmscore(ROOT)
    program = os.path.join(ROOT, "build", "release", "bin", "korvanel-model")
    aligner = os.path.join(ROOT, "build", "release", "bench", "eval_pairwise")
    for p in (program, aligner):
        if not os.access(p, os.X_OK):
            sys.exit(f"no program {p} (the release build with the benchmarks)")
    os.environ.setdefault("KORINSTALL3v0", ROOT)
    candidates = json.load(open(args.candidates)) if args.candidates else CANDIDATES
    names = list(candidates)
    bands = args.bands.split(",")
    sample = accuracy.sample_pairs(data, args.per_band, args.training, bands)
    work = tempfile.mkdtemp(prefix="korvanel_choice_")
    try:
        rows = candidate_rows(aligner, data, sample, candidates, min(args.jobs, len(names)), work)
        tasks = [(p, "structure", None, 1) for p in sample]
        tasks += [(p, n, rows[n][p["pair"]], 1) for p in sample for n in names if p["pair"] in rows[n]]
        if args.noise:
            tasks += [(p, "seed 2", rows[names[0]][p["pair"]], 2) for p in sample if p["pair"] in rows[names[0]]]
        results = {p["pair"]: {"band": p["identity_band"]} for p in sample}
        def one(t):
            return quick_model(program, t[0], data, work, t[1], t[2], t[3])

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for (p, tag, _, _), r in zip(tasks, pool.map(one, tasks)):
                results[p["pair"]][tag] = r
    finally:
        shutil.rmtree(work, ignore_errors=True)
    tags = names + (["seed 2"] if args.noise else [])
    ok = {k: v for k, v in results.items() if v.get("structure") and all(v.get(t) for t in tags)}
    print(f"{len(ok)} of {len(results)} {'training' if args.training else 'held-back'} pairs with every model; "
          "GDT-HA (%) of the --fast model (seed 1) minus that of the structure-based alignment's, mean over pairs "
          "(in brackets the share of the structure-based residue pairs reproduced)")
    print()
    print("| | " + " | ".join(bands + ["all"]) + " |")
    print("|---|" + "---|" * (len(bands) + 1))

    def line(label, value, extra=None, form="{:+.2f}"):
        cells = []
        for b in bands + ["all"]:
            v = [value(r) for r in ok.values() if b in ("all", r["band"])]
            x = [extra(r) for r in ok.values() if b in ("all", r["band"])] if extra else []
            cell = form.format(statistics.mean(v)) if v else "-"
            if x and None not in x:
                cell += f" ({statistics.mean(x):.3f})"
            cells.append(cell)
        print(f"| {label} | " + " | ".join(cells) + " |")

    line("structure-based alignment (GDT-HA)", lambda r: r["structure"]["gdt"], form="{:.2f}")
    for t in tags:
        line(t, lambda r, t=t: r[t]["gdt"] - r["structure"]["gdt"],
             (lambda r, t=t: r[t]["pairs"]) if t != "seed 2" else None)
    line("best candidate by GDT-HA", lambda r: max(r[n]["gdt"] for n in names) - r["structure"]["gdt"])
    for score, sign in SCORES:
        def chosen(r, score=score, sign=sign):
            have = [(sign * r[n][score], k) for k, n in enumerate(names) if r[n][score] is not None]
            return r[names[min(have)[1]]]["gdt"] - r["structure"]["gdt"] if have else 0.0
        line(f"chosen by {score}", chosen)
    line("seconds of the first candidate's model", lambda r: r[names[0]]["seconds"], form="{:.2f}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
