#!/usr/bin/env python3
"""Alignment of a target sequence to a template structure through the
sequence profiles of the two: per identity band, the fraction of the
residue pairs of the structure-based alignment that each variant
reproduces, next to the sequence-structure command with the settings of
korvanel-model --align.

The profiles are those of eval_pairwise's hom1d command (iterated search of
a database of every chain of pdb-nr70-pairs/chains.tsv without the target's
chain, and for the template's profile without the template's chain either;
see eval_pairwise.cpp), built once into the folder --profiles and read
again from it. Every variant is the sequence-structure command (align2d,
with the template's structure-dependent gap penalties and the settings of
--align) on a position-position matrix in place of the residue-residue
matrix's, template residues by target residues, on the scale of that
matrix (korlib/gonnet.sim.mat):

  profile A       A x the matrix score of the two residues + (1 - A) x the
                  mean matrix score of the template residue against the
                  target's homologues at the target residue (their
                  position-based sequence weights, the homologues with a
                  gap there left out); A = 1 is the residue-residue matrix
                  itself, a check that the matrix road gives the command's
                  own alignments.
  both A          the same with the mean over the template's homologues at
                  the template residue too (each pair of homologues
                  weighted by the product of their weights).

  cos2 K, cos K   K x the profile score of the command's PROFILE mode for
                  the template alone against the block of the target and
                  its homologues (the log-odds profiles of position-based
                  weights and one pseudocount per type, compared by their
                  squared cosine), and K x the cosine itself, its sign
                  kept (--cosine K; K 1000 puts the --align gap penalties
                  on the scale that suits the PROFILE mode).

With --guard F each variant is given again kept only for the pairs where
its alignment holds at least the fraction F of the residue pairs of the
command's own alignment (align2d), which it gives elsewhere.

The pairs are those of eval_pairwise_accuracy.py (the same sampling): with
--training the four fifths not held back. Choose settings on those only.

Measured on training pairs (150 per band; profiles of three iterations,
hits at E <= 0.001, HH1 weights, BLOSUM62, gaps -1000/-100, no inserted
columns; 0.1 s a profile, median 19 members), the share of the
structure-based pairs reproduced at 20-30, 30-40, 40-50% identity:
  align2d, the --align settings          0.743  0.869  0.918
  profile 0.5 / 0.25                     0.745  0.858  0.921 / 0.746 0.856 0.924
  both 0.5 / 0.25                        0.763  0.860  0.925 / 0.764 0.852 0.926
  both 0.5 --guard 0.5 (or 0.3)          0.763  0.871  0.925   (0.7: 0.754)
  the library's own modes (eval_pairwise_accuracy.py --profiles): hom2d
  BLOCK 0.693 0.812 0.888, hom2d PROFILE (--weigh 1, gaps -0.3/-0.1) 0.721
  0.829 0.915, hom1d PROFILE (gaps -1/-0.1) 0.734 0.833 0.904
  cos2 / cos 1000 (60 pairs a band): 0.726 0.853 0.930 / 0.722 0.853 0.933
  against align2d's 0.738 0.888 0.940; both 0.5 --guard 0.5 from profiles
  of one iteration 0.760 0.873 0.925 (0.08 s a profile), of hits at
  E <= 1e-6 0.761 0.873 0.926; gap penalties from -200/-75 to -400/-125
  change both 0.5 by at most 0.007.
The losses of the unguarded profiles at 30-40% are repeat proteins whose
members lie a repeat off (two pairs align nothing right). Models (seed 1,
80 training pairs a band, tools/evaluate_models.py --alignment-dir with
--rows-out): GDT-HA against the models of the structure-based alignment,
korvanel-model --align -6.68, -3.81, -1.39; both 0.5 guarded -5.81, -3.67,
-1.22 (+0.87, +0.14, +0.17 over --align, standard errors 0.50, 0.20,
0.08); models beating their template 64/80, 61/80, 61/79 against 67/80,
60/80, 63/80.

usage: eval_profile_alignment.py --profiles DIR [--training] [--per-band N]
                                 [--bands 20-30,30-40,40-50] [--jobs J]
                                 [--mix 1,0.5,0] [--both] [--cosine K]
                                 [--guard F] [--pairs-out FILE] [--rows-out DIR]
                                 [--program PATH]
                                 [-- SETTINGS OF eval_pairwise ...]
Exit 77 without the shared data.
"""
import argparse
import math
import os
import shutil
import statistics
import sys
import tempfile

