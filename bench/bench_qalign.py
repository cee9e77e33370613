#!/usr/bin/env python3
"""Time of the multiple alignment command (kor_qalign through bench/eval_qalign)
on 50 sequences of 300 residues, guide tree and progressive order, next to
Clustal Omega and MAFFT (its default strategy) on the same file in the same
run, by processor time (on a shared machine the wall time says more about the
load than about the programs). The family is made here with a fixed seed: each member is the ancestor
with a third of its residues substituted and a few short insertions and
deletions, so that the sequences are related as a family is.

usage: bench_qalign.py [--program PATH] [--repeat N]
Exit 77 when clustalo or mafft is missing.
"""
import argparse
import os
import random
import resource
import shutil
import subprocess
import sys
import tempfile
import time

AA = "ACDEFGHIKLMNPQRSTVWY"
FREQ = [7.8, 1.9, 5.4, 6.3, 3.9, 7.4, 2.2, 5.2, 5.8, 9.0, 2.2, 4.5, 5.2, 4.3, 5.1, 7.1, 5.8, 6.4, 1.3, 3.2]


def family(n, length, seed=7):
    rng = random.Random(seed)
    anc = rng.choices(AA, FREQ, k=length)
    out = []
    for _ in range(n):
        s = [rng.choices(AA, FREQ)[0] if rng.random() < 0.33 else c for c in anc]
        for _ in range(3):
            k = rng.randrange(len(s))
            if rng.random() < 0.5:
                del s[k:k + rng.randint(1, 5)]
            else:
                s[k:k] = rng.choices(AA, FREQ, k=rng.randint(1, 5))
        out.append("".join(s[:length]) if len(s) > length else "".join(s))
    return out


def timed(cmd, repeat):
    """The best processor time (user + system of the child) and the best
    wall time over the repeats; None when the program fails."""
    best = None
    for _ in range(repeat):
        u0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        r = subprocess.run(cmd, capture_output=True, text=True)
        wall = time.perf_counter() - t
        u1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu = (u1.ru_utime - u0.ru_utime) + (u1.ru_stime - u0.ru_stime)
        if r.returncode != 0:
            sys.stderr.write(r.stderr)
            return None
        best = (cpu, wall) if best is None else (min(best[0], cpu), min(best[1], wall))
    return best


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_qalign"))
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    for tool in ("clustalo", "mafft"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is not installed")
            sys.exit(77)
    os.environ.setdefault("KORINSTALL3v0", root)
    work = tempfile.mkdtemp(prefix="korvanel_bench_qalign_")
    try:
        fasta = os.path.join(work, "family.fa")
        seqs = family(50, 300)
        with open(fasta, "w") as f:
            for i, s in enumerate(seqs):
                f.write(f">s{i + 1}\n{s}\n")
        rows = [
            ("qalign, guide tree", [args.program, fasta, "--order", "TREE"]),
            ("qalign, progressive", [args.program, fasta, "--order", "PROGRESSIVE"]),
            ("Clustal Omega", ["clustalo", "-i", fasta, "--outfmt=fa", "--force", "--threads=1"]),
            ("MAFFT (auto)", ["mafft", "--quiet", "--thread", "1", fasta]),
        ]
        times = {name: timed(cmd, args.repeat) for name, cmd in rows}
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"Multiple alignment of 50 sequences of about 300 residues (best of {args.repeat}, one thread each;"
          " processor time of the process, and wall time)")
    print()
    print("| program | CPU s | wall s | CPU x Clustal Omega | CPU x MAFFT |")
    print("|---|---|---|---|---|")
    co, mf = times["Clustal Omega"], times["MAFFT (auto)"]
    for name, _ in rows:
        t = times[name]
        if t is None:
            print(f"| {name} | failed | - | - | - |")
            continue
        ratios = f"{t[0] / co[0]:.2f} | {t[0] / mf[0]:.2f}" if co and mf else "- | -"
        print(f"| {name} | {t[0]:.3f} | {t[1]:.3f} | {ratios} |")


if __name__ == "__main__":
    main()
