#!/usr/bin/env python3
"""The sequence database of the pdb-nr70 sample's chains (the 4,504 chains of
pdb-nr70-pairs/chains.tsv as FASTA; cleaned, lengths 30..10000) read in each
form, and the search of one target of about 300 residues against it, next to
BLAST+ on the same database in the same run.

- Reading: seconds of one read of the FASTA, PIR and binary forms (the
  median of several reads in one process), and of makeblastdb making its
  database of the FASTA file.
- Searching: the whole search of one target without randomizations (one
  dynamic-programming alignment per chain) and with the fast search (the
  shuffled alignments only for chains whose score's z-score among the
  database's chains of their length exceeds 3), each timed as
  a whole process by farm-bench against blastp (BLOSUM62, gaps 11/1, one
  thread) of the same target on the same database in turns.

usage: bench_seqdb.py [--tool PATH] [--runs N]
Exit 77 without the shared data, blastp or farm-bench.
"""
import argparse
import csv
import os
import re
import shutil
import subprocess
import sys
import tempfile


def data_dir(root):
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.exists(os.path.join(d, "chains.tsv")):
            return d
    return None


def median_ratio(report):
    """The median A/B ratio of farm-bench's report."""
    for line in report.splitlines():
        if "ratio" in line.lower():
            nums = re.findall(r"[0-9]+\.[0-9]+", line)
            if len(nums) >= 2:
                return line.strip()
    return None


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(root, "build", "release", "bench", "bench_seqdb_tool"))
    ap.add_argument("--runs", type=int, default=5)
    a = ap.parse_args()
    os.environ.setdefault("KORINSTALL3v0", root)
    pairs = data_dir(root)
    for prog in ("blastp", "makeblastdb", "farm-bench"):
        if not shutil.which(prog):
            print(f"skipped: {prog} is not installed")
            return 77
    if not pairs:
        print("skipped: no shared data")
        return 77
    with open(os.path.join(pairs, "chains.tsv")) as f:
        chains = [(r["entry"] + r["chain"], r["sequence"]) for r in csv.DictReader(f, delimiter="\t")]
    target = min(chains, key=lambda c: (abs(len(c[1]) - 300), c[0]))
    with tempfile.TemporaryDirectory() as tmp:
        fasta = os.path.join(tmp, "chains.fasta")
        with open(fasta, "w") as f:
            for code, s in chains:
                f.write(f">{code}\n{s}\n")
        query = os.path.join(tmp, "query.fasta")
        with open(query, "w") as f:
            f.write(f">{target[0]}\n{target[1]}\n")
        out = subprocess.run([a.tool, "roundtrip", fasta, tmp], capture_output=True, text=True, check=True).stdout
        print(out.strip())
        print(f"target {target[0]}, {len(target[1])} residues")
        for form, path in (("FASTA", fasta), ("PIR", os.path.join(tmp, "db.pir")),
                           ("BINARY", os.path.join(tmp, "written.h5"))):
            sec = subprocess.run([a.tool, "time", form, path, "5"], capture_output=True, text=True,
                                 check=True).stdout.strip()
            print(f"read {form:6s}: {float(sec) * 1000:8.1f} ms")
        db = os.path.join(tmp, "blastdb")
        subprocess.run(["makeblastdb", "-in", fasta, "-dbtype", "prot", "-out", db], capture_output=True,
                       check=True)
        blast = (f"blastp -query {query} -db {db} -matrix BLOSUM62 -gapopen 11 -gapextend 1 "
                 f"-num_threads 1 -max_target_seqs 50 -outfmt 6 -out {os.path.join(tmp, 'blast.out')}")
        makedb = f"makeblastdb -in {fasta} -dbtype prot -out {db}2"
        read_fasta = f"{a.tool} time FASTA {fasta} 1"
        r = subprocess.run(["farm-bench", "-n", str(a.runs), "--timeout", "600", "--vs", makedb, "--",
                            *read_fasta.split()], capture_output=True, text=True)
        print("== reading the FASTA file (A) against makeblastdb on it (B)\n" + r.stdout)
        for label, extra in (("one alignment per chain", ["0", "20"]), ("fast search, 20 shufflings", ["20", "20", "fast"])):
            ours = [a.tool, "search", "BINARY", os.path.join(tmp, "written.h5"), tmp, target[0], *extra]
            r = subprocess.run(["farm-bench", "-n", str(a.runs), "--timeout", "1200", "--vs", blast, "--", *ours],
                               capture_output=True, text=True)
            print(f"== search, {label} (A) against blastp (B)\n" + r.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
