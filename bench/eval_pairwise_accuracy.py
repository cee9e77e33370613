#!/usr/bin/env python3
"""Alignment accuracy of target-template pairs against their structure-based
alignments: per identity band, the fraction of the residue pairs of the
structure-based alignment that each method reproduces, for the library's
sequence-structure command (align2d: target sequence to template structure)
and sequence command (align), EMBOSS needle (its defaults), MAFFT
(--localpair --maxiterate 1000) and Clustal Omega, on the same pairs.

The pairs are those of <root>/../shared/data/pdb-nr70-pairs (or one level
further up, for a worktree in a folder of worktrees): by default the
held-back fifth (zlib.crc32(pair) % 5 == 0, never used to choose a setting),
with --training the other four fifths. From each identity band the first N
pairs by CRC-32, one pair per family before a second pair of any family (the
sampling of tools/evaluate_models.py).

With --profiles DIR the program also aligns through the sequences'
homologues (its commands hom2d and hom1d, named with --commands after --):
the database is every chain of pdb-nr70-pairs/chains.tsv (the first of each
set of identical chains of an entry), written as DIR/db.fasta, and the
profiles the program builds stay in DIR for the next run (one folder for
one set of profile settings). The time of each profile build and its
members are reported.

usage: eval_pairwise_accuracy.py [--per-band N] [--jobs J] [--training]
                                 [--bands 20-30,...] [--program PATH]
                                 [--peers needle,mafft,clustalo]
                                 [--profiles DIR]
                                 [-- SETTINGS OF eval_pairwise ...]
Exit 77 when the shared data or the peer tools are missing.
"""
import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tools"))
import evaluate_models  # noqa: E402

BANDS = ["20-30", "30-40", "40-50", "50-70", "70-90"]


def held_back(name):
    return zlib.crc32(name.encode("ascii")) % 5 == 0


def read_pir(path):
    entries = []
    with open(path) as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith(">P1;"):
            entries.append([lines[i][4:].strip(), ""])
            i += 2
            continue
        if entries:
            entries[-1][1] += lines[i].strip()
        i += 1
    return [(c, s.rstrip("*")) for c, s in entries]


def pairs_of(target_row, template_row):
    """The residue pairs (target residue, template residue) of two rows."""
    out, i, j = set(), 0, 0
    for a, b in zip(target_row, template_row):
        ra, rb = a not in "-/", b not in "-/"
        i += ra
        j += rb
        if ra and rb:
            out.add((i, j))
    return out


def read_fasta(text):
    seqs, name = {}, None
    for line in text.splitlines():
        if line.startswith(">"):
            name = line[1:].split()[0]
            seqs[name] = ""
        elif name is not None:
            seqs[name] += line.strip()
    return seqs


def run_peer(tool, target, template, work):
    fa = os.path.join(work, "in.fa")
    with open(fa, "w") as f:
        f.write(f">target\n{target}\n>template\n{template}\n")
    if tool == "needle":
        a, b = os.path.join(work, "a.fa"), os.path.join(work, "b.fa")
        with open(a, "w") as f:
            f.write(f">target\n{target}\n")
        with open(b, "w") as f:
            f.write(f">template\n{template}\n")
        out = os.path.join(work, "needle.fa")
        subprocess.run(["needle", "-asequence", a, "-bsequence", b, "-gapopen", "10", "-gapextend", "0.5",
                        "-aformat3", "fasta", "-outfile", out, "-auto"], check=True, capture_output=True)
        text = open(out).read()
    elif tool == "mafft":
        text = subprocess.run(["mafft", "--localpair", "--maxiterate", "1000", "--quiet", fa], check=True,
                              capture_output=True, text=True).stdout
    else:
        text = subprocess.run(["clustalo", "-i", fa, "--outfmt=fa", "--force"], check=True, capture_output=True,
                              text=True).stdout
    s = read_fasta(text)
    return s["target"].upper(), s["template"].upper()


def data_dir(root):
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data"))
        if os.path.exists(os.path.join(d, "pdb-nr70-pairs", "pairs.tsv")):
            return d
    return None


def sample_pairs(data, per_band, training, bands=BANDS):
    with open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if held_back(r["pair"]) != training]
    return evaluate_models.band_sample(rows, bands, per_band)


def write_database(data, path):
    """The chains of the pairs' chain table as a FASTA file, the first of
    each set of identical chains of an entry."""
    with open(os.path.join(data, "pdb-nr70-pairs", "chains.tsv")) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if not r["identical_to"]]
    with open(path + ".tmp", "w") as f:
        for r in rows:
            f.write(f">{r['entry']}{r['chain']}\n{r['sequence']}\n")
    os.replace(path + ".tmp", path)


