#!/usr/bin/env python3
"""Recall and time of the sequence search next to blastp, on real chains.

The database: every chain of pdb-nr70 and pdb-nr70-extra (pdb-nr70-pairs/
chains.tsv) and 1,000 decoys, shuffled copies of randomly drawn chains
(fixed seed). Queries: 100 chains with a partner in pdb-nr70-pairs/
pairs.tsv, each of another family (component) as far as the families go,
drawn with a fixed seed; every query is itself in the database. The known
homologues of a query are its partners in pairs.tsv, the false positives
the decoys (other chains may be unlisted homologues and count for
neither).

Each method searches the database once per query:
- "fast": the fast search with 20 shufflings, the chains ranked by SIGNI
  (seqdb_tool search ... 20 ... fast, which randomizes the chains whose
  SIGNI3 or length-wise z-score exceeds 3);
- "before": the same with another build of the tool (--before PATH), for a
  figure of an earlier choice of the chains to randomize;
- "full": the search that randomizes every chain (the first --full-queries
  queries only: it costs one alignment per chain and shuffling);
- "blastp": BLOSUM62, gaps 11/1, E-values up to 1000, one thread.

Reported per method: the pooled recall before the first false positive
(all queries' hits in one list, best first, the partners found before the
first decoy over all partners; and before the first decoy or chain of
another family, another component of the pairs), the recall at each query's own first decoy, the queries whose
own chain ranks first among the chains not of its sequence, the median and
worst rank of the query's own chain, and the processor seconds of all
searches (each query's search a process of its own; --jobs searches at a
time).

usage: eval_seqdb_search.py [--tool PATH] [--before PATH] [--queries N]
                            [--full-queries N] [--jobs N] [--methods M,...]
Exit 77 without the shared data or blastp.
"""
import argparse
import concurrent.futures
import csv
import os
import random
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def shared_pairs(root):
    for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.exists(os.path.join(d, "chains.tsv")):
            return d
    return None


def read_tsv(pairs, name):
    with open(os.path.join(pairs, name)) as fh:
        return list(csv.DictReader(fh, delimiter="\t"))


def setup(pairs, work, n_queries, n_decoys=1000):
    """The database file, the sequences, the decoy codes, the queries and
    their partners."""
    rows = read_tsv(pairs, "chains.tsv")
    seqs = {c["entry"] + c["chain"]: c["sequence"] for c in rows}
    # Chains of the same sequence as another (either way round).
    same = {}
    by_seq = {}
    for code, s in seqs.items():
        by_seq.setdefault(s, set()).add(code)
    for codes in by_seq.values():
        for code in codes:
            same[code] = codes - {code}
    rng = random.Random(1234)
    decoys = {}
    for k, code in enumerate(rng.sample(sorted(seqs), n_decoys)):
        s = list(seqs[code])
        rng.shuffle(s)
        decoys["x%04d" % (k + 1)] = "".join(s)  # short codes: the table keeps 7 characters
    partners, family = {}, {}
    for p in read_tsv(pairs, "pairs.tsv"):
        a, b = p["target"] + p["target_chain"], p["template"] + p["template_chain"]
        if a in seqs and b in seqs:
            partners.setdefault(a, set()).add(b)
            partners.setdefault(b, set()).add(a)
            family[a] = family[b] = p["component"]
    by_family = {}
    for code in sorted(partners):
        by_family.setdefault(family[code], []).append(code)
    families = sorted(by_family)
    rng.shuffle(families)
    queries = []
    while len(queries) < n_queries and any(by_family.values()):
        for f in families:
            if by_family[f] and len(queries) < n_queries:
                queries.append(by_family[f].pop(rng.randrange(len(by_family[f]))))
    db = os.path.join(work, "db.fasta")
    with open(db, "w") as fh:
        for code, s in list(seqs.items()) + list(decoys.items()):
            fh.write(">%s\n%s\n" % (code, s))
    return db, seqs, set(decoys), queries, partners, same, family


def run_timed(cmd, cwd=None):
    """Standard output and the processor seconds of the process."""
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, cwd=cwd, text=True)
    out = p.stdout.read()
    _, status, usage = os.wait4(p.pid, 0)
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        raise RuntimeError("%s: status %d" % (" ".join(cmd), p.returncode))
    return out, usage.ru_utime + usage.ru_stime


def ours(tool, db, query, work, fast):
    """Code -> SIGNI of every chain of the ranked table (higher is better)."""
    d = tempfile.mkdtemp(dir=work)
    args = [tool, "search", "FASTA", db, d, query, "20", "100000"] + (["fast"] if fast else [])
    out, cpu = run_timed(args)
    shutil.rmtree(d)
    hits = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 12:
            hits.setdefault(f[2], float(f[9]))
    return hits, cpu


def blastp(db_prefix, query, seq, work):
    """Code -> minus the E-value (higher is better)."""
    qfile = os.path.join(work, "q_%s.fa" % query)
    with open(qfile, "w") as fh:
        fh.write(">%s\n%s\n" % (query, seq))
    out, cpu = run_timed(["blastp", "-query", qfile, "-db", db_prefix, "-matrix", "BLOSUM62", "-gapopen", "11",
                          "-gapextend", "1", "-evalue", "1000", "-max_target_seqs", "10000", "-num_threads", "1",
                          "-outfmt", "6 sseqid evalue"])
    hits = {}
    for line in out.splitlines():
        f = line.split()
        if len(f) == 2 and f[0] not in hits:
            hits[f[0]] = -float(f[1])
    return hits, cpu


