#!/usr/bin/env python3
"""korvanel-model --fast on long targets from one short template: the
target of pair 1cd0_B-4aix_A of shared/data/pdb-nr70-pairs (107 residues,
aligned to template 4aix_A as in the pair's alignment) followed by the
residues of other targets of the set, which no template covers, to N
residues in all. Prints the processor time of each length and the time the
shortest predicts for the others (n^1.1): the repairs after the
optimization are to stay linear in the residues they look at.

usage: bench_long_target.py [--program PATH] [--lengths 300,4000]
Exit 77 when the shared data are absent."""
import argparse
import glob
import os
import sys
import tempfile

from bench_korvanel_model import shared_data, timed_run

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAIR = "1cd0_B-4aix_A"


def entries(path):
    """(code, header line, aligned residues) of each entry of a PIR file."""
    out = []
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">P1;"):
            out.append([line[4:], None, ""])
        elif out and out[-1][1] is None:
            out[-1][1] = line
        elif out:
            out[-1][2] += line.strip()
    return out


def write_target(alignments, n, path):
    target, template = entries(os.path.join(alignments, PAIR + ".pir"))
    tseq, pseq = target[2].rstrip("*"), template[2].rstrip("*")
    extra = n - len(tseq.replace("-", ""))
    fill = ""
    for p in sorted(glob.glob(os.path.join(alignments, "*.pir"))):
        if len(fill) >= extra:
            break
        fill += entries(p)[0][2].rstrip("*").replace("-", "").replace("/", "")
    with open(path, "w") as f:
        f.write(f">P1;{template[0]}\n{template[1]}\n{pseq + '-' * extra}*\n\n")
        f.write(f">P1;long\nsequence:long:::::::0.00:0.00\n{tseq + fill[:extra]}*\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--lengths", default="300,4000")
    args = ap.parse_args()
    data = shared_data()
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    lengths = [int(x) for x in args.lengths.split(",")]
    dirs = ["--atom-dir", os.path.join(data, "pdb-nr70"), "--atom-dir", os.path.join(data, "pdb-nr70-extra")]
    print("| residues | wall (s) | CPU (s) | CPU predicted by n^1.1 (s) |")
    print("|---|---|---|---|")
    first = None
    for n in lengths:
        with tempfile.TemporaryDirectory() as out:
            pir = os.path.join(out, "long.pir")
            write_target(os.path.join(data, "pdb-nr70-pairs", "alignments"), n, pir)
            cmd = [args.program, pir, "long", *dirs, "--out-dir", out, "--fast", "--jobs", "1"]
            r, wall, cpu = timed_run(cmd)
            if r.returncode != 0:
                sys.exit(f"failed at {n} residues: {r.stderr.strip().splitlines()[-1]}")
        if first is None:
            first = (n, cpu)
        predicted = first[1] * (n / first[0]) ** 1.1
        print(f"| {n} | {wall:.1f} | {cpu:.1f} | {predicted:.1f} |", flush=True)


if __name__ == "__main__":
    main()
