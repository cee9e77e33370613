#!/usr/bin/python3
"""Sensitivity of profile building next to PSI-BLAST and jackhmmer.

The database: every chain of pdb-nr70 and pdb-nr70-extra (pdb-nr70-pairs/
chains.tsv, 4,504 chains) and 1,000 decoys, shuffled copies of randomly
chosen chains (fixed seed). Queries: 20 chains with at least two partners in
pdb-nr70-pairs/pairs.tsv, each from another family (component), chosen with
a fixed seed. For each query every method searches the database with three
iterations; the known homologues of the query are its partners in
pairs.tsv, the negatives the decoys (other chains may be unlisted
homologues and count for neither).

Reported per method: sensitivity at 1 % false positives (per query, the
partners whose E-value is below that of the query's 10th best decoy, summed
over the queries, over all partners; a partner not reported counts as
missed), the same over the held-back pairs only (zlib.crc32(pair) % 5 == 0),
the partners found at E <= 0.001, and the decoys at E <= 0.001.

  eval_profile_search.py BUILD_DIR [WORK_DIR [METHOD ...]]

BUILD_DIR holds bench/bench_profile_build (the release tree; the driver
comes with the sequence-database reader it needs). Methods can be named
after WORK_DIR ("ours", "psiblast", "jackhmmer"; all three by default). Needs
../shared/data beside the project root (exit 77 without it), psiblast and
makeblastdb (ncbi-blast+) and jackhmmer (hmmer).
"""
import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_pairs(root):
    """pdb-nr70-pairs of the shared data beside the project root (or beside
    the folder of a worktree), None without it."""
    for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.isdir(d):
            return d
    return None


PAIRS = shared_pairs(ROOT)
N_QUERIES, N_DECOYS, ITERATIONS = 20, 1000, 3


def read_tsv(name):
    with open(os.path.join(PAIRS, name)) as fh:
        return list(csv.DictReader(fh, delimiter="\t"))


def setup(work, n_queries=N_QUERIES, n_decoys=N_DECOYS, n_background=None):
    """The database file, the chains, the decoys, the queries and their
    partners. With n_background the database holds only the queries, their
    partners and that many other chains (a quick check); the queries and
    decoys are the first ones of the same fixed draws either way."""
    chains = read_tsv("chains.tsv")
    seqs = {c["entry"] + c["chain"]: c["sequence"] for c in chains}
    rng = random.Random(1234)
    decoys = {}
    for k, code in enumerate(rng.sample(sorted(seqs), N_DECOYS)):
        s = list(seqs[code])
        rng.shuffle(s)
        if k < n_decoys:  # the same draws whatever the number kept
            decoys["decoy%04d" % (k + 1)] = "".join(s)
    partners = {}
    for p in read_tsv("pairs.tsv"):
        a, b = p["target"] + p["target_chain"], p["template"] + p["template_chain"]
        held = zlib.crc32(p["pair"].encode()) % 5 == 0
        partners.setdefault(a, {})[b] = held
        partners.setdefault(b, {})[a] = held
        partners[a]["_c"] = partners[b]["_c"] = p["component"]
    by_family = {}
    for code in sorted(partners):
        if code in seqs and sum(1 for k in partners[code] if k != "_c") >= 2:
            by_family.setdefault(partners[code]["_c"], []).append(code)
    families = sorted(by_family)
    rng.shuffle(families)
    queries = [rng.choice(by_family[f]) for f in families[:N_QUERIES]][:n_queries]
    kept = seqs
    if n_background is not None:
        wanted = set(queries) | {k for q in queries for k in partners[q] if k != "_c"}
        others = sorted(set(seqs) - wanted)
        wanted |= set(random.Random(4321).sample(others, min(n_background, len(others))))
        kept = {c: s for c, s in seqs.items() if c in wanted}
    db = os.path.join(work, "db.fasta")
    with open(db, "w") as fh:
        for code, s in list(kept.items()) + list(decoys.items()):
            fh.write(">%s\n%s\n" % (code, s))
    return db, seqs, decoys, queries, partners