def summary(results, decoys, partners, same, family):
    """Pooled recall before the first decoy, the same before the first decoy
    or chain of another family (another component of the pairs; such a chain
    may still be a distant relative), mean recall at each
    query's own first decoy, the queries whose own chain ranks first, and
    the median and worst rank of the query's own chain (after the chains of
    its sequence)."""
    pooled, pooled_any, total, own_first, own_ranks, per_query = [], [], 0, 0, [], []
    for q, hits in results.items():
        pos = partners[q]
        total += len(pos)
        mine = {q} | same.get(q, set())
        for code, v in hits.items():
            if code in pos or code in decoys:
                pooled.append((-v, code in decoys))
            other = code in family and family[code] != family.get(q)
            if code in pos or code in decoys or other:
                pooled_any.append((-v, code not in pos))
        order = [c for c in sorted(hits, key=lambda c: -hits[c]) if c == q or c not in mine]
        own_ranks.append(order.index(q) + 1 if q in hits else len(order) + 1)
        own_first += bool(order) and order[0] == q
        first_decoy = max((hits[c] for c in hits if c in decoys), default=float("-inf"))
        per_query.append(sum(1 for c in pos if hits.get(c, float("-inf")) > first_decoy) / len(pos))

    def before_first_false(items):
        # Ties with the first false one count as after it.
        items.sort(key=lambda t: (t[0], not t[1]))
        found = 0
        for _, false in items:
            if false:
                break
            found += 1
        return found

    own_ranks.sort()
    return (before_first_false(pooled), before_first_false(pooled_any), total, sum(per_query) / len(per_query),
            own_first, own_ranks[len(own_ranks) // 2], own_ranks[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--tool", default=os.path.join(ROOT, "build", "release", "bench", "bench_seqdb_tool"))
    ap.add_argument("--before", default=None)
    ap.add_argument("--queries", type=int, default=100)
    ap.add_argument("--full-queries", type=int, default=10)
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--methods", default="fast,before,full,blastp")
    a = ap.parse_args()
    os.environ.setdefault("KORINSTALL3v0", ROOT)
    pairs = shared_pairs(ROOT)
    if not pairs:
        print("skipped: no shared data")
        return 77
    if not shutil.which("blastp") or not shutil.which("makeblastdb"):
        print("skipped: blastp is not installed")
        return 77
    methods = [m for m in a.methods.split(",") if m != "before" or a.before]
    work = tempfile.mkdtemp(prefix="seqsearch_eval")
    try:
        db, seqs, decoys, queries, partners, same, family = setup(pairs, work, a.queries)
        subprocess.run(["makeblastdb", "-in", db, "-dbtype", "prot", "-out", os.path.join(work, "blastdb")],
                       check=True, stdout=subprocess.DEVNULL)
        print("database %d chains (%d decoys), %d queries, %d partners" % (
            len(seqs) + len(decoys), len(decoys), len(queries), sum(len(partners[q]) for q in queries)))
        runs = {"fast": lambda q: ours(a.tool, db, q, work, True),
                "before": lambda q: ours(a.before, db, q, work, True),
                "full": lambda q: ours(a.tool, db, q, work, False),
                "blastp": lambda q: blastp(os.path.join(work, "blastdb"), q, seqs[q], work)}
        table, stored = {}, {}
        for m in methods:
            qs = queries[:a.full_queries] if m == "full" else queries
            with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
                done = dict(zip(qs, pool.map(runs[m], qs)))
            stored[m] = {q: h for q, (h, _) in done.items()}
            table[m] = (len(qs), summary(stored[m], decoys, partners, same, family), sum(c for _, c in done.values()))
            print("done", m, flush=True)
        # The other methods on the queries of the full search, beside it.
        if "full" in stored:
            sub = list(stored["full"])
            for m in methods:
                if m != "full":
                    table["%s@%d" % (m, len(sub))] = (
                        len(sub), summary({q: stored[m][q] for q in sub}, decoys, partners, same, family), None)
        print("method        queries  recall before 1st decoy  before 1st other family  at own 1st decoy"
              "  own first  own rank median/worst   cpu s  s/query")
        for m, (nq, (found, found_any, total, per_q, first, med, worst), cpu) in table.items():
            cpu_text = "%7.1f %8.2f" % (cpu, cpu / nq) if cpu is not None else "%7s %8s" % ("-", "-")
            print("%-13s %7d  %5.3f (%4d/%4d)       %5.3f (%4d/%4d)      %5.3f             %3d/%-3d  %5d/%-5d         %s" % (
                m, nq, found / total, found, total, found_any / total, found_any, total, per_q, first, nq, med,
                worst, cpu_text))
    finally:
        shutil.rmtree(work)
    return 0


if __name__ == "__main__":
    sys.exit(main())
