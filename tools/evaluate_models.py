#!/usr/bin/env python3
"""Models held-back target-template pairs of the shared data with
korvanel-model and scores the models against the targets' own structures.

The pairs are those of <root>/../shared/data/pdb-nr70-pairs/pairs.tsv (or
<root>/../../shared/data, for a worktree in a folder of worktrees) that no
statistic of the installation was derived from: the held-back fifth, the
pairs whose name's CRC-32 is divisible by 5 (the rule of the feature tables).
From them a fixed sample is taken per identity band: the first N by CRC-32,
one pair per family before a second pair of any family.

Scores (Debian's tm-align package, TMscore): the model and the template are
each put against the target residue by residue and scored with the
superposition TMscore finds for that correspondence, TM-score normalised by
the target's length and GDT-HA on C-alpha atoms. For the model, residue i is
the i-th residue of the target's entry; for the template, the template
residue that the alignment puts at the target's residue i (target residues
aligned to a gap count as missing, as unmodelled residues would).

With --alignment the models come from another alignment than the pairs'
structure-based one: "align" runs korvanel-model --align (the target's
sequence aligned to the template's structure by the program itself, from
the ungapped sequences), "mafft" models from MAFFT's alignment of the two
sequences (mafft --localpair --maxiterate 1000); the template is then
scored through that same alignment.

usage: evaluate_models.py [--per-band N] [--jobs J] [--fast] [--program PATH]
                          [--keep DIR] [--seed S] [--training] [--tsv FILE]
                          [--alignment structure|align|mafft]
--tsv writes one line per modelled pair: TM-score, GDT-HA, and the first
model's PSZ score, combined z-score, compactness, identity and length.
--training samples the other four fifths instead (the pairs the protocol's
settings may be tuned on), so that the held-back figures stay unbiased.
Prints one line per pair, the per-band table (markdown) and the models'
stereochemistry (tools/check_model_stereo.py). Exit 77 when the shared data
or the tools are missing.
"""
import argparse
import csv
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import zlib
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_model_stereo  # noqa: E402

BANDS = ["20-30", "30-40", "40-50", "50-70", "70-90"]
STEREO_LIB = None


def held_back(name):
    return zlib.crc32(name.encode("ascii")) % 5 == 0


def read_pir(path):
    """Entries of a PIR file: list of (code, header fields, gapped sequence)."""
    entries, cur = [], None
    with open(path) as f:
        lines = f.read().splitlines()
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.startswith(">P1;"):
            code = line[4:].strip()
            fields = lines[i + 1].split(":")
            cur = [code, fields, ""]
            entries.append(cur)
            i += 2
            continue
        if cur is not None:
            cur[2] += line.strip()
        i += 1
    for e in entries:
        e[2] = e[2].rstrip("*")
    return entries


def open_text(path):
    import gzip
    return gzip.open(path, "rt") if path.endswith(".gz") else open(path)


def chain_residues(path, chain, first, last, hetatm=True):
    """C-alpha coordinates of the residues of a chain from the residue named
    `first` to the one named `last` (PDB columns 23-27, stripped), in file
    order; None for a residue without a CA. First model, first alternate
    location, no water; hetero residues only with `hetatm`."""
    res, seen = [], {}
    started = False
    with open_text(path) as f:
        for line in f:
            rec = line[:6]
            if rec.startswith("ENDMDL"):
                break
            if rec not in ("ATOM  ", "HETATM") or line[21] != chain or (rec == "HETATM" and not hetatm):
                continue
            if line[17:20] in ("HOH", "WAT", "DOD"):
                continue
            key = line[22:27].strip()
            if not started:
                if key != first:
                    continue
                started = True
            if key not in seen:
                if res and res[-1][0] == last and key != last:
                    break
                seen[key] = len(res)
                res.append([key, None])
            alt = line[16]
            if line[12:16].strip() == "CA" and res[seen[key]][1] is None and alt in " A1":
                res[seen[key]][1] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return res