import eval_pairwise_accuracy as epa

STANDARD = "ACDEFGHIKLMNPQRSTVWY"
# The background frequencies of the pairwise aligner's profiles, in the
# order of STANDARD.
BACKGROUND = dict(zip(STANDARD, (0.07933, 0.01695, 0.05722, 0.06391, 0.03945, 0.07415, 0.02224, 0.05494, 0.06089,
                                 0.08735, 0.02146, 0.04426, 0.04655, 0.03841, 0.04869, 0.06402, 0.05877, 0.07061,
                                 0.01453, 0.03624)))


def read_matrix(path):
    """The 20 x 20 residue-residue matrix of a similarity file."""
    lines = [line.split() for line in open(path) if not line.startswith("#") and line.strip()]
    order = lines[0][0]
    m = {}
    for a, row in zip(order, lines[1:]):
        for b, v in zip(order, row):
            m[(a, b)] = float(v)
    return m


def read_profile(path):
    """The members' rows of a text profile file (member 1 first)."""
    rows = []
    for line in open(path):
        if line.startswith("#") or not line.strip():
            continue
        rows.append(line.split()[-1])
    return rows


def position_weights(rows):
    """Position-based sequence weights of the rows (summing to 1): each
    column shares one unit among its residue types, each type's share
    among the rows that hold it; a row's sum divided by its residues."""
    w = [0.0] * len(rows)
    n = [0] * len(rows)
    for i in range(len(rows[0])):
        col = [r[i] for r in rows]
        types = {}
        for c in col:
            if c in STANDARD:
                types[c] = types.get(c, 0) + 1
        for k, c in enumerate(col):
            if c in STANDARD:
                w[k] += 1.0 / (len(types) * types[c])
                n[k] += 1
    w = [x / max(1, k) for x, k in zip(w, n)]
    s = sum(w) or 1.0
    return [x / s for x in w]


def columns(rows, weights):
    """Per column of the rows, the weighted residue types: {type: weight},
    normalised over the rows that hold a standard residue there."""
    out = []
    for i in range(len(rows[0])):
        d = {}
        for r, w in zip(rows, weights):
            c = r[i]
            if c in STANDARD:
                d[c] = d.get(c, 0.0) + w
        s = sum(d.values())
        out.append({c: v / s for c, v in d.items()} if s > 0 else {})
    return out


def log_odds(rows, weights, pcount=1.0):
    """Per column, the natural-log odds of the weighted frequencies mixed
    with the background (20 x pcount pseudocounts against the residues
    observed), as the pairwise aligner's PROFILE mode builds them."""
    out = []
    for i in range(len(rows[0])):
        f = dict.fromkeys(STANDARD, 0.0)
        m = 0
        for r, w in zip(rows, weights):
            if r[i] in STANDARD:
                f[r[i]] += w
                m += 1
        wpc = 1.0 / (m / (pcount * 20.0) + 1.0)
        out.append([math.log(((1.0 - wpc) * f[t] + wpc * BACKGROUND[t]) / BACKGROUND[t]) for t in STANDARD])
    return out


def cosine(a, b):
    sab = sum(x * y for x, y in zip(a, b))
    saa = sum(x * x for x in a)
    sbb = sum(y * y for y in b)
    return sab / math.sqrt(saa * sbb) if saa > 0 and sbb > 0 else 0.0


def write_cosines(path, mprof, tprof, scale, squared):
    with open(path, "w") as f:
        f.write("%6d%6d\n" % (len(mprof), len(tprof)))
        for a in mprof:
            vals = []
            for b in tprof:
                c = cosine(a, b)
                vals.append("%8.2f" % (scale * (c * c if squared else c)))
            f.write("".join(vals) + "\n")


