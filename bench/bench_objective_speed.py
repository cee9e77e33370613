#!/usr/bin/env python3
"""The speed of the objective function in one run, on the release build:
  1. the static restraints of the 288-residue model of 4ek3_A from 4krd_A,
     form by form, in ns per restraint per evaluation next to a plain loop of
     the same arithmetic, and whether both give the same bits
     (bench_restraint_forms; goal: within 1.3x of the plain loop);
  2. one model of that pair with and without --fast
     (bench_korvanel_model.py; goal: under 2 s and under 4 s of processor
     time on one core);
  3. the energy report of a model of 8,181 amino-acid residues
     (bench_reports; goal: under 2 s).
On a loaded machine the processor times are the measure.

usage: bench_objective_speed.py [--build DIR]   (default build/release)
Exit 77 when the shared data are absent."""
import argparse
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True)
    if r.returncode == 77:
        print(r.stdout.strip())
        sys.exit(77)
    if r.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({r.returncode}): {(r.stderr or r.stdout).strip()[-400:]}")
    return r.stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    args = ap.parse_args()
    bench = os.path.join(args.build, "bench")
    print("## Static restraints, ns per restraint per evaluation with gradient\n")
    out = run([os.path.join(bench, "bench_restraint_forms")])
    print("\n".join(l for l in out.splitlines() if l.startswith("|") or l.startswith("model")))
    print("\n## One model, processor time\n")
    out = run([sys.executable, os.path.join(ROOT, "bench", "bench_korvanel_model.py"), "--program",
               os.path.join(args.build, "bin", "korvanel-model")])
    print(out.strip())
    print("\n## The energy report of a large model\n")
    out = run([os.path.join(bench, "bench_reports"), "--benchmark_filter=NONE"])
    print("\n".join(l for l in out.splitlines() if l.startswith("energy report")))


if __name__ == "__main__":
    main()
