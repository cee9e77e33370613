#!/usr/bin/env python3
"""How the PSZ score ranks models, on held-back pairs of
shared/data/pdb-nr70-pairs (never tuned on; korlib/scripts/
make_psz_calibration.py fits on the others).

1. Models: a table of tools/evaluate_models.py --tsv over held-back pairs
   (GDT-HA and TM-score by TMscore against the target's own structure): the
   spread of the PSZ scores (quantiles) and their Spearman correlation with
   GDT-HA and TM-score (scipy).
2. Decoys, modelled with korvanel-model --fast from the first PAIRS pairs of
   that table: the target's sequence shuffled (fixed random order) and
   threaded on the template with the pair's own gaps; the target's sequence
   on the template of a pair of another family (residue i on residue i, the
   longer one's rest against gaps). Their PSZ scores should lie below 0.5.
3. --training: the same decoys from PAIRS training pairs (those not held
   back, one in every few of pairs.tsv, so that every identity band is in)
   beside the models of their own alignments, no table needed: the range
   of each, from which korvanel-model's decoy threshold (kDecoyPsz) is
   chosen. With --align also the target's bare sequence aligned by
   korvanel-model --align to its own template (a real model) and to the
   template of the pair of another family (a decoy: the alignment the
   program finds there fits the sequence to the fold as well as it can).
   The counts of decoys at or above and of real models below a few
   thresholds follow.

usage: evaluate_psz.py TABLE [--program PATH] [--pairs N] [--jobs J]
       evaluate_psz.py --training [--align] [--program PATH] [--pairs N] [--jobs J]
Exit 77 when the shared data are absent."""
import argparse
import csv
import os
import random
import re
import statistics
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import evaluate_models  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def pir_text(tcode, tseq, mfields, mseq):
    return (f">P1;{tcode}\nsequence:{tcode}::::::::\n{tseq}*\n\n"
            f">P1;{mfields[1]}\n{':'.join(mfields)}\n{mseq}*\n")


def model_psz(program, text, tcode, dirs, work, name, align=False):
    d = os.path.join(work, name)
    os.makedirs(d, exist_ok=True)
    pir = os.path.join(d, "decoy.pir")
    with open(pir, "w") as f:
        f.write(text)
    cmd = [program, pir, tcode, "--fast", "--seed", "1", "--out-dir", d] + (["--align"] if align else [])
    for x in dirs:
        cmd += ["--atom-dir", x]
    r = subprocess.run(cmd, capture_output=True, text=True)
    m = re.search(r"psz=(\S+) z=(\S+)", r.stdout)
    if r.returncode != 0 or not m or m.group(1) == "none":
        return name, None, (r.stderr.strip().splitlines() or ["no PSZ"])[-1]
    return name, (float(m.group(1)), m.group(2)), ""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("table", nargs="?")
    ap.add_argument("--training", action="store_true", help="decoys and models of training pairs")
    ap.add_argument("--align", action="store_true", help="with --training, also threadings of --align")
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--pairs", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    data = evaluate_models.shared_data(ROOT)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    if args.training:
        return training_decoys(args, data)
    from scipy.stats import spearmanr
    rows = [r for r in csv.DictReader(open(args.table), delimiter="\t") if r["psz"]]
    psz = [float(r["psz"]) for r in rows]
    gdt = [float(r["gdt_m"]) for r in rows]
    tm = [float(r["tm_m"]) for r in rows]
    q = sorted(psz)
    print(f"{len(rows)} held-back models: PSZ min {q[0]:.3f}, quartiles "
          f"{q[len(q) // 4]:.3f} {q[len(q) // 2]:.3f} {q[3 * len(q) // 4]:.3f}, max {q[-1]:.3f}; "
          f"{sum(p >= 0.9995 for p in psz)} at 1.000; mean GDT-HA {statistics.mean(gdt):.3f}")
    print(f"Spearman correlation of PSZ with GDT-HA {spearmanr(psz, gdt)[0]:.3f}, with TM-score "
          f"{spearmanr(psz, tm)[0]:.3f}; of the z-score with GDT-HA "
          f"{spearmanr([float(r['z']) for r in rows], gdt)[0]:.3f}")

    pairs = {r["pair"]: r for r in csv.DictReader(open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")),
                                                   delimiter="\t")}
    chosen = [pairs[r["pair"]] for r in rows[: args.pairs]]
    results = run_decoys(args, data, chosen)
    report_decoys(results)