def run_ours(program, data, sample, jobs, settings, work, builds=None):
    """Our commands on every pair, split over jobs processes; the profile
    builds (seconds, members) go to builds."""
    pirs = [os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir") for p in sample]
    chunks = [pirs[k::jobs] for k in range(jobs)]
    dirs = ["--atom-dir", os.path.join(data, "pdb-nr70"), "--atom-dir", os.path.join(data, "pdb-nr70-extra")]

    def one(k):
        lst = os.path.join(work, f"list{k}.txt")
        with open(lst, "w") as f:
            f.write("\n".join(chunks[k]) + "\n")
        return subprocess.run([program, lst] + dirs + settings, capture_output=True, text=True).stdout

    out = {}
    with ThreadPoolExecutor(max_workers=jobs) as pool:
        for text in pool.map(one, range(jobs)):
            for line in text.splitlines():
                w = line.split("\t")
                if len(w) == 4 and w[2] != "error":
                    out[(w[0], w[1])] = (w[3], w[2])  # target row, template row
                elif len(w) == 6 and w[1] == "align3d":
                    out[(w[0], w[1])] = (w[2], w[3], int(w[4]), float(w[5]))
                elif len(w) == 5 and w[1] == "profile" and builds is not None:
                    builds.append((float(w[3]), int(w[4])))
    return out


def split_settings(argv):
    """The script's own arguments and, after "--", the program's settings."""
    if "--" in argv:
        k = argv.index("--")
        return argv[:k], argv[k + 1:]
    return argv, []


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    argv, settings = split_settings(sys.argv[1:])
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--per-band", type=int, default=200)
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--training", action="store_true")
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_pairwise"))
    ap.add_argument("--peers", default="needle,mafft,clustalo")
    ap.add_argument("--bands", default=",".join(BANDS), help="the identity bands sampled")
    ap.add_argument("--profiles", help="folder of the database and the profiles (hom2d, hom1d)")
    args = ap.parse_args(argv)
    data = data_dir(root)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    peers = [p for p in args.peers.split(",") if p]
    for tool in peers:
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is not installed")
            sys.exit(77)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"no program {args.program}")
    os.environ.setdefault("KORINSTALL3v0", root)
    sample = sample_pairs(data, args.per_band, args.training, args.bands.split(","))
    builds = []
    if args.profiles:
        os.makedirs(args.profiles, exist_ok=True)
        db = os.path.join(args.profiles, "db.fasta")
        if not os.path.exists(db):
            write_database(data, db)
        settings = ["--database", db, "--profiles", args.profiles] + settings
    work = tempfile.mkdtemp(prefix="korvanel_accuracy_")
    try:
        ours = run_ours(args.program, data, sample, args.jobs, settings, work, builds)
        mine = [m for m in ("align2d", "align", "align3d", "hom2d", "hom1d") if any(k[1] == m for k in ours)]
        methods = mine + peers
        structure = []  # align3d against TM-align: (band, aligned, TM-align's, RMS, TM-align's)
        scores = {m: {b: [] for b in BANDS} for m in methods}
        missing = {m: 0 for m in methods}

        def peer_rows(p):
            entries = read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir"))
            t = entries[0][1].replace("-", "").replace("/", "")
            m = entries[1][1].replace("-", "").replace("/", "")
            d = os.path.join(work, p["pair"])
            os.makedirs(d, exist_ok=True)
            res = {}
            for tool in peers:
                try:
                    res[tool] = run_peer(tool, t, m, d)
                except (subprocess.CalledProcessError, KeyError):
                    res[tool] = None
            return p, entries, res

        with ThreadPoolExecutor(max_workers=args.jobs) as pool:
            for p, entries, res in pool.map(peer_rows, sample):
                ref = pairs_of(entries[0][1], entries[1][1])
                a3 = ours.get((p["pair"], "align3d"))
                if a3:
                    structure.append((p["identity_band"], a3[2], int(p["tmalign_aligned_length"]), a3[3],
                                      float(p["rmsd"])))
                for m in methods:
                    rows = ours.get((p["pair"], m)) if m in mine else res.get(m)
                    if not rows or not ref:
                        missing[m] += 1
                        continue
                    got = pairs_of(rows[0], rows[1])
                    scores[m][p["identity_band"]].append(len(got & ref) / len(ref))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    what = "training" if args.training else "held-back"
    print(f"Fraction of the structure-based residue pairs reproduced, {what} pairs, "
          f"up to {args.per_band} per band; mean over pairs")
    print()
    print("| identity | pairs | " + " | ".join(methods) + " |")
    print("|---|---|" + "---|" * len(methods))
    for band in BANDS + ["all"]:
        row = []
        n = 0
        for m in methods:
            v = [x for b in BANDS for x in scores[m][b]] if band == "all" else scores[m][band]
            n = max(n, len(v))
            row.append(f"{statistics.mean(v):.3f}" if v else "-")
        print(f"| {band} | {n} | " + " | ".join(row) + " |")
    if structure:
        print()
        print("align3d against TM-align (the structure-based alignments of the pairs): residues aligned and the RMS "
              "deviation over them, means")
        print()
        print("| identity | pairs | aligned (align3d) | aligned (TM-align) | RMS (align3d) | RMSD (TM-align) |")
        print("|---|---|---|---|---|---|")
        for band in BANDS + ["all"]:
            b = [r for r in structure if band == "all" or r[0] == band]
            if b:
                print(f"| {band} | {len(b)} | {statistics.mean(r[1] for r in b):.1f} | "
                      f"{statistics.mean(r[2] for r in b):.1f} | {statistics.mean(r[3] for r in b):.2f} | "
                      f"{statistics.mean(r[4] for r in b):.2f} |")
    if builds:
        print()
        t = sorted(b[0] for b in builds)
        print(f"profiles built: {len(builds)}, seconds each: mean {statistics.mean(t):.3f}, "
              f"median {statistics.median(t):.3f}, largest {t[-1]:.3f}; members: median "
              f"{statistics.median(b[1] for b in builds):.0f}")
    if any(missing.values()):
        print()
        print("pairs without a result: " + ", ".join(f"{m} {k}" for m, k in missing.items() if k))


if __name__ == "__main__":
    main()
