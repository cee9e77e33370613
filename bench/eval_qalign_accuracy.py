#!/usr/bin/env python3
"""Accuracy of the multiple alignment command (kor_qalign, bench/eval_qalign)
on real families, next to Clustal Omega, MAFFT (L-INS-i) and MUSCLE on the
same sequences, and of its structure-weighted runs next to MUSTANG:

- sequence runs (guide tree and progressive): the sum-of-pairs score against
  TM-align (the fraction of the residue pairs that TM-align superposes within
  5 A which the multiple alignment also aligns, over every pair of members)
  on the cytochromes (shared data, 10 domains), a family of 8-20 chains of
  pdb-nr70-pairs and the first 8 trypsins; on the cytochromes also the
  column score against the reference alignment cytc.aln;
- structure runs (sequence and superposition features weighted 1 and 0.05
  (the distances are in A, the sequence scores within 0..1), guide tree, started
  from the sequence alignment) on the
  zinc fingers and the cytochromes: the share of MUSTANG's aligned residue
  pairs that the alignment also aligns, and its QUALITY_SCORE next to an
  independent count (numpy) of the C-alpha pairs within the cut-off after
  the least-squares superposition of each pair on the aligned positions.

usage: eval_qalign_accuracy.py [--program PATH] [--members N]
Exit 77 when the shared data or one of the peer tools is missing.
"""
import argparse
import gzip
import importlib.util
import itertools
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("eval_malign_accuracy", os.path.join(HERE, "eval_malign_accuracy.py"))
ema = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(ema)

CUTOFF = 3.5


def run_peers(fasta, work):
    out = {}
    out["clustalo"] = ema.read_fasta(subprocess.run(["clustalo", "-i", fasta, "--outfmt=fa", "--force"],
                                                    capture_output=True, text=True).stdout)[1]
    out["mafft"] = ema.read_fasta(subprocess.run(["mafft", "--localpair", "--maxiterate", "1000", "--quiet", fasta],
                                                 capture_output=True, text=True).stdout)[1]
    mus = os.path.join(work, "muscle.fa")
    subprocess.run(["muscle", "-align", fasta, "-output", mus], capture_output=True, text=True)
    out["muscle"] = ema.read_fasta(open(mus).read())[1] if os.path.exists(mus) else None
    return out


def run_ours(program, inp, order, extra=()):
    r = subprocess.run([program, inp, "--order", order, *extra], capture_output=True, text=True)
    if r.returncode != 0:
        sys.stderr.write(r.stderr)
        return None, None
    q = None
    for line in r.stderr.splitlines():
        if line.startswith("QUALITY_SCORE"):
            q = float(line.split()[1])
    return ema.read_fasta(r.stdout)[1], q


def sp_score(rows, refs):
    return statistics.mean(len(ema.pair_set(rows, a, b) & refs[(a, b)]) / len(refs[(a, b)])
                           for (a, b) in refs if refs[(a, b)])


def valid(rows, names, seqs):
    return rows and all(rows.get(n, "").upper().replace("-", "") == seqs[n] for n in names)


def ca_atoms(path):
    """C-alpha coordinates of the ATOM residues of a PDB file, in file order
    (first model, first alternate location); None for a residue without one."""
    opener = gzip.open if path.endswith(".gz") else open
    order, ca = [], {}
    with opener(path, "rt") as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM  "):
                continue
            key = (line[21], line[22:27])
            if key not in ca:
                order.append(key)
                ca[key] = None
            if line[12:16] == " CA " and ca[key] is None and line[16] in " A":
                ca[key] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return [ca[k] for k in order]


def kabsch_count(p, q, cutoff):
    """Pairs within the cut-off after superposing q on p by least squares."""
    p, q = np.asarray(p, float), np.asarray(q, float)
    pc, qc = p - p.mean(0), q - q.mean(0)
    u, _, vt = np.linalg.svd(qc.T @ pc)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1, 1, d]) @ vt
    moved = qc @ r + p.mean(0)
    return int(np.sum(np.linalg.norm(moved - p, axis=1) <= cutoff))


def numpy_quality(rows, names, cas, cutoff):
    """100 x the mean over the pairs of (pairs within the cut-off) / (the
    shorter member's residues)."""
    vals = []
    for a, b in itertools.combinations(names, 2):
        ia = ib = 0
        p, q = [], []
        for x, y in zip(rows[a], rows[b]):
            ra, rb = x != "-", y != "-"
            ia += ra
            ib += rb
            if ra and rb and cas[a][ia - 1] and cas[b][ib - 1]:
                p.append(cas[a][ia - 1])
                q.append(cas[b][ib - 1])
        n = kabsch_count(p, q, cutoff) if len(p) >= 3 else 0
        vals.append(n / min(len(cas[a]), len(cas[b])))
    return 100.0 * statistics.mean(vals)