def ours(program, db, query, work):
    """The E-values of the last iteration that scored each sequence; program
    is bench_profile_build."""
    scores = os.path.join(work, "ours_%s.scores" % query)
    subprocess.run([program, db, query, str(ITERATIONS), scores], check=True, stdout=subprocess.DEVNULL)
    last = {}
    with open(scores) as fh:
        for line in fh:
            f = line.split()
            it, code, ev = int(f[1]), f[2], float(f[7])
            if code not in last or it >= last[code][0]:
                last[code] = (it, ev)
    return {c: e for c, (i, e) in last.items()}


def psiblast(db_prefix, qfile, work):
    out = subprocess.run(["psiblast", "-query", qfile, "-db", db_prefix, "-num_iterations", str(ITERATIONS),
                          "-evalue", "100", "-outfmt", "6 sseqid evalue", "-max_target_seqs", "6000",
                          "-num_threads", "1"], check=True, capture_output=True, text=True).stdout
    ev = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 2:
            ev[f[0]] = float(f[1])  # the last round's value wins
    return ev


def jackhmmer(db, qfile, work):
    tbl = os.path.join(work, "jack.tbl")
    subprocess.run(["jackhmmer", "-N", str(ITERATIONS), "-E", "100", "--domE", "100", "--cpu", "1", "--tblout", tbl,
                    "-o", os.devnull, qfile, db], check=True)
    ev = {}
    with open(tbl) as fh:
        for line in fh:
            if not line.startswith("#"):
                f = line.split()
                ev[f[0]] = float(f[4])
    return ev


def score(ev, query, partners, decoys):
    d = sorted(ev.get(k, float("inf")) for k in decoys)
    threshold = d[max(0, len(d) // 100 - 1)]
    pos = [(k, h) for k, h in partners[query].items() if k != "_c"]
    found = [(k, h) for k, h in pos if ev.get(k, float("inf")) < threshold]
    strict = sum(1 for k, h in pos if ev.get(k, float("inf")) <= 1e-3)
    return (len(pos), len(found), sum(1 for k, h in pos if h), sum(1 for k, h in found if h), strict,
            sum(1 for x in d if x <= 1e-3))


def main():
    if PAIRS is None:
        print("shared data not found beside the project: skipped")
        return 77
    build_dir = os.path.abspath(sys.argv[1])
    work = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="profeval")
    os.makedirs(work, exist_ok=True)
    db, seqs, decoys, queries, partners = setup(work)
    subprocess.run(["makeblastdb", "-in", db, "-dbtype", "prot", "-out", os.path.join(work, "blastdb")], check=True,
                   stdout=subprocess.DEVNULL)
    program = os.path.join(build_dir, "bench", "bench_profile_build")
    methods = {"ours": lambda q, f: ours(program, db, q, work),
               "psiblast": lambda q, f: psiblast(os.path.join(work, "blastdb"), f, work),
               "jackhmmer": lambda q, f: jackhmmer(db, f, work)}
    if len(sys.argv) > 3:
        methods = {m: methods[m] for m in sys.argv[3:]}
    totals = {m: [0] * 6 for m in methods}
    seconds = {m: 0.0 for m in methods}
    for q in queries:
        qfile = os.path.join(work, q + ".fa")
        with open(qfile, "w") as fh:
            fh.write(">%s\n%s\n" % (q, seqs[q]))
        row = [q, str(len(seqs[q]))]
        for m, run in methods.items():
            t = time.time()
            ev = run(q, qfile)
            seconds[m] += time.time() - t
            s = score(ev, q, partners, decoys)
            totals[m] = [a + b for a, b in zip(totals[m], s)]
            row.append("%s %d/%d" % (m, s[1], s[0]))
        print(" ".join(row), flush=True)
    print("method     sens@1%FP   held-back   found@E<=1e-3   decoys@E<=1e-3   seconds")
    for m, t in totals.items():
        print("%-10s %5.3f (%d/%d) %5.3f (%d/%d) %5.3f %d %.1f" % (
            m, t[1] / t[0], t[1], t[0], t[3] / max(1, t[2]), t[3], t[2], t[4] / t[0], t[5], seconds[m]))
    if len(sys.argv) <= 2:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
