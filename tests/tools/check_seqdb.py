#!/usr/bin/env python3
"""Sequence databases over the chains of the pdb-nr70 sample (pdb-nr70 and
pdb-nr70-extra, the 4,504 chains of pdb-nr70-pairs/chains.tsv) as a FASTA
file:

- read with cleaning and a length window, written as PIR with a chain list,
  read back, converted to the binary form and read again, and written to the
  binary form from memory and read again: the same codes, lengths and
  residues every time;
- h5dump reads the binary files, and h5py finds in them the documented
  layout holding exactly the cleaned sequences;
- a database that h5py writes in the documented layout (null-padded codes,
  unsigned bytes) reads back the same;
- filtering by identity groups at 100 % keeps one representative per group
  of identical chains: the groups are compared with an independent greedy
  grouping of the chains by containment (the shorter chain a subsequence of
  the longer, as chains with disordered loops are of their whole copies);
- the search of targets of held-back pairs (pdb-nr70-pairs) ranks their
  known homologues among the top hits with significant scores.

Usage: check_seqdb.py SEQDB_TOOL PROJECT_ROOT [--targets N]
Skips (exit 77, which CTest shows as skipped) without the shared data, h5py
or h5dump.
"""
import argparse
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import zlib

STANDARD = "ACDEFGHIKLMNPQRSTVWY"


def shared_data(root):
    for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
        d = os.path.normpath(os.path.join(up, "shared", "data", "pdb-nr70-pairs"))
        if os.path.isdir(d):
            return d
    return None


def skip(why):
    print(f"skipped: {why}")
    sys.exit(77)


def chains(pairs_dir):
    with open(os.path.join(pairs_dir, "chains.tsv")) as f:
        return [(r["entry"] + r["chain"], r["sequence"]) for r in csv.DictReader(f, delimiter="\t")]


def cleaned(seq):
    return "".join(c for c in seq if c in STANDARD)


def tool(exe, *args, cwd=None):
    r = subprocess.run([exe, *args], capture_output=True, text=True, cwd=cwd)
    if r.returncode != 0:
        raise SystemExit(f"{' '.join(args[:1])} failed ({r.returncode}): {r.stderr}")
    return r.stdout


def dumped(text):
    """code -> residue codes, from the tool's dump."""
    out = {}
    for line in text.splitlines():
        code, typ, res = line.split(" ")
        out[code] = [int(x) for x in res.split(",") if x]
    return out


def subsequence(short, long):
    """Whether short is long with residues left out."""
    if len(short) > len(long):
        return False
    it = iter(long)
    return all(c in it for c in short)


def held_back(pair):
    return zlib.crc32(pair.encode()) % 5 == 0