def write_ca(path, coords):
    """A C-alpha file, residue i numbered i; None entries are left out."""
    with open(path, "w") as f:
        n = 0
        for i, xyz in enumerate(coords, 1):
            if xyz is None:
                continue
            n += 1
            f.write("ATOM  %5d  CA  ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C\n" % (n, i, *xyz))
        f.write("END\n")


def tmscore(model, native):
    out = subprocess.run(["TMscore", model, native], capture_output=True, text=True).stdout
    tm = gdt = None
    for line in out.splitlines():
        if line.startswith("TM-score    ="):
            tm = float(line.split("=")[1].split()[0])
        elif line.startswith("GDT-HA-score"):
            gdt = float(line.split("=")[1].split()[0])
    if tm is None or gdt is None:
        raise RuntimeError("TMscore gave no score:\n" + out)
    return tm, gdt


def model_ca(path):
    res = []
    last = None
    with open(path) as f:
        for line in f:
            if not line.startswith("ATOM"):
                continue
            key = (line[21], line[22:27])
            if key != last:
                res.append(None)
                last = key
            if line[12:16].strip() == "CA":
                res[-1] = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
    return res


def evaluate(pair, data, args, work):
    pir = os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir")
    entries = read_pir(pir)
    tcode, tfields, tseq = entries[0]
    mcode, mfields, mseq = entries[1]
    tpath = os.path.join(data, pair["target_folder"], pair["target"] + ".pdb.gz")
    mpath = os.path.join(data, pair["template_folder"], pair["template"] + ".pdb.gz")
    target = chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
    templ = chain_residues(mpath, mfields[3], mfields[2].strip(), mfields[4].strip())
    nt = sum(1 for c in tseq if c not in "-/")
    nm = sum(1 for c in mseq if c not in "-/")
    # The library's reader leaves out the hetero residues it does not type
    # as amino acids (a phosphoserine, say): try the chains without them.
    if len(target) != nt:
        target = chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip(), False)
    if len(templ) != nm:
        templ = chain_residues(mpath, mfields[3], mfields[2].strip(), mfields[4].strip(), False)
    if len(target) != nt or len(templ) != nm:
        return {"pair": pair["pair"], "error": f"residues read {len(target)}/{len(templ)}, entries {nt}/{nm}"}
    d = os.path.join(work, pair["pair"])
    os.makedirs(d, exist_ok=True)
    if args.alignment == "mafft":
        # The pair's file with MAFFT's rows.
        fa = os.path.join(d, "pair.fa")
        with open(fa, "w") as f:
            f.write(">t\n" + tseq.replace("-", "") + "\n>m\n" + mseq.replace("-", "") + "\n")
        out = subprocess.run(["mafft", "--localpair", "--maxiterate", "1000", "--quiet", fa], capture_output=True,
                             text=True).stdout
        rows, name = {}, None
        for line in out.splitlines():
            if line.startswith(">"):
                name = line[1:].strip()
                rows[name] = ""
            elif name:
                rows[name] += line.strip().upper()
        if set(rows) != {"t", "m"}:
            return {"pair": pair["pair"], "error": "mafft gave no alignment"}
        tseq, mseq = rows["t"], rows["m"]
        pir = os.path.join(d, "mafft.pir")
        with open(pir, "w") as f:
            f.write(f">P1;{tcode}\n{':'.join(tfields)}\n{tseq}*\n\n>P1;{mcode}\n{':'.join(mfields)}\n{mseq}*\n")
    native = os.path.join(d, "native.pdb")
    write_ca(native, [r[1] for r in target])
    cmd = [args.program, pir, tcode, "--atom-dir", os.path.join(data, pair["target_folder"]),
           "--atom-dir", os.path.join(data, pair["template_folder"]), "--out-dir", d]
    if args.alignment == "align":
        cmd.append("--align")
    if args.fast:
        cmd.append("--fast")
    if args.seed is not None:
        cmd += ["--seed", str(args.seed)]
    t0 = time.time()
    r = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.time() - t0
    if r.returncode != 0:
        return {"pair": pair["pair"], "error": (r.stderr.strip().splitlines() or ["status %d" % r.returncode])[-1]}
    if args.alignment == "align":
        made = {e[0]: e[2] for e in read_pir(os.path.join(d, tcode + ".ali"))}
        tseq, mseq = made[tcode], made[mcode]
    # The template residue at each target residue, through the alignment
    # the model was built from.
    at = []
    im = 0
    for a, b in zip(tseq, mseq):
        ta, tb = a not in "-/", b not in "-/"
        if ta:
            at.append(templ[im][1] if tb else None)
        im += tb
    tfile = os.path.join(d, "template.pdb")
    write_ca(tfile, at)
    tm_t, gdt_t = tmscore(tfile, native)
    mca = model_ca(os.path.join(d, tcode + ".0001.pdb"))
    if len(mca) != nt:
        return {"pair": pair["pair"], "error": f"model has {len(mca)} residues, target {nt}"}
    mfile = os.path.join(d, "model.pdb")
    write_ca(mfile, mca)
    tm_m, gdt_m = tmscore(mfile, native)
    psz = psz_values(os.path.join(d, tcode + ".log"), r.stdout)
    target_seq = "".join(c for c in tseq if c not in "-/")
    ok, _, bond, ang, close = check_model_stereo.check(os.path.join(d, tcode + ".0001.pdb"), STEREO_LIB,
                                                        target_seq)
    return {"pair": pair["pair"], "band": pair["identity_band"], "length": nt, "tm_t": tm_t, "tm_m": tm_m,
            "gdt_t": gdt_t, "gdt_m": gdt_m, "time": elapsed, "line": r.stdout.strip(), "bond": bond,
            "angle": ang, "close": close, "stereo_ok": ok, **psz}