def mean_score(mat, a, col):
    return sum(v * mat[(a, c)] for c, v in col.items()) if col else 0.0


def write_weights(path, template, target, tcols, mcols, mat, mix):
    """The position-position matrix (template residues by rows) in the
    layout of the command's weights files; mcols None: the template's
    residue alone."""
    # Per target residue, each residue type's mean score against the
    # homologues there.
    means = [{a: mean_score(mat, a, col) for a in STANDARD} for col in tcols]
    with open(path, "w") as f:
        f.write("%6d%6d\n" % (len(template), len(target)))
        for i, a in enumerate(template):
            vals = []
            for j, b in enumerate(target):
                own = mat.get((a, b), 0.0)
                if mix >= 1.0:
                    v = own
                elif mcols is None:
                    v = mix * own + (1.0 - mix) * means[j].get(a, 0.0)
                else:
                    v = mix * own + (1.0 - mix) * sum(u * means[j][c] for c, u in mcols[i].items())
                vals.append("%8.2f" % v)
            f.write("".join(vals) + "\n")


def write_rows(folder, data, sample, variants):
    """Each variant's alignment of each pair as a two-entry PIR file with
    the pair's own entries (target first), VARIANT/PAIR.pir, the variant's
    name with its blanks as underscores."""
    for name, rows in variants.items():
        d = os.path.join(folder, name.replace(" ", "_"))
        os.makedirs(d, exist_ok=True)
        for p in sample:
            got = rows.get((p["pair"], "align2d"))
            if not got:
                continue
            with open(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir")) as f:
                lines = f.read().splitlines()
            heads = [(lines[k], lines[k + 1]) for k in range(len(lines) - 1) if lines[k].startswith(">P1;")]
            path = os.path.join(d, p["pair"] + ".pir")
            with open(path + ".tmp", "w") as f:
                for (code, header), row in zip(heads, got):
                    f.write(f"{code}\n{header}\n{row}*\n\n")
            os.replace(path + ".tmp", path)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    argv, settings = epa.split_settings(sys.argv[1:])
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--profiles", required=True)
    ap.add_argument("--training", action="store_true")
    ap.add_argument("--per-band", type=int, default=150)
    ap.add_argument("--bands", default="20-30,30-40,40-50")
    ap.add_argument("--jobs", type=int, default=4)
    ap.add_argument("--mix", default="1,0.5,0")
    ap.add_argument("--both", action="store_true", help="also the variants with the template's homologues")
    ap.add_argument("--cosine", type=float, help="also the profile scores cos2 and cos at this scale")
    ap.add_argument("--guard", type=float,
                    help="also each variant kept only where it shares at least this fraction of align2d's pairs")
    ap.add_argument("--rows-out", help="a folder for every variant's alignments, VARIANT/PAIR.pir")
    ap.add_argument("--pairs-out", help="a table of every pair's fraction by variant")
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bench", "eval_pairwise"))
    args = ap.parse_args(argv)
    data = epa.data_dir(root)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    if not os.access(args.program, os.X_OK):
        sys.exit(f"no program {args.program}")
    os.environ.setdefault("KORINSTALL3v0", root)
    bands = args.bands.split(",")
    sample = epa.sample_pairs(data, args.per_band, args.training, bands)
    os.makedirs(args.profiles, exist_ok=True)
    db = os.path.join(args.profiles, "db.fasta")
    if not os.path.exists(db):
        epa.write_database(data, db)
    mat = read_matrix(os.path.join(root, "korlib", "gonnet.sim.mat"))
    mixes = [float(x) for x in args.mix.split(",")]
    work = tempfile.mkdtemp(prefix="korvanel_profile_alignment_")
    builds = []
    try:
        prof = ["--database", db, "--profiles", args.profiles]
        # The profiles (built where missing) and the command's own alignments.
        ours = epa.run_ours(args.program, data, sample, args.jobs, prof + ["--commands", "align2d,hom1d"] + settings,
                            work, builds)
        variants = {"align2d": ours}
        refs = {}
        todo = [("profile", m) for m in mixes] + ([("both", m) for m in mixes if m < 1.0] if args.both else [])
        if args.cosine:
            todo += [("cos2", args.cosine), ("cos", args.cosine)]
        dirs = {v: os.path.join(work, "%s_%g" % v) for v in todo}
        for d in dirs.values():
            os.makedirs(d)
        for p in sample:
            entries = epa.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir"))
            refs[p["pair"]] = epa.pairs_of(entries[0][1], entries[1][1])
            target = entries[0][1].replace("-", "").replace("/", "")
            template = entries[1][1].replace("-", "").replace("/", "")
            tfile = os.path.join(args.profiles, entries[0][0] + ".prf")
            mfile = os.path.join(args.profiles, p["pair"] + ".template.prf")
            if not os.path.exists(tfile) or not os.path.exists(mfile):
                continue
            trows, mrows = read_profile(tfile), read_profile(mfile)
            if trows[0] != target or mrows[0] != template:
                continue  # profiles with inserted columns: not this road
            tcols = columns(trows, position_weights(trows))
            mcols = columns(mrows, position_weights(mrows))
            if args.cosine:
                tprof = log_odds(trows, position_weights(trows))
                mprof = log_odds([template], [1.0])
            for (kind, m), d in dirs.items():
                if kind in ("cos2", "cos"):
                    write_cosines(os.path.join(d, p["pair"] + ".mat"), mprof, tprof, m, kind == "cos2")
                    continue
                write_weights(os.path.join(d, p["pair"] + ".mat"), template, target, tcols,
                              mcols if kind == "both" else None, mat, m)
        for v, d in dirs.items():
            variants["%s %g" % v] = epa.run_ours(args.program, data, sample, args.jobs,
                                                 ["--commands", "align2d", "--weights-dir", d] + settings, work)
        if args.guard is not None:
            for name in [n for n in variants if n not in ("align2d", "profile 1")]:
                kept = {}
                for key, rows in variants[name].items():
                    own = ours.get(key)
                    if own:
                        a, b = epa.pairs_of(rows[0], rows[1]), epa.pairs_of(own[0], own[1])
                        rows = rows if b and len(a & b) >= args.guard * len(b) else own
                    kept[key] = rows
                variants[f"{name} guarded"] = kept
    finally:
        shutil.rmtree(work, ignore_errors=True)
    what = "training" if args.training else "held-back"
    print(f"Fraction of the structure-based residue pairs reproduced, {what} pairs, up to {args.per_band} per band; "
          "mean over pairs")
    print()
    names = list(variants)
    print("| identity | pairs | " + " | ".join(names) + " |")
    print("|---|---|" + "---|" * len(names))
    for band in bands + ["all"]:
        row, n = [], 0
        for name in names:
            v = []
            for p in sample:
                got = variants[name].get((p["pair"], "align2d"))
                ref = refs.get(p["pair"])
                if got and ref and (band == "all" or p["identity_band"] == band):
                    v.append(len(epa.pairs_of(got[0], got[1]) & ref) / len(ref))
            n = max(n, len(v))
            row.append(f"{statistics.mean(v):.3f}" if v else "-")
        print(f"| {band} | {n} | " + " | ".join(row) + " |")
    if args.rows_out:
        write_rows(args.rows_out, data, sample, variants)
    if args.pairs_out:
        with open(args.pairs_out, "w") as f:
            f.write("pair\tband\t" + "\t".join(names) + "\n")
            for p in sample:
                ref = refs.get(p["pair"])
                cells = []
                for name in names:
                    got = variants[name].get((p["pair"], "align2d"))
                    cells.append("%.4f" % (len(epa.pairs_of(got[0], got[1]) & ref) / len(ref)) if got and ref else "-")
                f.write(f"{p['pair']}\t{p['identity_band']}\t" + "\t".join(cells) + "\n")
    if builds:
        t = sorted(b[0] for b in builds)
        print()
        print(f"profiles built: {len(builds)}, seconds each: mean {statistics.mean(t):.3f}, median "
              f"{statistics.median(t):.3f}, largest {t[-1]:.3f}; members: median "
              f"{statistics.median(b[1] for b in builds):.0f}")


if __name__ == "__main__":
    main()
