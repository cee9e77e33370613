#!/usr/bin/env python3
"""korvanel-model against another build of it on the pairs of
shared/data/pdb-nr70-pairs whose alignment leaves a run of --least (30)
or more target residues that the template does not cover (a chain end or
a loop): the training pairs (the four fifths not held back; --held-back
for the others), one pair per family first, then the rest, by CRC-32 of
the pair's name, up to --pairs.

Each pair is modelled by both programs (tools/evaluate_models.py's
evaluation: GDT-HA over every residue and over the covered ones, TMscore;
the sanity figures of tools/model_sanity.py) and its model 1 checked for
main-chain bonds (N-CA, CA-C, C-N) over 2 A. Prints one line per pair and
the paired differences (mean and standard error) over the pairs both
modelled, with the sums of the sanity counts; --tsv writes the lines.

usage: eval_long_segments.py --program NEW --base OLD [--pairs 40] [--least 30]
                             [--jobs 2] [--fast] [--seed S] [--held-back] [--keep DIR]"""
import argparse
import csv
import math
import os
import shutil
import statistics
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import evaluate_models  # noqa: E402
from bench_cut_chains import model_residues, torn_bonds  # noqa: E402


def uncovered_runs(pir):
    """The lengths of the runs of target residues the template does not cover."""
    entries = evaluate_models.read_pir(pir)
    covered = [b not in "-/" for a, b in zip(entries[0][2], entries[1][2]) if a not in "-/"]
    runs, i = [], 0
    while i < len(covered):
        j = i
        while j < len(covered) and not covered[j]:
            j += 1
        if j > i:
            runs.append(j - i)
        i = j + 1
    return runs


def sample(data, least, count, held_back):
    with open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if evaluate_models.held_back(r["pair"]) == held_back]
    rows.sort(key=lambda r: zlib.crc32(r["pair"].encode()))
    chosen = [r for r in rows
              if max(uncovered_runs(os.path.join(data, "pdb-nr70-pairs", "alignments", r["pair"] + ".pir")),
                     default=0) >= least]
    return evaluate_models.components_first(chosen, lambda r: r["component"])[:count]


def run(pair, data, args, program, tag, work):
    ns = argparse.Namespace(alignment="structure", alignment_dir=None, program=program, fast=args.fast,
                            seed=args.seed, models=1, residue_classes=False)
    d = os.path.join(work, tag)
    os.makedirs(d, exist_ok=True)
    out = evaluate_models.evaluate(pair, data, ns, d)
    if "error" not in out:
        model = os.path.join(d, pair["pair"], evaluate_models.read_pir(
            os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir"))[0][0] + ".0001.pdb")
        out["torn"] = len(torn_bonds(model_residues(model)))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--base", required=True)
    ap.add_argument("--pairs", type=int, default=40)
    ap.add_argument("--least", type=int, default=30)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--fast", action="store_true")
    ap.add_argument("--seed", type=int)
    ap.add_argument("--held-back", action="store_true")
    ap.add_argument("--keep")
    ap.add_argument("--tsv")
    args = ap.parse_args()
    data = evaluate_models.shared_data_with_tmscore(ROOT)
    evaluate_models.STEREO_LIB = evaluate_models.check_model_stereo.library()
    pairs = sample(data, args.least, args.pairs, args.held_back)
    work = args.keep or tempfile.mkdtemp(prefix="eval_long_segments_")
    jobs = [(p, prog, tag) for p in pairs for prog, tag in ((args.program, "new"), (args.base, "base"))]
    with ThreadPoolExecutor(args.jobs) as ex:
        done = list(ex.map(lambda j: run(j[0], data, args, j[1], j[2], work), jobs))
    results = {}
    for (p, _, tag), r in zip(jobs, done):
        results.setdefault(p["pair"], {})[tag] = r
    rows = []
    for p in pairs:
        new, base = results[p["pair"]]["new"], results[p["pair"]]["base"]
        runs = uncovered_runs(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir"))
        if "error" in new or "error" in base:
            print(f"{p['pair']}: {new.get('error') or base.get('error')}")
            continue
        rows.append((p, new, base, max(runs)))
        print(f"{p['pair']} L={new['length']} longest run {max(runs)}: GDT-HA {100 * base['gdt_m']:.2f} -> "
              f"{100 * new['gdt_m']:.2f}, covered {100 * base['gdt_cov_m']:.2f} -> {100 * new['gdt_cov_m']:.2f}, "
              f"TM {base['tm_m']:.4f} -> {new['tm_m']:.4f}, torn {base['torn']} -> {new['torn']}, "
              f"time {base['time']:.1f} -> {new['time']:.1f}s")
    if not rows:
        return 1

    def paired(key, scale=1.0):
        d = [scale * (n[key] - b[key]) for _, n, b, _ in rows]
        se = statistics.stdev(d) / math.sqrt(len(d)) if len(d) > 1 else 0.0
        return f"{statistics.mean(d):+.3f} +- {se:.3f}"

    print()
    print(f"{len(rows)} pairs ({'held-back' if args.held_back else 'training'}{', --fast' if args.fast else ''}), "
          f"new - base:")
    print(f"  GDT-HA {paired('gdt_m', 100)}, covered GDT-HA {paired('gdt_cov_m', 100)}, TM {paired('tm_m')}")
    print(f"  mean GDT-HA {statistics.mean(100 * b['gdt_m'] for _, _, b, _ in rows):.2f} -> "
          f"{statistics.mean(100 * n['gdt_m'] for _, n, _, _ in rows):.2f}; models torn "
          f"{sum(b['torn'] > 0 for _, _, b, _ in rows)} -> {sum(n['torn'] > 0 for _, n, _, _ in rows)}; time "
          f"{sum(b['time'] for _, _, b, _ in rows):.0f} -> {sum(n['time'] for _, n, _, _ in rows):.0f} s")
    for key in ("cis_nonpro", "twisted", "inverted", "close", "rama", "rama_loop"):
        print(f"  {key}: {sum(b['sanity_model'][key] for _, _, b, _ in rows)} -> "
              f"{sum(n['sanity_model'][key] for _, n, _, _ in rows)}")
    if args.tsv:
        with open(args.tsv, "w") as f:
            f.write("pair\tlongest\tgdt_base\tgdt_new\tcov_base\tcov_new\ttorn_base\ttorn_new\n")
            for p, n, b, longest in rows:
                f.write(f"{p['pair']}\t{longest}\t{b['gdt_m']}\t{n['gdt_m']}\t{b['gdt_cov_m']}\t{n['gdt_cov_m']}\t"
                        f"{b['torn']}\t{n['torn']}\n")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
