#!/usr/bin/env python3
"""Cells per second of the dynamic-programming engines (bench_dynprog) on a
300 x 300 and a 3,000 x 3,000 case, next to parasail_aligner (Debian's
parasail, one thread) on the same sequences and scores (BLOSUM62, gap opening
11 and extension 1 in parasail's terms, -1000/-100 on our scale of 100), in
the same run:
- the linear engine (global alignment with traceback, and local) against
  parasail's traceback kernels (striped, scan, diagonal; 32 and 16 bits);
- the profile engine (the integer local score of profile building) against
  parasail's score-only local kernels (striped and scan; 32, 16 and 8 bits);
- the variable-gap engine (maximal gap 50 as korvanel-model --align aligns,
  without a band and with one of 100; its vector pass and its scalar fill)
  against the linear one on the same pair (cells: len1 x len2 for every
  engine, band or not).

The 300 x 300 case is a real pair of the shared chains; the 3,000 case joins
chains end to end. Each program runs R alignments in one process and once
with one alignment; the difference of their processor times over R - 1
alignments is the time of one alignment without the start-up and input
reading (our program also prints the processor time of its runs alone).
Both aligners' scores are printed: the linear engine must give parasail's.
Ratios are ours over the peer's cells per second.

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

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
import evaluate_models  # noqa: E402


def run(cmd):
    """Processor seconds (user + system) and standard output of a command
    with standard input closed (parasail_aligner takes an open standard
    input for input)."""
    out = tempfile.TemporaryFile(mode="w+")
    pid = os.fork()
    if pid == 0:
        try:
            os.close(0)
            os.dup2(out.fileno(), 1)
            devnull = os.open(os.devnull, os.O_WRONLY)
            os.dup2(devnull, 2)
            os.execvp(cmd[0], cmd)
        finally:
            os._exit(127)
    _, _, ru = os.wait4(pid, 0)
    out.seek(0)
    return ru.ru_utime + ru.ru_stime, out.read()


def per_alignment(cmd_one, cmd_many, reps, tries=3):
    """The least over tries of the processor time of one alignment, and the
    output of the many-alignment run."""
    best, text = None, ""
    for _ in range(tries):
        t1, _ = run(cmd_one)
        tn, text = run(cmd_many)
        per = max((tn - t1) / (reps - 1), 1e-9)
        best = per if best is None else min(best, per)
    return best, text


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "bench_dynprog"))
    args = ap.parse_args()
    data = os.path.join(evaluate_models.shared_data_with_tool(root, "parasail_aligner", "parasail"), "pdb-nr70-pairs")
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
    cases = [("300x300", a, b, 400), ("3000x3000", "".join(c["sequence"] for c in chains[:40])[:3000],
                                       "".join(c["sequence"] for c in chains[40:80])[:3000], 12)]
    work = tempfile.mkdtemp(prefix="korvanel_dp_")
    trace_kernels = ["nw_trace_striped_32", "nw_trace_scan_32", "nw_trace_diag_32", "nw_trace_striped_16",
                     "nw_trace_scan_16", "sw_trace_striped_32", "sw_trace_scan_32", "sw_trace_striped_16"]
    score_kernels = ["sw_striped_32", "sw_scan_32", "sw_striped_16", "sw_scan_16", "sw_striped_8", "sw_striped_sat"]
    print("| case | aligner | settings | processor time of one alignment (s) | cells/s | score |")
    print("|---|---|---|---|---|---|")
    ratios = []
    try:
        for name, x, y, reps in cases:
            pair = os.path.join(work, name + ".fa")
            with open(pair, "w") as f:
                f.write(f">a\n{x}\n>b\n{y}\n")
            q, d1, dn, ds = (os.path.join(work, name + s) for s in (".q.fa", ".d1.fa", ".dn.fa", ".ds.fa"))
            # The score-only kernels are twenty times as fast: twenty times the runs.
            score_reps = 20 * reps
            with open(q, "w") as f:
                f.write(f">a\n{x}\n")
            with open(d1, "w") as f:
                f.write(f">b\n{y}\n")
            with open(dn, "w") as f:
                f.write("".join(f">b{k}\n{y}\n" for k in range(reps)))
            with open(ds, "w") as f:
                f.write("".join(f">b{k}\n{y}\n" for k in range(score_reps)))
            cells = len(x) * len(y)
            peer = {}
            for kernel in trace_kernels + score_kernels:
                out = os.path.join(work, "out.txt")
                pcmd = ["parasail_aligner", "-a", kernel, "-x", "-t", "1", "-o", "11", "-e", "1", "-m", "blosum62",
                        "-q", q] + (["-O", "EMBOSS"] if "trace" in kernel else []) + ["-g", out, "-f"]
                many, r = (dn, reps) if "trace" in kernel else (ds, score_reps)
                per, _ = per_alignment(pcmd + [d1], pcmd + [many], r)
                with open(out) as f:
                    text = f.read()
                ps = re.search(r"Score: (-?\d+)", text) or re.search(r"^\d+,\d+,\d+,\d+,(-?\d+)", text, re.M)
                peer[kernel] = cells / per
                print(f"| {name} | parasail {kernel} | | {per:.5f} | {cells / per:.3g} | "
                      f"{ps.group(1) if ps else '?'} |")
            ours = {}
            settings = [("lingp", "global", ["--engine", "lingp"]), ("lingp", "local", ["--engine", "lingp", "--local", "1"]),
                        ("lingp", "global, scalar", ["--engine", "lingp", "--pass", "scalar"]),
                        ("profile", "local score", ["--engine", "profile"]),
                        ("profile", "local score, scalar", ["--engine", "profile", "--pass", "scalar"]),
                        ("vargp", "maxgap 50", ["--engine", "vargp", "--maxgap", "50"]),
                        ("vargp", "maxgap 50, scalar", ["--engine", "vargp", "--maxgap", "50", "--pass", "scalar"]),
                        ("vargp", "maxgap 50, band 100", ["--engine", "vargp", "--diagonal", "100", "--maxgap", "50"])]
            for engine, label, extra in settings:
                r = reps if engine == "lingp" else score_reps if engine == "profile" else max(2, reps // 4)
                cmd = [args.program, pair] + extra
                per, text = per_alignment(cmd + ["--repeat", "1"], cmd + ["--repeat", str(r)], r)
                m = re.search(r"score (-?[\d.]+).*?, ([\d.]+) s,", text)
                inner = float(m.group(2)) / r if m else float("nan")
                ours[(engine, label)] = cells / per
                print(f"| {name} | {engine} | {label} | {per:.5f} (runs alone {inner:.5f}) | {cells / per:.3g} | "
                      f"{float(m.group(1)) if m else '?'} |")
            best_trace = max(peer[k] for k in trace_kernels if k.startswith("nw"))
            best_local_trace = max(peer[k] for k in trace_kernels if k.startswith("sw"))
            best_score = max(peer[k] for k in score_kernels)
            ratios += [
                (name, "linear global / parasail nw_trace_striped_32", ours[("lingp", "global")] / peer["nw_trace_striped_32"]),
                (name, "linear global / parasail's best nw traceback kernel", ours[("lingp", "global")] / best_trace),
                (name, "linear local / parasail sw_trace_striped_32", ours[("lingp", "local")] / peer["sw_trace_striped_32"]),
                (name, "linear local / parasail's best sw traceback kernel", ours[("lingp", "local")] / best_local_trace),
                (name, "profile / parasail sw_striped_32", ours[("profile", "local score")] / peer["sw_striped_32"]),
                (name, "profile / parasail's best sw score kernel", ours[("profile", "local score")] / best_score),
                (name, "variable gaps (maxgap 50) / linear global", ours[("vargp", "maxgap 50")] / ours[("lingp", "global")]),
                (name, "variable gaps (maxgap 50, band 100) / linear global",
                 ours[("vargp", "maxgap 50, band 100")] / ours[("lingp", "global")]),
                (name, "variable gaps: vector / scalar", ours[("vargp", "maxgap 50")] / ours[("vargp", "maxgap 50, scalar")]),
                (name, "linear global: vector / scalar", ours[("lingp", "global")] / ours[("lingp", "global, scalar")]),
                (name, "profile: vector / scalar", ours[("profile", "local score")] / ours[("profile", "local score, scalar")]),
            ]
        print()
        print("| case | ratio of cells/s | value |")
        print("|---|---|---|")
        for name, what, v in ratios:
            print(f"| {name} | {what} | {v:.2f} |")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
