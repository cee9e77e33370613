#!/usr/bin/env python3
"""Timed runs of korvanel-model: one model of a 300-residue target from one
template (pair 4ek3_A-4krd_A of shared/data/pdb-nr70-pairs, 288 residues,
55 % identity; not a held-back pair), with and without --fast. The program
runs in one thread; on a loaded machine the processor time is the measure.

Prints, per run, the wall-clock and processor time and where the time goes,
from the elapsed times on the program's progress lines: start-up and input
(libraries, alignment, topology, template transfer and build), restraint
derivation, optimization (variable-target conjugate gradients, molecular
dynamics, final conjugate gradients, the repair of the model check) and
output (energy report, assessment, model file).

usage: bench_korvanel_model.py [--program PATH] [--pair NAME] [--repeat N]
Exit 77 when the shared data are absent."""
import argparse
import os
import re
import resource
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_data():
    for up in (os.path.join(ROOT, ".."), os.path.join(ROOT, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data"))
        if os.path.exists(os.path.join(d, "pdb-nr70-pairs", "pairs.tsv")):
            return d
    return None


def timed_run(cmd):
    """Runs cmd: its completed process, wall seconds and processor seconds."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t0 = time.time()
    r = subprocess.run(cmd, capture_output=True, text=True)
    wall = time.time() - t0
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r, wall, (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def phases(stderr, total):
    """Seconds per phase from the '[ t s] text' progress lines."""
    marks = []
    for line in stderr.splitlines():
        m = re.match(r"korvanel-model: \[\s*([0-9.]+) s\] (.*)", line)
        if m:
            marks.append((float(m.group(1)), m.group(2)))
    out = {"input": 0.0, "restraints": 0.0, "optimization": 0.0, "output": 0.0}
    for k, (t, text) in enumerate(marks):
        end = marks[k + 1][0] if k + 1 < len(marks) else total
        if text.startswith("deriving the restraints"):
            key = "restraints"
        elif text.startswith("done") or re.match(r"model \d+: (writing|energy report)", text):
            key = "output"
        elif re.match(r"model \d+: ", text) and not re.match(r"model \d+: copying", text):
            # the schedule, the final minimization and the repair of the
            # model check (a line per fault, then the outcome)
            key = "optimization"
        else:
            key = "input"
        out[key] += end - t
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--pair", default="4ek3_A-4krd_A")
    ap.add_argument("--repeat", type=int, default=1)
    args = ap.parse_args()
    data = shared_data()
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    pir = os.path.join(data, "pdb-nr70-pairs", "alignments", args.pair + ".pir")
    target = open(pir).readline().strip()[4:]
    dirs = ["--atom-dir", os.path.join(data, "pdb-nr70"), "--atom-dir", os.path.join(data, "pdb-nr70-extra")]
    print(f"pair {args.pair}, target {target}, program {args.program}")
    print("| run | wall (s) | CPU (s) | input | restraints | optimization | output (model file, reports) |")
    print("|---|---|---|---|---|---|---|")
    for fast in (True, False):
        for _ in range(args.repeat):
            with tempfile.TemporaryDirectory() as out:
                cmd = [args.program, pir, target, *dirs, "--out-dir", out] + (["--fast"] if fast else [])
                r, wall, cpu = timed_run(cmd)
                if r.returncode != 0:
                    sys.exit(f"failed: {r.stderr.strip().splitlines()[-1]}")
                p = phases(r.stderr, wall)
                print(f"| {'--fast' if fast else 'full'} | {wall:.2f} | {cpu:.2f} | {p['input']:.2f} | "
                      f"{p['restraints']:.2f} | {p['optimization']:.2f} | {p['output']:.2f} |", flush=True)


if __name__ == "__main__":
    main()
