#!/usr/bin/env python3
"""Cells per second of the two dynamic-programming engines (bench_dynprog)
on a 300 x 300 and a 3,000 x 3,000 case, next to parasail_aligner (Debian's
parasail: global alignment with traceback, striped 32-bit vectors, one
thread) on the same sequences and scores (BLOSUM62, gap opening 11 and
extension 1 in parasail's terms, -1000/-100 on our scale of 100), in the
same run.

The 300 x 300 case is a real pair of the shared chains; the 3,000 case joins
chains end to end. Each program runs R alignments in one process and once
with one alignment; the difference over R - 1 alignments is the time of one
alignment without the start-up and input reading (our program also prints
the time of its runs alone). Both aligners' scores are printed: the linear
engine must give parasail's.

usage: bench_dynprog.py [--program PATH]
Exit 77 when the shared data or parasail_aligner are missing.
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time


def data_dir(root):
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.exists(os.path.join(d, "chains.tsv")):
            return d
    return None


def run(cmd):
    """Wall seconds and standard output of a command with standard input
    closed (parasail_aligner takes an open standard input for input)."""
    t0 = time.perf_counter()
    r = subprocess.run(cmd, capture_output=True, text=True, preexec_fn=lambda: os.close(0))
    return time.perf_counter() - t0, r


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "bench_dynprog"))
    args = ap.parse_args()
    data = data_dir(root)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    if not shutil.which("parasail_aligner"):
        print("SKIPPED: parasail_aligner (Debian package parasail) is not installed")
        sys.exit(77)
    with open(os.path.join(data, "chains.tsv")) as f:
        chains = list(csv.DictReader(f, delimiter="\t"))
    with open(os.path.join(data, "pairs.tsv")) as f:
        pairs = list(csv.DictReader(f, delimiter="\t"))
    seq = {(c["entry"], c["chain"]): c["sequence"] for c in chains}
    a = b = None
    for p in pairs:
        x, y = seq[(p["target"], p["target_chain"])], seq[(p["template"], p["template_chain"])]
        if len(x) >= 300 and len(y) >= 300:
            a, b = x[:300], y[:300]
            break
    cases = [("300x300", a, b, 200), ("3000x3000", "".join(c["sequence"] for c in chains[:40])[:3000],
                                     "".join(c["sequence"] for c in chains[40:80])[:3000], 4)]
    work = tempfile.mkdtemp(prefix="korvanel_dp_")
    print("| case | aligner | settings | time of one alignment (s) | cells/s | score |")
    print("|---|---|---|---|---|---|")
    try:
        for name, x, y, reps in cases:
            pair = os.path.join(work, name + ".fa")
            with open(pair, "w") as f:
                f.write(f">a\n{x}\n>b\n{y}\n")
            q, d1, dn = (os.path.join(work, name + s) for s in (".q.fa", ".d1.fa", ".dn.fa"))
            with open(q, "w") as f:
                f.write(f">a\n{x}\n")
            with open(d1, "w") as f:
                f.write(f">b\n{y}\n")
            with open(dn, "w") as f:
                f.write("".join(f">b{k}\n{y}\n" for k in range(reps)))
            cells = len(x) * len(y)
            # parasail
            pcmd = ["parasail_aligner", "-a", "nw_trace_striped_32", "-x", "-t", "1", "-o", "11", "-e", "1", "-m",
                    "blosum62", "-q", q, "-O", "EMBOSS", "-g", os.path.join(work, "out.txt"), "-f"]
            t1, _ = run(pcmd + [d1])
            tn, _ = run(pcmd + [dn])
            with open(os.path.join(work, "out.txt")) as f:
                ps = re.search(r"Score: (-?\d+)", f.read())
            per = (tn - t1) / (reps - 1)
            print(f"| {name} | parasail nw_trace_striped_32 | | {per:.4f} | {cells / per:.3g} | "
                  f"{ps.group(1) if ps else '?'} |")
            # ours
            settings = [("lingp", [], reps)]
            if name == "300x300":
                settings += [("vargp", [], 2), ("vargp", ["--diagonal", "100", "--maxgap", "50"], reps)]
            else:
                settings += [("vargp", ["--diagonal", "100", "--maxgap", "50"], 2)]
            for engine, extra, r in settings:
                cmd = [args.program, pair, "--engine", engine] + extra
                t1, o1 = run(cmd + ["--repeat", "1"])
                tn, on = run(cmd + ["--repeat", str(r)])
                per = (tn - t1) / (r - 1)
                m = re.search(r"score (-?[\d.]+).*?, ([\d.]+) s,", on.stdout)
                inner = float(m.group(2)) / r if m else float("nan")
                label = " ".join(extra) if extra else "full matrix"
                print(f"| {name} | {engine} | {label} | {per:.4f} (runs alone {inner:.4f}) | {cells / per:.3g} | "
                      f"{float(m.group(1)) if m else '?'} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