def training_decoys(args, data):
    """Decoys and real models of training pairs, spread over pairs.tsv."""
    rows = [r for r in csv.DictReader(open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")), delimiter="\t")
            if not evaluate_models.held_back(r["pair"])]
    step = max(1, len(rows) // args.pairs)
    chosen = rows[::step][: args.pairs]
    results = run_decoys(args, data, chosen, real=True)
    scores = report_decoys(results)
    real, decoys = scores["real"] + scores["aligned"], scores["shuffled"] + scores["other"] + scores["threaded"]
    if real and decoys:
        print(f"training pairs: real models PSZ min {min(real):.4f}, decoys max {max(decoys):.4f}")
        for t in (0.05, 0.08, 0.1, 0.11, 0.12, 0.15, 0.2):
            print(f"threshold {t}: {sum(x >= t for x in decoys)} of {len(decoys)} decoys at or above it, "
                  f"{sum(x < t for x in real)} of {len(real)} real models below it")


def run_decoys(args, data, chosen, real=False):
    rng = random.Random(1)
    jobs = []
    for k, p in enumerate(chosen):
        entries = evaluate_models.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir"))
        (tcode, _, tseq), (_, mfields, mseq) = entries[0], entries[1]
        dirs = {os.path.join(data, p["target_folder"]), os.path.join(data, p["template_folder"])}
        if real:
            jobs.append((pir_text(tcode, tseq, mfields, mseq), tcode, sorted(dirs), "real " + p["pair"]))
        residues = [c for c in tseq if c not in "-/"]
        rng.shuffle(residues)
        it = iter(residues)
        shuffled = "".join(next(it) if c not in "-/" else c for c in tseq)
        jobs.append((pir_text(tcode, shuffled, mfields, mseq), tcode, sorted(dirs), "shuffled " + p["pair"]))
        # A template of another family: the next chosen pair whose family differs.
        other = next(o for o in chosen[k + 1:] + chosen[:k] if o["component"] != p["component"])
        oentries = evaluate_models.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments",
                                                         other["pair"] + ".pir"))
        _, ofields, oseq = oentries[1]
        a = "".join(c for c in tseq if c not in "-/")
        b = "".join(c for c in oseq if c not in "-/")
        n = max(len(a), len(b))
        odirs = sorted(dirs | {os.path.join(data, other["template_folder"])})
        jobs.append((pir_text(tcode, a.ljust(n, "-"), ofields, b.ljust(n, "-")), tcode, odirs,
                     f"other family {p['pair']} on {other['template']}_{other['template_chain']}"))
        if real and getattr(args, "align", False):
            bare = "".join(c for c in mseq if c not in "-/")
            jobs.append((pir_text(tcode, a, mfields, bare), tcode, sorted(dirs), "aligned " + p["pair"], True))
            jobs.append((pir_text(tcode, a, ofields, b), tcode, odirs,
                         f"threaded {p['pair']} on {other['template']}_{other['template_chain']}", True))
    with tempfile.TemporaryDirectory() as work, ThreadPoolExecutor(max_workers=args.jobs) as pool:
        return list(pool.map(lambda j: model_psz(args.program, j[0], j[1], j[2], work, j[3].replace(" ", "_"),
                                                 len(j) > 4), jobs))


def report_decoys(results):
    scores = {"shuffled": [], "other": [], "real": [], "aligned": [], "threaded": []}
    for name, value, error in results:
        print(f"{name}: " + (f"PSZ {value[0]:.4f} z {value[1]}" if value else f"not modelled: {error}"))
        if value:
            kind = name.split("_", 1)[0]
            scores[kind if kind in scores else "other"].append(value[0])
    for kind, label in (("shuffled", "shuffled sequences threaded on the template"),
                        ("other", "models on a template of another family"),
                        ("threaded", "models on a template of another family, aligned by --align"),
                        ("real", "models of their own alignments"),
                        ("aligned", "models on their own template, aligned by --align")):
        v = scores[kind]
        if v:
            print(f"{label}: {len(v)} models, PSZ min {min(v):.4f}, max {max(v):.4f}, mean {statistics.mean(v):.4f}, "
                  f"{sum(x < 0.5 for x in v)} below 0.5")
    return scores


if __name__ == "__main__":
    main()
