#!/usr/bin/env python3
"""Multiple structure alignment of the 14 lactate/malate dehydrogenase chains
of the shared data (../shared/data/structures/ldh), timed next to MUSTANG on
the same files in the same run (farm-bench, runs alternating).

The starting alignment is MAFFT's alignment of the sequences the library
reads from the files (made once, outside the timing); each timed run of ours
is one process that reads the alignment and the 14 structures, aligns them
and writes the new alignment; each MUSTANG run reads the same structures and
writes its alignment. The aligned pairs the two share are printed after.

usage: bench_malign3d.py [--tool PATH] [--runs N]
       (the tool: tests/tools/malign3d_tool.cpp, built with the tests)"""
import argparse
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import check_malign3d  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", default=os.path.join(ROOT, "build", "dev", "tests", "korvanel_malign3d_tool"))
    ap.add_argument("--runs", type=int, default=1)  # MUSTANG takes minutes a run
    args = ap.parse_args()
    folder = os.path.join(ROOT, "..", "shared", "data", "structures", "ldh")
    if not os.path.isdir(folder):
        print(f"bench_malign3d: {folder} is absent; skipped")
        return 77
    with tempfile.TemporaryDirectory() as work:
        fig = check_malign3d.run_family(args.tool, folder, "ldh", work, mustang=False, tmalign=False)
        start, out = os.path.join(work, "start.pir"), os.path.join(work, "timed.pir")
        ours = [args.tool, "align", start, work, out]
        theirs = "mustang -s OFF -F fasta -o " + os.path.join(work, "timed") + " -i " + " ".join(fig["plain"])
        print(f"ldh: {fig['entries']} chains, {fig['rounds']} rounds, last round {fig['passes']} passes")
        sys.stdout.flush()
        r = subprocess.run(["farm-bench", "-n", str(args.runs), "--warmup", "0", "--timeout", "3600", "--vs", theirs,
                            "--"] + ours, cwd=work)
        m = check_malign3d.mustang_figures(fig["ours"], fig["ours_seq"], os.path.join(work, "timed.afasta"))
        print(f"ldh: MUSTANG's aligned pairs shared {100 * m['mustang_shared']:.1f}%, ours in MUSTANG's "
              f"{100 * m['ours_in_mustang']:.1f}%")
        return r.returncode

if __name__ == "__main__":
    sys.exit(main())