def mustang_pairs(paths, names, work):
    out = os.path.join(work, "mustang")
    subprocess.run(["mustang", "-i", *[paths[n] for n in names], "-o", out, "-F", "fasta"], capture_output=True,
                   text=True, cwd=work)
    f = out + ".afasta"
    if not os.path.exists(f):
        return None
    got = ema.read_fasta(open(f).read())[1]
    rows = {}
    for n in names:
        key = next((k for k in got if k.startswith(n)), None)
        if key is None:
            return None
        rows[n] = got[key].upper()
    return rows


def nr70_family(data, lo, hi):
    """The chains of the largest family of pdb-nr70-pairs (its largest
    component excepted) with lo..hi chains: (entry, chain, folder) each."""
    table = os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")
    comps = {}
    with open(table) as f:
        head = f.readline().rstrip("\n").split("\t")
        col = {h: i for i, h in enumerate(head)}
        for line in f:
            v = line.rstrip("\n").split("\t")
            c = v[col["component"]]
            for who in ("target", "template"):
                comps.setdefault(c, set()).add((v[col[who]], v[col[who + "_chain"]], v[col[who + "_folder"]]))
    best = None
    for c, chains in comps.items():
        entries = {e for e, _, _ in chains}
        if lo <= len(chains) <= hi and len(entries) == len(chains):
            if best is None or len(chains) > len(comps[best]) or (len(chains) == len(comps[best]) and c < best):
                best = c
    return best, sorted(comps[best]) if best else []


def write_chain(src, chain, dst):
    with gzip.open(src, "rt") as f, open(dst, "w") as o:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if line.startswith("ATOM  ") and line[21] == chain:
                o.write(line)
        o.write("END\n")


def write_pir(path, names, files):
    with open(path, "w") as f:
        for n in names:
            f.write(f">P1;{n}\nstructureX:{os.path.basename(files[n])}:FIRST:@:END:@::::\n*\n\n")


