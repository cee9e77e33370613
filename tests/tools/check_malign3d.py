#!/usr/bin/env python3
"""Checks the multiple structure alignment on the structure families of the
shared data (zinc fingers, cytochromes c, trypsins) against independent
structure aligners:

- the starting alignment is MAFFT's alignment of the sequences the library
  reads from the files (a user's usual start: a sequence alignment);
- the run converges within its limits: the last round's superposition
  settles before its 20th pass and the rounds stop before the 20th;
- the aligned residue pairs of every two entries are compared with those of
  MUSTANG's multiple alignment of the same files and with the close pairs
  (d < 5 A) of TM-align's pairwise alignments of the first file with every
  other and of neighbours in the list; most of them must be shared.

Residues of the tools are matched to the library's by a sequence alignment
of each file's sequence as the tool reads it against the library's (the
same residues in nearly every case).

usage: check_malign3d.py [--no-mustang FAMILY,...] MALIGN3D_TOOL ROOT [FAMILY ...]
       (MUSTANG takes minutes on the trypsins: the test leaves it out there;
       bench/bench_malign3d.py times it)
       (exit 0 passed, 1 failed, 77 skipped)
"""
import gzip
import itertools
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from Bio import Align
except ImportError as e:
    print(f"check_malign3d: {e.name} is not installed; skipped")
    sys.exit(77)

FAMILIES = ("zincfingers", "cytochromes", "trypsins")
SHARED_MIN = 0.5  # "most" aligned pairs


def read_pir(path):
    """[(code, aligned text)] of a PIR file."""
    entries, code, seq = [], None, []
    with open(path) as f:
        lines = f.read().splitlines()
    k = 0
    while k < len(lines):
        line = lines[k]
        if line.startswith(">P1;"):
            if code is not None:
                entries.append((code, "".join(seq).rstrip("*")))
            code, seq = line[4:].strip(), []
            k += 2
            continue
        if code is not None:
            seq.append(line.strip())
        k += 1
    if code is not None:
        entries.append((code, "".join(seq).rstrip("*")))
    return entries


def read_fasta(path):
    entries, name, seq = [], None, []
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">"):
                if name is not None:
                    entries.append((name, "".join(seq)))
                name, seq = line[1:].split()[0], []
            elif line:
                seq.append(line)
    if name is not None:
        entries.append((name, "".join(seq)))
    return entries


def write_pir(path, headers, rows):
    with open(path, "w") as f:
        for (code, header), row in zip(headers, rows):
            f.write(f">P1;{code}\n{header}\n{row}*\n\n")


def pir_headers(path):
    out, lines = [], open(path).read().splitlines()
    for k, line in enumerate(lines):
        if line.startswith(">P1;"):
            out.append((line[4:].strip(), lines[k + 1]))
    return out


def ungapped(row):
    return "".join(c for c in row if c.isalpha())


def index_map(theirs, ours):
    """{their residue index: our residue index} (both from 0)."""
    if theirs == ours:
        return {k: k for k in range(len(ours))}
    al = Align.PairwiseAligner(mode="global", match_score=1, mismatch_score=-1, open_gap_score=-2,
                               extend_gap_score=-0.5)
    best = al.align(theirs, ours)[0]
    m = {}
    for (a0, a1), (b0, b1) in zip(*best.aligned):
        for d in range(a1 - a0):
            if theirs[a0 + d] == ours[b0 + d]:
                m[a0 + d] = b0 + d
    return m


def pairs_of_rows(ri, rj, mi=None, mj=None):
    """Aligned residue pairs (a, b) of two aligned rows, in our numbering."""
    out, a, b = set(), -1, -1
    for ci, cj in zip(ri, rj):
        gi, gj = ci.isalpha(), cj.isalpha()
        a += gi
        b += gj
        if gi and gj:
            x = a if mi is None else mi.get(a)
            y = b if mj is None else mj.get(b)
            if x is not None and y is not None:
                out.add((x, y))
    return out


def tmalign_close_pairs(f1, f2):
    """TM-align's aligned pairs closer than 5 A: (sequence 1, sequence 2, pairs)."""
    out = subprocess.run(["TMalign", f1, f2], capture_output=True, text=True, check=True).stdout.splitlines()
    k = next(i for i, l in enumerate(out) if l.startswith('(":" denotes'))
    s1, marks, s2 = out[k + 1], out[k + 2], out[k + 3]
    pairs, a, b = set(), -1, -1
    for c1, m, c2 in zip(s1, marks.ljust(len(s1)), s2):
        a += c1 != "-"
        b += c2 != "-"
        if c1 != "-" and c2 != "-" and m == ":":
            pairs.add((a, b))
    return ungapped(s1), ungapped(s2), pairs


def plain_copy(src, dst):
    opener = gzip.open if src.endswith(".gz") else open
    with opener(src, "rb") as f, open(dst, "wb") as g:
        shutil.copyfileobj(f, g)


def mustang_figures(ours, ours_seq, afasta):
    """The shares of MUSTANG's aligned pairs (of every two entries) in ours, and of ours in MUSTANG's."""
    must_rows = [s for _, s in read_fasta(afasta)]
    maps = [index_map(ungapped(s), o) for s, o in zip(must_rows, ours_seq)]
    ours_all = must_all = shared = 0
    for i, j in itertools.combinations(range(len(ours)), 2):
        p_ours = pairs_of_rows(ours[i], ours[j])
        p_must = pairs_of_rows(must_rows[i], must_rows[j], maps[i], maps[j])
        ours_all += len(p_ours)
        must_all += len(p_must)
        shared += len(p_ours & p_must)
    return {"mustang_shared": shared / max(must_all, 1), "ours_in_mustang": shared / max(ours_all, 1)}


