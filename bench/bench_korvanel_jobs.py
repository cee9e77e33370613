#!/usr/bin/env python3
"""korvanel-model with --jobs: the example (examples/, --fast, seed 3) with
--models M built by one process and by J processes at once. Prints both
wall-clock times and their ratio, and fails when the model files differ
(the lines holding the time of writing left out).

usage: bench_korvanel_jobs.py [--program PATH] [--models M] [--jobs J]"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def comparable(path):
    return [l for l in open(path).read().splitlines()
            if not l.startswith(("HEADER", "EXPDTA")) and not re.match(r"REMARK   6 KORVANEL \S+ \d{4}/", l)]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--models", type=int, default=8)
    ap.add_argument("--jobs", type=int, default=4)
    args = ap.parse_args()
    pir = os.path.join(ROOT, "examples", "1x25_A-3quw_A.pir")
    times = {}
    with tempfile.TemporaryDirectory() as tmp:
        for jobs in (1, args.jobs):
            out = os.path.join(tmp, f"jobs{jobs}")
            t0 = time.time()
            r = subprocess.run([args.program, pir, "1x25A", "--fast", "--seed", "3", "--models", str(args.models),
                                "--jobs", str(jobs), "--out-dir", out], capture_output=True, text=True)
            times[jobs] = time.time() - t0
            if r.returncode != 0:
                sys.exit(f"--jobs {jobs}: status {r.returncode}\n{r.stderr}")
            print(f"--jobs {jobs} --models {args.models}: {times[jobs]:.1f} s")
        names = sorted(n for n in os.listdir(os.path.join(tmp, "jobs1")) if n.endswith(".pdb"))
        same = all(comparable(os.path.join(tmp, "jobs1", n)) == comparable(os.path.join(tmp, f"jobs{args.jobs}", n))
                   for n in names)
    print(f"ratio {times[args.jobs] / times[1]:.3f} (--jobs {args.jobs} / --jobs 1); "
          f"{len(names)} model files {'the same' if same else 'DIFFER'}; {os.cpu_count()} processors, "
          f"load average {os.getloadavg()[0]:.1f}")
    sys.exit(0 if same else 1)


if __name__ == "__main__":
    main()