def main():
    root = os.path.dirname(HERE)
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_qalign"))
    ap.add_argument("--members", type=int, default=8)
    args = ap.parse_args()
    shared = os.path.normpath(os.path.join(root, "..", "shared", "data"))
    if not os.path.isdir(os.path.join(shared, "structures")):
        shared = os.path.normpath(os.path.join(root, "..", "..", "shared", "data"))
    if not os.path.isdir(os.path.join(shared, "structures")):
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    for tool in ("TMalign", "clustalo", "mafft", "muscle", "mustang"):
        if not shutil.which(tool):
            print(f"SKIPPED: {tool} is not installed")
            sys.exit(77)
    os.environ.setdefault("KORINSTALL3v0", root)
    data = os.path.join(shared, "structures")
    work = tempfile.mkdtemp(prefix="korvanel_qalign_")
    methods = ["qalign tree", "qalign progressive", "clustalo", "mafft", "muscle"]
    table, struct_table = [], []
    try:
        families = []
        for family in ("cytochromes", "trypsins"):
            folder = os.path.join(data, family)
            files = sorted(f for f in os.listdir(folder) if f.endswith(".pdb.gz"))
            files = files if family == "cytochromes" else files[: args.members]
            paths = {}
            for f in files:
                name = f[: -len(".pdb.gz")]
                paths[name] = os.path.join(work, name + ".pdb")
                with gzip.open(os.path.join(folder, f), "rb") as src, open(paths[name], "wb") as dst:
                    dst.write(src.read())
            families.append((family, paths))
        comp, chains = nr70_family(shared, 8, 20)
        if comp:
            paths = {}
            for e, c, folder in chains:
                name = f"{e}{c}"
                paths[name] = os.path.join(work, name + ".pdb")
                write_chain(os.path.join(shared, folder, e + ".pdb.gz"), c, paths[name])
            families.append((f"pdb-nr70-pairs family {comp}", paths))
        for family, paths in families:
            names = list(paths)
            seqs, refs = {}, {}
            for a, b in itertools.combinations(names, 2):
                sa, sb, close = ema.tmalign(paths[a], paths[b])
                seqs.setdefault(a, sa)
                seqs.setdefault(b, sb)
                refs[(a, b)] = close
            fasta = os.path.join(work, "family.fa")
            with open(fasta, "w") as f:
                for n in names:
                    f.write(f">{n}\n{seqs[n]}\n")
            got = run_peers(fasta, work)
            got["qalign tree"] = run_ours(args.program, fasta, "TREE")[0]
            got["qalign progressive"] = run_ours(args.program, fasta, "PROGRESSIVE")[0]
            row = {"family": family, "n": len(names)}
            for m in methods:
                rows = got.get(m)
                rows = {k: v.upper() for k, v in rows.items()} if rows else None
                row[m] = sp_score(rows, refs) if valid(rows, names, seqs) else None
            table.append(row)
            if family == "cytochromes":
                order, ref = ema.read_clustal(os.path.join(data, family, "cytc.aln"))
                cfa = os.path.join(work, "cytc.fa")
                with open(cfa, "w") as f:
                    for n in order:
                        f.write(f">{n}\n{ref[n].replace('-', '')}\n")
                got = run_peers(cfa, work)
                got["qalign tree"] = run_ours(args.program, cfa, "TREE")[0]
                got["qalign progressive"] = run_ours(args.program, cfa, "PROGRESSIVE")[0]
                refcols = set(ema.residue_columns(ref, order))
                cs = {"family": "cytochromes (column score vs cytc.aln)", "n": len(order)}
                for m in methods:
                    rows = got.get(m)
                    rows = {k: v.upper() for k, v in rows.items()} if rows else None
                    cs[m] = (len(set(ema.residue_columns(rows, order)) & refcols) / len(refcols)) if rows else None
                table.append(cs)

        # Structure-weighted runs next to MUSTANG, and the quality score.
        zf = os.path.join(data, "zincfingers")
        zpaths = {f[:-4]: os.path.join(zf, f) for f in sorted(os.listdir(zf)) if f.endswith(".pdb")}
        cyto = dict(families[0][1])
        for family, paths in (("zinc fingers", zpaths), ("cytochromes", cyto)):
            sdir = os.path.join(work, "s_" + family.replace(" ", "_"))
            os.makedirs(sdir, exist_ok=True)
            files = {}
            for n, p in paths.items():
                files[n] = os.path.join(sdir, n + ".pdb")
                shutil.copy(p, files[n])
            names = list(paths)
            pir = os.path.join(sdir, "family.pir")
            write_pir(pir, names, files)
            ours, q = run_ours(args.program, pir, "TREE",
                               ["--atoms", sdir, "--weights", "1,0.05,0,0,0,0", "--quality", "--rms", str(CUTOFF),
                                "--seq-first"])
            must = mustang_pairs(files, names, sdir)
            r = {"family": family, "n": len(names), "agree": None, "q": q, "qnp": None}
            if ours and must:
                ours = {k: v.upper() for k, v in ours.items()}
                agree = [len(ema.pair_set(ours, a, b) & ema.pair_set(must, a, b))
                         / max(1, len(ema.pair_set(must, a, b))) for a, b in itertools.combinations(names, 2)]
                r["agree"] = statistics.mean(agree)
                cas = {n: ca_atoms(files[n]) for n in names}
                if all(len(cas[n]) == len(ours[n].replace("-", "")) for n in names):
                    r["qnp"] = numpy_quality(ours, names, cas, CUTOFF)
            struct_table.append(r)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("Multiple alignment accuracy (sum of pairs: TM-align pairs within 5 A reproduced; column score: reference "
          "columns reproduced)")
    print()
    print("| family | sequences | qalign (tree) | qalign (progressive) | Clustal Omega | MAFFT L-INS-i | MUSCLE |")
    print("|---|---|---|---|---|---|---|")
    for r in table:
        print(f"| {r['family']} | {r['n']} | " + " | ".join("-" if r[m] is None else f"{r[m]:.3f}" for m in methods)
              + " |")
    print()
    print("Structure-weighted runs (feature weights 1 and 0.05, guide tree, from the sequence alignment; "
          f"QUALITY_SCORE with RMS_CUTOFF {CUTOFF} A)")
    print()
    print("| family | structures | MUSTANG pairs reproduced | QUALITY_SCORE | numpy count |")
    print("|---|---|---|---|---|")
    fmt = lambda v, f: "-" if v is None else format(v, f)
    for r in struct_table:
        print(f"| {r['family']} | {r['n']} | {fmt(r['agree'], '.3f')} | {fmt(r['q'], '.2f')} "
              f"| {fmt(r['qnp'], '.2f')} |")


if __name__ == "__main__":
    main()