def run_family(tool, folder, family, work, mustang=True, tmalign=True):
    files = sorted(f for f in os.listdir(folder) if f.endswith((".pdb", ".pdb.gz")))
    codes = [re.sub(r"\.pdb(\.gz)?$", "", f) for f in files]
    plain = []
    for f, c in zip(files, codes):
        plain.append(os.path.join(work, c + ".pdb"))
        plain_copy(os.path.join(folder, f), plain[-1])
    seqs_pir = os.path.join(work, "seqs.pir")
    r = subprocess.run([tool, "sequences", seqs_pir, work] + codes, capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stdout[-2000:])
        raise RuntimeError(f"{family}: the sequences could not be read ({r.returncode})")
    ours_seq = [ungapped(s) for _, s in read_pir(seqs_pir)]
    fasta = os.path.join(work, "seqs.fa")
    with open(fasta, "w") as f:
        for c, s in zip(codes, ours_seq):
            f.write(f">{c}\n{s}\n")
    mafft = subprocess.run(["mafft", "--quiet", "--auto", fasta], capture_output=True, text=True, check=True).stdout
    start = os.path.join(work, "start.pir")
    open(fasta + ".aln", "w").write(mafft)
    rows = {n: s.upper() for n, s in read_fasta(fasta + ".aln")}
    write_pir(start, pir_headers(seqs_pir), [rows[c] for c in codes])

    out_pir = os.path.join(work, "malign3d.pir")
    t0 = time.perf_counter()
    r = subprocess.run([tool, "align", start, work, out_pir], capture_output=True, text=True)
    elapsed = time.perf_counter() - t0
    if r.returncode != 0:
        print(r.stdout[-3000:])
        raise RuntimeError(f"{family}: the multiple structure alignment failed ({r.returncode})")
    rounds = [tuple(map(float, m.groups())) for m in re.finditer(
        r"Round\s+(\d+).*?:\s+(\d+) superposition passes, last framework change\s+(\S+)", r.stdout)]
    ours = [s for _, s in read_pir(out_pir)]
    assert [ungapped(s) for s in ours] == ours_seq, f"{family}: the residues of the entries changed"

    n = len(codes)
    fig = {"entries": n, "ours": ours, "ours_seq": ours_seq, "plain": plain}
    if mustang:
        t0 = time.perf_counter()
        subprocess.run(["mustang", "-i"] + plain + ["-o", os.path.join(work, "mustang"), "-F", "fasta", "-s", "OFF"],
                       capture_output=True, text=True, check=True, cwd=work)
        fig["mustang_seconds"] = time.perf_counter() - t0
        fig.update(mustang_figures(ours, ours_seq, os.path.join(work, "mustang.afasta")))
    tm_all, tm_shared = 0, 0
    # TM-align on the pairs of the first entry and of neighbours in the list.
    for i, j in sorted({(0, j) for j in range(1, n)} | {(i, i + 1) for i in range(n - 1)}) if tmalign else []:
        p_ours = pairs_of_rows(ours[i], ours[j])
        s1, s2, p_tm = tmalign_close_pairs(plain[i], plain[j])
        m1, m2 = index_map(s1, ours_seq[i]), index_map(s2, ours_seq[j])
        p_tm = {(m1[a], m2[b]) for a, b in p_tm if a in m1 and b in m2}
        tm_all += len(p_tm)
        tm_shared += len(p_ours & p_tm)
    fig.update({
        "rounds": int(rounds[-1][0]) if rounds else 0,
        "passes": int(rounds[-1][1]) if rounds else 0,
        "change": rounds[-1][2] if rounds else float("nan"),
        "tmalign_shared": tm_shared / max(tm_all, 1) if tmalign else None,
        "seconds": elapsed,
    })
    return fig


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    args = sys.argv[1:]
    no_mustang = set()
    if "--no-mustang" in args:
        k = args.index("--no-mustang")
        no_mustang = set(args[k + 1].split(","))
        del args[k:k + 2]
    tool, root = args[0], args[1]
    families = args[2:] or FAMILIES
    shared = os.path.join(root, "..", "shared", "data", "structures")
    if not os.path.isdir(shared):
        print(f"check_malign3d: {shared} is absent; skipped")
        return 77
    for t in ("mustang", "TMalign", "mafft"):
        if shutil.which(t) is None:
            print(f"check_malign3d: {t} is not installed; skipped")
            return 77
    failed = False
    for fam in families:
        with tempfile.TemporaryDirectory() as work:
            f = run_family(tool, os.path.join(shared, fam), fam, work, mustang=fam not in no_mustang)
        ok = 0 < f["rounds"] < 20 and 0 < f["passes"] < 20 and f["tmalign_shared"] >= SHARED_MIN
        text = (f"{fam}: {f['entries']} entries, {f['rounds']} rounds, last round {f['passes']} passes "
                f"(change {f['change']:.2e} A); TM-align's close pairs shared {100 * f['tmalign_shared']:.1f}%")
        if "mustang_shared" in f:
            ok = ok and f["mustang_shared"] >= SHARED_MIN
            text += (f"; MUSTANG's pairs shared {100 * f['mustang_shared']:.1f}%, ours in MUSTANG's "
                     f"{100 * f['ours_in_mustang']:.1f}% (MUSTANG {f['mustang_seconds']:.2f} s)")
        failed |= not ok
        print(f"{text}; {f['seconds']:.2f} s{'' if ok else '  FAILED'}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
