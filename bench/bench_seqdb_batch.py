#!/usr/bin/env python3
"""The sequence search of a batch of queries in one process, next to blastp
on the same chains and queries in the same run.

The database: the 4,504 chains of pdb-nr70-pairs/chains.tsv (cleaned,
lengths 30..10000, as the binary file the checks' tool writes). Queries:
--queries chains of the 20 standard letters, evenly spaced through the file
(20 by default). Ours: one process of `bench_seqdb_tool searches` (every
query against the database read once; local alignment, BLOSUM62, gaps
-1100/-100, fast search 3.0 with 20 shufflings, 100 rows listed); blastp:
one process with all queries (BLOSUM62, gaps 11/1, one thread, 100 targets
each). Both timed as processes (user + system processor time), the best of
--runs runs each, in turns; the ratio ours / blastp.

With --before PATH (a build of the tool from another version) the hit
tables of every query (each search's seqsearch.dat) must be byte-identical
to that build's, for the local fast search timed here and for global
searches and fast searches of three shufflings (ranked by SIGNI2): the
script says so, with the processor seconds of both builds' searches (one
run each), or exits 1.

usage: bench_seqdb_batch.py [--tool PATH] [--before PATH] [--queries N] [--runs N]
Exit 77 without the shared data or blastp.
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def data_dir(root):
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.exists(os.path.join(d, "chains.tsv")):
            return d
    return None


def run(cmd, cwd=None):
    """Processor seconds (user + system) and standard output of a command."""
    out = tempfile.TemporaryFile(mode="w+")
    p = subprocess.Popen(cmd, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL, cwd=cwd)
    _, status, ru = os.wait4(p.pid, 0)
    out.seek(0)
    if status != 0:
        raise SystemExit(f"{cmd[0]} failed ({status})")
    return ru.ru_utime + ru.ru_stime, out.read()


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build", "release", "bench", "bench_seqdb_tool"))
    ap.add_argument("--before")
    ap.add_argument("--queries", type=int, default=20)
    ap.add_argument("--runs", type=int, default=3)
    a = ap.parse_args()
    os.environ.setdefault("KORINSTALL3v0", ROOT)
    pairs = data_dir(ROOT)
    for prog in ("blastp", "makeblastdb"):
        if not shutil.which(prog):
            print(f"skipped: {prog} is not installed")
            return 77
    if not pairs:
        print("skipped: no shared data")
        return 77
    with open(os.path.join(pairs, "chains.tsv")) as f:
        chains = [(r["entry"] + r["chain"], r["sequence"]) for r in csv.DictReader(f, delimiter="\t")]
    ok = [c for c in chains if 30 <= len(c[1]) <= 10000 and set(c[1]) <= set("ACDEFGHIKLMNPQRSTVWY")]
    queries = [ok[k] for k in range(0, len(ok), max(1, len(ok) // a.queries))][: a.queries]
    with tempfile.TemporaryDirectory() as tmp:
        fasta = os.path.join(tmp, "chains.fasta")
        with open(fasta, "w") as f:
            for code, s in chains:
                f.write(f">{code}\n{s}\n")
        codes = os.path.join(tmp, "queries.txt")
        with open(codes, "w") as f:
            f.write("".join(c + "\n" for c, _ in queries))
        qfasta = os.path.join(tmp, "queries.fasta")
        with open(qfasta, "w") as f:
            f.write("".join(f">{c}\n{s}\n" for c, s in queries))
        subprocess.run([a.tool, "roundtrip", fasta, tmp], capture_output=True, check=True)
        db = os.path.join(tmp, "blastdb")
        subprocess.run(["makeblastdb", "-in", fasta, "-dbtype", "prot", "-out", db], capture_output=True, check=True)
        binary = os.path.join(tmp, "written.h5")

        def ours(tool, rand, mode, fast, where):
            os.makedirs(where, exist_ok=True)
            return run([tool, "searches", "BINARY", binary, where, codes, rand, "100", mode] + (["fast"] if fast else []))

        blast = ["blastp", "-query", qfasta, "-db", db, "-matrix", "BLOSUM62", "-gapopen", "11", "-gapextend", "1",
                 "-num_threads", "1", "-max_target_seqs", "100", "-outfmt", "6", "-out", os.path.join(tmp, "b.out")]
        best_ours = best_blast = None
        text = ""
        for _ in range(a.runs):
            t, text = ours(a.tool, "20", "local", True, os.path.join(tmp, "a"))
            best_ours = t if best_ours is None else min(best_ours, t)
            t, _ = run(blast)
            best_blast = t if best_blast is None else min(best_blast, t)
        residues = sum(len(s) for _, s in queries)
        print(f"{len(queries)} queries ({residues} residues) against {len(chains)} chains, one process each")
        print("| program | processor seconds (best of %d) |\n|---|---|" % a.runs)
        print(f"| kor_sequence_db_search, local, fast 3.0, 20 shufflings | {best_ours:.3f} |")
        print(f"| blastp, BLOSUM62 11/1 | {best_blast:.3f} |")
        print(f"\nours / blastp: {best_ours / best_blast:.2f}")
        if a.before:
            same = True
            for label, rand, mode, fast in (("local, fast, 20 shufflings", "20", "local", True),
                                            ("local, fast, 3 shufflings", "3", "local", True),
                                            ("global, fast, 20 shufflings", "20", "global", True),
                                            ("global, fast, 3 shufflings", "3", "global", True),
                                            ("local, no shuffling", "0", "local", False)):
                t_new, new = ours(a.tool, rand, mode, fast, os.path.join(tmp, "n"))
                t_old, old = ours(a.before, rand, mode, fast, os.path.join(tmp, "o"))
                strip = lambda t: [l for l in t.splitlines() if not l.startswith("processor seconds")]
                same_here = strip(new) == strip(old)
                same = same and same_here
                print(f"hit tables, {label}: {'byte-identical' if same_here else 'DIFFERENT'} "
                      f"({len(strip(new))} lines); processor seconds {t_new:.3f}, before {t_old:.3f}")
            if not same:
                return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
