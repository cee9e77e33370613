#!/usr/bin/env python3
"""Models of a fixed sample of target-template pairs by coordinate transfer
and the build from internal coordinates, scored against the targets' real
structures with TMalign (Debian tm-align), next to the template's own score.

    eval_transfer_pairs.py DRIVER [--pairs N] [--work DIR]

DRIVER is the eval_transfer_build executable of the build. The sample:
N / 5 pairs of each identity band (default 50 in all), drawn with a fixed
seed from pdb-nr70-pairs/pairs.tsv among pairs whose target has at most 300
residues, each from another family. Prints the per-pair checks and the per-band table; exits 77 when
the shared data or TMalign are missing.
"""
import argparse
import gzip
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The shared data beside the project (<root>/../shared/data), or one level
# further up for a worktree below a folder of worktrees.
DATA = next((os.path.normpath(os.path.join(ROOT, up, "shared", "data")) for up in (os.pardir, os.path.join(os.pardir, os.pardir))
             if os.path.isdir(os.path.join(ROOT, up, "shared", "data", "pdb-nr70-pairs"))), "")
PAIRS = os.path.join(DATA, "pdb-nr70-pairs")
BANDS = ["20-30", "30-40", "40-50", "50-70", "70-90"]


def read_pairs():
    with open(os.path.join(PAIRS, "pairs.tsv")) as f:
        head = f.readline().rstrip("\n").split("\t")
        return [dict(zip(head, line.rstrip("\n").split("\t"))) for line in f]


def pir_entries(path):
    """(header line, structure line, sequence lines) of each entry."""
    entries, cur = [], None
    for line in open(path):
        if line.startswith(">P1;"):
            cur = [line, None, []]
            entries.append(cur)
        elif cur is not None and cur[1] is None:
            cur[1] = line
        elif cur is not None:
            cur[2].append(line)
    return entries


def chain_pdb(entry, folder, chain, out):
    """The first model's ATOM records of one chain."""
    src = os.path.join(DATA, folder, entry + ".pdb.gz")
    with gzip.open(src, "rt", errors="replace") as f, open(out, "w") as o:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith("ATOM") and len(line) > 21 and line[21] == chain:
                o.write(line)
        o.write("END\n")


def tmscore(model, target):
    """TM-score normalised by the target (the second structure)."""
    out = subprocess.run(["TMalign", model, target], capture_output=True, text=True).stdout
    for line in out.splitlines():
        if line.startswith("TM-score=") and "Chain_2" in line:
            return float(line.split()[1])
    return float("nan")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("driver")
    ap.add_argument("--pairs", type=int, default=50)
    ap.add_argument("--work")
    args = ap.parse_args()
    if not os.path.isdir(PAIRS) or not shutil.which("TMalign"):
        print("no shared pairs or no TMalign: skipped")
        return 77
    rows = [r for r in read_pairs() if int(r["target_length"]) <= 300]
    rng = random.Random(15)
    sample = []
    used = set()
    for band in BANDS:
        # Pairs of distinct families, so that the largest family (the
        # antibody chains) does not fill the sample.
        inband = sorted((r for r in rows if r["identity_band"] == band), key=lambda r: r["pair"])
        rng.shuffle(inband)
        picked = []
        for r in inband:
            if r["component"] not in used and len(picked) < args.pairs // len(BANDS):
                picked.append(r)
                used.add(r["component"])
        sample += picked
    work = args.work or tempfile.mkdtemp(prefix="eval_transfer.")
    os.makedirs(work, exist_ok=True)
    dirs = [os.path.join(DATA, "pdb-nr70"), os.path.join(DATA, "pdb-nr70-extra")]
    jobs = os.path.join(work, "jobs.txt")
    with open(jobs, "w") as j:
        for r in sample:
            # The template first, the target (the model's sequence) last.
            target, template = pir_entries(os.path.join(PAIRS, "alignments", r["pair"] + ".pir"))
            pir = os.path.join(work, r["pair"] + ".pir")
            with open(pir, "w") as o:
                for e in (template, target):
                    o.write(e[0])
                    o.write(e[1])
                    o.writelines(e[2])
            j.write("%s %s %s\n" % (pir, os.path.join(work, r["pair"] + ".model.pdb"), " ".join(dirs)))
    res = subprocess.run([args.driver, jobs], capture_output=True, text=True)
    results = {}
    for line in res.stdout.splitlines():
        f = line.split()
        results[os.path.basename(f[0]).replace(".model.pdb", "")] = f[1:]
    table = {b: [] for b in BANDS}
    print("pair band natm undef_transfer undef_build copied_bonds off ca ca_off gap_bonds open seconds tm_model tm_template")
    failures = 0
    for r in sample:
        v = results.get(r["pair"])
        if not v or v[0] == "error":
            print(r["pair"], r["identity_band"], "ERROR", " ".join(v or []))
            failures += 1
            continue
        natm, ut, ub, cb, coff, ca, caoff, gb, gopen, sec = v
        tpdb = os.path.join(work, r["pair"] + ".target.pdb")
        chain_pdb(r["target"], r["target_folder"], r["target_chain"], tpdb)
        tm = tmscore(os.path.join(work, r["pair"] + ".model.pdb"), tpdb)
        tmt = float(r["tm_score_target"])
        table[r["identity_band"]].append((tm, tmt, int(gb), int(gopen), float(sec)))
        if int(ub) or int(coff) or int(caoff):
            failures += 1
        print(r["pair"], r["identity_band"], natm, ut, ub, cb, coff, ca, caoff, gb, gopen, sec, "%.4f" % tm,
              "%.4f" % tmt)
    print()
    print("band pairs mean_TM_model mean_TM_template open_gap_bonds_per_model mean_seconds")
    for b in BANDS:
        t = table[b]
        if not t:
            continue
        n = len(t)
        print("%s %d %.3f %.3f %.1f %.3f" % (b, n, sum(x[0] for x in t) / n, sum(x[1] for x in t) / n,
                                            sum(x[3] for x in t) / n, sum(x[4] for x in t) / n))
    if not args.work:
        shutil.rmtree(work)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
