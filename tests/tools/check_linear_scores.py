#!/usr/bin/env python3
"""The scores of the sequence alignment command (linear gap penalties) on real
sequence pairs (tests/data/sequence_pairs.fa: one pair of chains of the
shared pairs per identity band, of different lengths) equal those of EMBOSS
needle (global, end gaps charged like the others) and water (local), and of
Biopython's PairwiseAligner, with the same BLOSUM62 and gap penalties.

A gap run of length L costs OPEN + (L - 1) * EXTEND in the other tools'
terms, which is -(OPEN - EXTEND) + L * -EXTEND on ours, times 100 (the scale
of the installation's matrix).

usage: check_linear_scores.py TOOL ROOT
Exit 77 when needle, water or Biopython is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

GAPS = [(10.0, 0.5), (11.0, 1.0), (5.0, 2.0)]


def read_fasta(path):
    seqs = []
    for line in open(path):
        line = line.strip()
        if line.startswith(">"):
            seqs.append([line[1:].split()[0], ""])
        elif line:
            seqs[-1][1] += line
    return seqs


def emboss(tool, a, b, gap_open, gap_ext, work):
    fa, fb, out = (os.path.join(work, n) for n in ("a.fa", "b.fa", "out.txt"))
    with open(fa, "w") as f:
        f.write(f">a\n{a}\n")
    with open(fb, "w") as f:
        f.write(f">b\n{b}\n")
    cmd = [tool, "-asequence", fa, "-bsequence", fb, "-datafile", "EBLOSUM62", "-gapopen", str(gap_open),
           "-gapextend", str(gap_ext), "-outfile", out, "-auto"]
    if tool == "needle":
        cmd += ["-endweight", "-endopen", str(gap_open), "-endextend", str(gap_ext)]
    subprocess.run(cmd, check=True, capture_output=True)
    m = re.search(r"^# Score: (-?[\d.]+)", open(out).read(), re.M)
    return float(m.group(1))


def main():
    tool, root = sys.argv[1], sys.argv[2]
    try:
        from Bio import Align
        from Bio.Align import substitution_matrices
    except ImportError:
        print("SKIPPED: Biopython is not installed")
        sys.exit(77)
    for t in ("needle", "water"):
        if not shutil.which(t):
            print(f"SKIPPED: {t} (EMBOSS) is not installed")
            sys.exit(77)
    pairs = read_fasta(os.path.join(root, "tests", "data", "sequence_pairs.fa"))
    blosum = substitution_matrices.load("BLOSUM62")
    failures = 0
    work = tempfile.mkdtemp(prefix="linear_scores_")
    try:
        for gap_open, gap_ext in GAPS:
            for mode in ("global", "local"):
                r = subprocess.run([tool, os.path.join(root, "tests", "data", "sequence_pairs.fa"),
                                    str(-100 * (gap_open - gap_ext)), str(-100 * gap_ext), mode],
                                   capture_output=True, text=True)
                ours = {}
                for line in r.stdout.splitlines():
                    name, value = line.split()
                    ours[name] = float(value) / 100 if value != "failed" else None
                aligner = Align.PairwiseAligner(mode=mode, substitution_matrix=blosum,
                                                open_gap_score=-gap_open, extend_gap_score=-gap_ext)
                for k in range(0, len(pairs) - 1, 2):
                    (name, a), (_, b) = pairs[k], pairs[k + 1]
                    peer = {"needle" if mode == "global" else "water":
                            emboss("needle" if mode == "global" else "water", a, b, gap_open, gap_ext, work),
                            "Biopython": aligner.score(a, b)}
                    got = ours.get(name)
                    bad = [p for p, v in peer.items() if got is None or abs(v - got) > 1e-3]
                    print(f"{mode} {gap_open}/{gap_ext} {name} ({len(a)} x {len(b)}): ours {got} " +
                          " ".join(f"{p} {v}" for p, v in peer.items()) + ("  MISMATCH" if bad else ""))
                    failures += bool(bad)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.exit(f"{failures} scores differ")
    print("all scores agree")


if __name__ == "__main__":
    main()