def psz_values(log, stdout):
    """The first model's PSZ score from its line, and the assessment's
    compactness, sequence identity (%), length and combined z-score from the
    run log (None where absent)."""
    out = {"psz": None, "compactness": None, "identity": None, "psz_length": None, "z": None}
    m = re.search(r"psz=(\S+)", stdout)
    if m and m.group(1) != "none":
        out["psz"] = float(m.group(1))
    keys = {"Compactness": "compactness", "% sequence identity": "identity", "Sequence length": "psz_length",
            "Z score (combined)": "z"}
    if os.path.exists(log):
        for line in open(log):
            name, _, value = line.partition(":")
            if name.strip() in keys and out[keys[name.strip()]] is None:
                try:
                    out[keys[name.strip()]] = float(value)
                except ValueError:
                    pass
    return out


def shared_data(root):
    """The shared data beside the project (or beside the folder of
    worktrees); None when absent."""
    for up in (os.path.join(root, ".."), os.path.join(root, "..", "..")):
        d = os.path.normpath(os.path.join(up, "shared", "data"))
        if os.path.exists(os.path.join(d, "pdb-nr70-pairs", "pairs.tsv")):
            return d
    return None


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--per-band", type=int, default=20)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--fast", action="store_true")
    ap.add_argument("--seed", type=int)
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--keep", help="keep the models in this directory")
    ap.add_argument("--training", action="store_true", help="sample the pairs that are not held back")
    ap.add_argument("--tsv", help="write one line per modelled pair (scores and the PSZ assessment) to this file")
    ap.add_argument("--alignment", choices=["structure", "align", "mafft"], default="structure",
                    help="the alignment the models are built from (see above)")
    args = ap.parse_args()
    data = shared_data(root)
    if not data:
        print("SKIPPED: no shared data at", os.path.normpath(os.path.join(root, "..", "shared", "data")))
        sys.exit(77)
    pairs_file = os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")
    if not shutil.which("TMscore"):
        print("SKIPPED: TMscore (Debian package tm-align) is not installed")
        sys.exit(77)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"no program {args.program}")
    if args.alignment == "mafft" and not shutil.which("mafft"):
        print("SKIPPED: mafft is not installed")
        sys.exit(77)
    with open(pairs_file) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if held_back(r["pair"]) != args.training]
    sample = []
    for band in BANDS:
        inband = sorted((r for r in rows if r["identity_band"] == band), key=lambda r: zlib.crc32(r["pair"].encode()))
        # One pair per family first (the antibody-like family holds most
        # pairs), then the rest, both in CRC-32 order.
        seen, first, rest = set(), [], []
        for r in inband:
            (rest if r["component"] in seen else first).append(r)
            seen.add(r["component"])
        sample += (first + rest)[: args.per_band]
    work = args.keep or tempfile.mkdtemp(prefix="korvanel_eval_")
    os.makedirs(work, exist_ok=True)
    global STEREO_LIB
    STEREO_LIB = check_model_stereo.library()
    results = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for res in pool.map(lambda p: evaluate(p, data, args, work), sample):
            results.append(res)
            if "error" in res:
                print(f"{res['pair']}: {res['error']}", flush=True)
            else:
                print(f"{res['pair']} {res['band']} L={res['length']} TM template {res['tm_t']:.4f} model "
                      f"{res['tm_m']:.4f}  GDT-HA template {res['gdt_t']:.4f} model {res['gdt_m']:.4f}  "
                      f"bonds {res['bond']:.4f} A angles {res['angle']:.2f} deg close pairs {res['close']}  "
                      f"{res['time']:.1f}s", flush=True)
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    ok = [r for r in results if "error" not in r]
    if args.tsv:
        columns = ["pair", "band", "length", "tm_m", "gdt_m", "psz", "z", "compactness", "identity", "psz_length"]
        with open(args.tsv, "w") as f:
            f.write("\t".join(columns) + "\n")
            for r in ok:
                f.write("\t".join("" if r[c] is None else str(r[c]) for c in columns) + "\n")
    print()
    print(f"{len(ok)} of {len(results)} {'training' if args.training else 'held-back'} pairs modelled"
          f"{' (--fast)' if args.fast else ''} from the {args.alignment} alignment; TM-score by the target's "
          f"length, GDT-HA on C-alpha")
    print()
    print("| identity | pairs | TM template | TM model | GDT-HA template | GDT-HA model | model wins (TM) "
          "| model wins (GDT-HA) | mean time (s) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for band in BANDS + ["all"]:
        b = [r for r in ok if band == "all" or r["band"] == band]
        if not b:
            continue
        m = statistics.mean
        print(f"| {band} | {len(b)} | {m(r['tm_t'] for r in b):.3f} | {m(r['tm_m'] for r in b):.3f} | "
              f"{m(r['gdt_t'] for r in b):.3f} | {m(r['gdt_m'] for r in b):.3f} | "
              f"{sum(r['tm_m'] > r['tm_t'] for r in b) / len(b):.0%} | "
              f"{sum(r['gdt_m'] > r['gdt_t'] for r in b) / len(b):.0%} | {m(r['time'] for r in b):.1f} |")
    if ok:
        print()
        print(f"Stereochemistry over {len(ok)} models: bond-length RMSD mean {statistics.mean(r['bond'] for r in ok):.4f} "
              f"max {max(r['bond'] for r in ok):.4f} A; angle RMSD mean {statistics.mean(r['angle'] for r in ok):.2f} "
              f"max {max(r['angle'] for r in ok):.2f} deg; models with heavy-atom pairs < 2.2 A: "
              f"{sum(r['close'] > 0 for r in ok)}; models within every limit (and every residue): "
              f"{sum(r['stereo_ok'] for r in ok)}")
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
