#!/usr/bin/env python3
"""Accuracy of progressive multiple alignment (kor_malign, bench/eval_malign)
on real protein families, next to Clustal Omega and MAFFT
(--localpair --maxiterate 1000) on the same sequences:

- cytochromes (shared data, 10 domains): the column score against the
  structure-based reference alignment cytc.aln (the fraction of its columns
  that an alignment reproduces exactly) and the sum-of-pairs score below;
- trypsin-like proteases and lactate/malate dehydrogenases (the first 8
  chains of each folder): the sum-of-pairs score, the fraction of the residue
  pairs that TM-align superposes within 5 A (marked ":") which the multiple
  alignment also aligns, over every pair of sequences.

usage: eval_malign_accuracy.py [--program PATH] [--members N]
Exit 77 when the shared data, TMalign, clustalo or mafft are missing.
"""
import argparse
import gzip
import itertools
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def read_fasta(text):
    names, seqs = [], {}
    for line in text.splitlines():
        if line.startswith(">"):
            name = line[1:].split()[0]
            names.append(name)
            seqs[name] = ""
        elif names:
            seqs[names[-1]] += line.strip()
    return names, seqs


def read_clustal(path):
    rows, order = {}, []
    with open(path) as f:
        for line in f.read().splitlines()[1:]:
            if not line.strip() or line[0] in " \t":
                continue
            name, text = line.split()[:2]
            name = name.replace(".pdb", "")
            if name not in rows:
                order.append(name)
                rows[name] = ""
            rows[name] += text
    return order, rows


def residue_columns(rows, names):
    """Per column, the residue index of each sequence (0 for a gap)."""
    idx = {n: 0 for n in names}
    cols = []
    for k in range(len(rows[names[0]])):
        col = []
        for n in names:
            c = rows[n][k]
            if c not in "-.":
                idx[n] += 1
                col.append(idx[n])
            else:
                col.append(0)
        cols.append(tuple(col))
    return cols


def pair_set(rows, a, b):
    out, i, j = set(), 0, 0
    for x, y in zip(rows[a], rows[b]):
        ra, rb = x not in "-.", y not in "-."
        i += ra
        j += rb
        if ra and rb:
            out.add((i, j))
    return out


def tmalign(a, b):
    """TM-align's sequences of the two structures and its pairs within 5 A."""
    out = subprocess.run(["TMalign", a, b], capture_output=True, text=True, check=True).stdout.splitlines()
    k = next(i for i, l in enumerate(out) if l.startswith('(":" denotes'))
    s1, marks, s2 = out[k + 1], out[k + 2], out[k + 3]
    close, i, j = set(), 0, 0
    for x, m, y in zip(s1, marks, s2):
        i += x != "-"
        j += y != "-"
        if x != "-" and y != "-" and m == ":":
            close.add((i, j))
    return s1.replace("-", ""), s2.replace("-", ""), close


def align_all(program, fasta, work):
    out = {}
    r = subprocess.run([program, fasta], capture_output=True, text=True)
    out["malign"] = read_fasta(r.stdout)[1] if r.returncode == 0 else None
    out["clustalo"] = read_fasta(subprocess.run(["clustalo", "-i", fasta, "--outfmt=fa", "--force"],
                                                capture_output=True, text=True).stdout)[1]
    out["mafft"] = read_fasta(subprocess.run(["mafft", "--localpair", "--maxiterate", "1000", "--quiet", fasta],
                                             capture_output=True, text=True).stdout)[1]
    for k, v in out.items():
        if v:
            out[k] = {n: s.upper() for n, s in v.items()}
    return out


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_malign"))
    ap.add_argument("--members", type=int, default=8)
    args = ap.parse_args()
    data = None
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data", "structures"))
        if os.path.isdir(d):
            data = d
            break
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    for tool in ("TMalign", "clustalo", "mafft"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is not installed")
            sys.exit(77)
    os.environ.setdefault("KORINSTALL3v0", root)
    work = tempfile.mkdtemp(prefix="korvanel_malign_")
    methods = ["malign", "clustalo", "mafft"]
    table = []
    try:
        for family in ("cytochromes", "trypsins", "ldh"):
            folder = os.path.join(data, family)
            files = sorted(f for f in os.listdir(folder) if f.endswith(".pdb.gz"))[: args.members]
            paths = {}
            for f in files:
                name = f[: -len(".pdb.gz")]
                paths[name] = os.path.join(work, name + ".pdb")
                with gzip.open(os.path.join(folder, f), "rb") as src, open(paths[name], "wb") as dst:
                    dst.write(src.read())
            names = list(paths)
            seqs, refs = {}, {}
            for a, b in itertools.combinations(names, 2):
                sa, sb, close = tmalign(paths[a], paths[b])
                seqs.setdefault(a, sa)
                seqs.setdefault(b, sb)
                refs[(a, b)] = close
            fasta = os.path.join(work, family + ".fa")
            with open(fasta, "w") as f:
                for n in names:
                    f.write(f">{n}\n{seqs[n]}\n")
            got = align_all(args.program, fasta, work)
            row = {"family": family, "n": len(names)}
            for m in methods:
                rows = got.get(m)
                if not rows or any(rows.get(n, "").replace("-", "") != seqs[n] for n in names):
                    row[m] = None
                    continue
                row[m] = statistics.mean(len(pair_set(rows, a, b) & refs[(a, b)]) / len(refs[(a, b)])
                                         for (a, b) in refs if refs[(a, b)])
            table.append(row)
            if family == "cytochromes":
                order, ref = read_clustal(os.path.join(folder, "cytc.aln"))
                cfa = os.path.join(work, "cytc.fa")
                with open(cfa, "w") as f:
                    for n in order:
                        f.write(f">{n}\n{ref[n].replace('-', '')}\n")
                got = align_all(args.program, cfa, work)
                refcols = set(residue_columns(ref, order))
                cs = {"family": "cytochromes (column score vs cytc.aln)", "n": len(order)}
                for m in methods:
                    rows = got.get(m)
                    cs[m] = (len(set(residue_columns(rows, order)) & refcols) / len(refcols)) if rows else None
                table.append(cs)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("Multiple alignment accuracy (sum of pairs: TM-align pairs within 5 A reproduced; column score: reference "
          "columns reproduced)")
    print()
    print("| family | sequences | kor_malign | Clustal Omega | MAFFT L-INS-i |")
    print("|---|---|---|---|---|")
    for r in table:
        print(f"| {r['family']} | {r['n']} | " + " | ".join("-" if r[m] is None else f"{r[m]:.3f}" for m in methods)
              + " |")


if __name__ == "__main__":
    main()