def main():
    p = argparse.ArgumentParser()
    p.add_argument("tool")
    p.add_argument("root")
    p.add_argument("--targets", type=int, default=4)
    a = p.parse_args()
    pairs_dir = shared_data(a.root)
    if not pairs_dir:
        skip("no shared data beside the project")
    try:
        import h5py
        import numpy as np
    except ImportError:
        skip("h5py is not installed")
    if not shutil.which("h5dump"):
        skip("h5dump is not installed")
    seqs = chains(pairs_dir)
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        fasta = os.path.join(tmp, "chains.fasta")
        with open(fasta, "w") as f:
            for code, s in seqs:
                f.write(f">{code} chain of the pdb-nr70 sample\n")
                for k in range(0, len(s), 60):
                    f.write(s[k:k + 60] + "\n")
        want = [(c, cleaned(s)) for c, s in seqs if 30 <= len(cleaned(s)) <= 10000]

        # Reading, writing, converting.
        out = tool(a.tool, "roundtrip", fasta, tmp)
        print(out.strip())
        nres = sum(len(s) for _, s in want)
        if f"sequences {len(want)} residues {nres}" not in out:
            failures.append(f"expected {len(want)} sequences of {nres} residues")
        for form in ("pir", "converted", "written"):
            if f"same {form} yes" not in out:
                failures.append(f"the {form} form does not read back the same database")

        # The binary files as h5dump and h5py see them.
        for name in ("converted.h5", "written.h5"):
            path = os.path.join(tmp, name)
            r = subprocess.run(["h5dump", "-H", path], capture_output=True, text=True)
            if r.returncode != 0 or "/codep" not in r.stdout and '"codep"' not in r.stdout:
                failures.append(f"h5dump cannot read {name}: {r.stderr.strip()}")
            with h5py.File(path, "r") as h:
                if sorted(h.keys()) != ["codep", "iseqdb", "nseqdb", "prottypdb", "resoldb", "seqdb"]:
                    failures.append(f"{name}: datasets {sorted(h.keys())}")
                    continue
                codes = [c.decode().rstrip() for c in h["codep"][()]]
                iseq, nseq, res = h["iseqdb"][()], h["nseqdb"][()], h["seqdb"][()]
                got = [(codes[k], "".join(STANDARD[r - 1] for r in res[iseq[k] - 1:iseq[k] - 1 + nseq[k]]))
                       for k in range(len(codes))]
                if got != want:
                    bad = sum(1 for x, y in zip(got, want) if x != y) + abs(len(got) - len(want))
                    failures.append(f"{name}: {bad} sequences differ from the cleaned FASTA file")
                if h["codep"].dtype.itemsize != 40 or h["seqdb"].dtype != np.uint8:
                    failures.append(f"{name}: types {h['codep'].dtype} {h['seqdb'].dtype}")
                if name == "converted.h5" and h["seqdb"].chunks is None:
                    failures.append("the converted residues are not an extendible chunked dataset")

        # A database that h5py writes.
        own = os.path.join(tmp, "own.h5")
        sample = want[:50]
        with h5py.File(own, "w") as h:
            lengths = np.array([len(s) for _, s in sample], dtype=np.int32)
            h["iseqdb"] = (np.cumsum(lengths) - lengths + 1).astype(np.int32)
            h["nseqdb"] = lengths
            h["resoldb"] = np.full(len(sample), 1.5, dtype=np.float32)
            h["prottypdb"] = np.array([b"X"] * len(sample), dtype="S1")
            h["codep"] = np.array([c.encode() for c, _ in sample], dtype="S40")
            h["seqdb"] = np.array([STANDARD.index(x) + 1 for _, s in sample for x in s], dtype=np.uint8)
        back = dumped(tool(a.tool, "dump", "BINARY", own))
        if list(back) != [c for c, _ in sample] or any(
                "".join(STANDARD[r - 1] for r in back[c]) != s for c, s in sample):
            failures.append("the database written by h5py does not read back")

        # Filtering at 100 %: every group of identical chains lies in one
        # group of the filter, and a greedy grouping by containment gives the
        # same number of groups.
        out = tool(a.tool, "filter", fasta, tmp, "100", "10")
        print(out.strip())
        groups = []
        with open(os.path.join(tmp, "groups")) as f:
            for line in f:
                rep, members = line.split(" :")
                groups.append(members.split())
        placed = {c: g for g, members in enumerate(groups) for c in members}
        if len(placed) != len(want) or sum(len(m) for m in groups) != len(want):
            failures.append("the groups do not place every sequence exactly once")
        by_seq = {}
        for c, s in want:
            by_seq.setdefault(s, []).append(c)
        split = sum(1 for cs in by_seq.values() if len({placed.get(c) for c in cs}) > 1)
        if split:
            failures.append(f"{split} sets of identical chains are split between groups")
        founders = []
        for c, s in want:
            for fs in founders:
                d = abs(len(fs) - len(s))
                if (d < 10 or d / max(1, min(len(fs), len(s))) < 0.10) and (
                        subsequence(s, fs) or subsequence(fs, s)):
                    break
            else:
                founders.append(s)
        print(f"groups: {len(groups)} by the filter, {len(founders)} by containment, "
              f"{len(by_seq)} distinct sequences")
        if abs(len(groups) - len(founders)) > max(5, len(founders) // 50):
            failures.append(f"{len(groups)} groups against {len(founders)} by containment")

        # The search: held-back pairs, targets of distinct families.
        with open(os.path.join(pairs_dir, "pairs.tsv")) as f:
            rows = [r for r in csv.DictReader(f, delimiter="\t") if held_back(r["pair"])]
        # The known homologues of a chain: the chains of its family (the
        # connected component of the pairs, held back or not).
        with open(os.path.join(pairs_dir, "pairs.tsv")) as f:
            every = list(csv.DictReader(f, delimiter="\t"))
        family = {}
        for r in every:
            for c in (r["target"] + r["target_chain"], r["template"] + r["template_chain"]):
                family[c] = r["component"]
        known = {}
        for c, comp in family.items():
            known.setdefault(comp, set()).add(c)
        known = {c: known[comp] for c, comp in family.items()}
        codes = {c for c, _ in want}
        seen, targets = set(), []
        for r in sorted(rows, key=lambda r: r["pair"]):
            t = r["target"] + r["target_chain"]
            if r["component"] in seen or t not in codes or not 0.3 <= float(r["seq_identity"]) <= 0.9:
                continue
            seen.add(r["component"])
            targets.append(t)
            if len(targets) == a.targets:
                break
        same_seq = {c: {d for d in by_seq[s]} for c, s in want}
        ranks = []
        for t in targets:
            out = tool(a.tool, "search", "BINARY", os.path.join(tmp, "written.h5"), tmp, t, "20", "40", "fast")
            hits = []
            for line in out.splitlines():
                if line.startswith("seconds"):
                    continue
                f = line.split()
                hits.append((f[2], float(f[9])))
            # The target's own chain, its identical copies and the other
            # chains of its entry are left out.
            others = [(c, z) for c, z in hits if c not in same_seq[t] and c[:4] != t[:4]]
            found = [k + 1 for k, (c, z) in enumerate(others) if c in known[t]]
            best = found[0] if found else None
            ranks.append(best)
            print(f"search {t}: first known homologue at rank {best} of the chains of other entries, "
                  f"SIGNI {others[best - 1][1] if best else '-'}")
            if best is None or best > 5 or others[best - 1][1] < 5.0:
                failures.append(f"search {t}: no known homologue among the top 5 with SIGNI >= 5")
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
