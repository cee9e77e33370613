#!/usr/bin/env python3
"""korvanel-model --fast against the default run on the held-back pairs of
the model evaluation (tools/evaluate_models.py: the pairs of
shared/data/pdb-nr70-pairs held back from every statistic, --per-band of
each identity band): one model each, --jobs 1, the processor time of the
korvanel-model process and its model process (user + system, as the
kernel counts it for the finished process). The two modes of a pair run
in the same batch (at most --at-once runs at a time), so that both meet
the same load.

Prints one line per pair (both times and their ratio, SLOWER where --fast
took longer) and the number of pairs where --fast was slower; exits 1
when a run failed, 77 when the shared data are absent.

usage: bench_fast_heldback.py [--program PATH] [--per-band N] [--at-once J] [--keep DIR] [PAIR ...]"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import evaluate_models  # noqa: E402


def processor_seconds(cmd, out_dir):
    """Runs cmd with its output in out_dir: its exit status and the
    processor seconds of the process and the children it waited for."""
    with open(os.path.join(out_dir, "stdout"), "w") as o, open(os.path.join(out_dir, "stderr"), "w") as e:
        p = subprocess.Popen(cmd, stdout=o, stderr=e)
        _, status, usage = os.wait4(p.pid, 0)
        # Reaped here: the Popen must not wait for the pid again (another
        # run's child may have it by then).
        p.returncode = os.waitstatus_to_exitcode(status)
    return p.returncode, usage.ru_utime + usage.ru_stime


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--per-band", type=int, default=8)
    ap.add_argument("--at-once", type=int, default=4, help="runs at a time")
    ap.add_argument("--keep", help="keep the runs' outputs in this directory")
    ap.add_argument("pairs", nargs="*", help="these held-back pairs instead of the sample")
    args = ap.parse_args()
    data = evaluate_models.shared_data(ROOT)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    with open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if evaluate_models.held_back(r["pair"])]
    if args.pairs:
        sample = [r for r in rows if r["pair"] in set(args.pairs)]
        missing = set(args.pairs) - {r["pair"] for r in sample}
        if missing:
            sys.exit(f"not held-back pairs of the shared set: {' '.join(sorted(missing))}")
    else:
        sample = evaluate_models.band_sample(rows, evaluate_models.BANDS, args.per_band)
    work = args.keep or tempfile.mkdtemp(prefix="korvanel_fast_")

    def run(job):
        pair, fast = job
        out = os.path.join(work, pair["pair"] + (".fast" if fast else ".default"))
        os.makedirs(out, exist_ok=True)
        pir = os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir")
        cmd = [args.program, pir, evaluate_models.read_pir(pir)[0][0], "--atom-dir",
               os.path.join(data, pair["target_folder"]), "--atom-dir", os.path.join(data, pair["template_folder"]),
               "--out-dir", out, "--jobs", "1"] + (["--fast"] if fast else [])
        return processor_seconds(cmd, out)

    jobs = [(p, fast) for p in sample for fast in (True, False)]
    with ThreadPoolExecutor(max_workers=max(1, args.at_once)) as pool:
        done = list(pool.map(run, jobs))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    failed, slower = 0, []
    for i, pair in enumerate(sample):
        (status_fast, fast), (status_default, default) = done[2 * i], done[2 * i + 1]
        if status_fast or status_default:
            failed += 1
            print(f"{pair['pair']}: status {status_fast} (--fast), {status_default} (default)")
            continue
        if fast > default:
            slower.append(pair["pair"])
        print(f"{pair['pair']}  --fast {fast:.2f} s  default {default:.2f} s  ratio {fast / default:.3f}"
              + ("  SLOWER" if fast > default else ""))
    print(f"--fast slower than the default on {len(slower)} of {len(sample) - failed} pairs"
          + (f": {' '.join(slower)}" if slower else "") + f"; {os.cpu_count()} processors, load average "
          f"{os.getloadavg()[0]:.1f}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
