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
scored through that same alignment. --alignment-dir DIR models each pair
from the alignment DIR/PAIR.pir instead (a two-entry PIR file with the
pair's own codes, as bench/eval_profile_alignment.py --rows-out writes
them), the template scored through it.

With --models N each pair gets N models: the table scores model 1, and a
second table compares the choice among them (model 1, the mean of the N,
which is what a model taken at random scores, the lowest objective, the
best combined z-score, the lowest template-derived distance terms, the
lowest combined energy of the PSZ assessment, the consensus of the models
where the template gives no coordinates, the best of the N by GDT-HA), per
band, with the difference from model 1 and its standard error (in GDT-HA
and in TM-score), and how well each score follows GDT-HA within a pair.

With --templates K the targets are those of the sample's families that
have at least K templates among the pairs (one target per family first,
then the rest, by CRC-32, up to --targets): each is modelled from its K
templates together (the pairs' structure-based alignments merged on the
target's residues) and from each template alone, and the table compares
the model of K templates with the best and the worst of its templates and
of the single-template models, and the times (with --alignment align the
model of K templates is korvanel-model --align's, from the ungapped
sequences, the single-template models still those of the structure-based
alignments). With --family NAME (and
--templates K) the targets are instead the members of the folder NAME of
the shared data's structures/ (trypsins, ldh, cytochromes, zincfingers:
one chain per file), each
modelled from the K other members closest to it in sequence identity over
their structure alignment (TM-align, within 20-90%; tools/
family_alignments.py makes the alignments); these families lie outside
the pairs, so nothing was tuned on them.

On the residues the template covers the model and the template are scored
again (GDT-HA over those residues alone), and every residue it does not
cover gets its C-alpha error (the model placed on the target by TMscore's
superposition of the whole model), loops (between covered residues) apart
from chain ends. With --models N the choice table also gives how far the
models of a pair differ, on covered and on uncovered residues.

Sanity figures of the models and of the targets' own structures
(tools/model_sanity.py, which needs numpy and scipy: run this with the
system's python3): cis non-proline and twisted peptides, inverted C-alpha,
close non-polar contacts per 1,000 atoms, Ramachandran outliers (all, and
of the residues the template does not cover), bond and angle RMSD.

With --split-unobserved the per-band, covered-residue and sanity tables
are given again for the pairs whose target's structure has every residue
inside the span the template covers and for the pairs whose target lacks
some (a C-alpha gap inside that span: its entry goes on across residues
the structure does not have, which the alignment cannot tell from a
deletion, so the model joins the ends the target leaves apart); each pair's
line names the number of such gaps.

With --residue-classes two more tables say where the models differ from
their templates, by class of the target's residues: the Ramachandran
outliers of the models and of the targets (residues the template covers:
its residue a glycine or proline where the target has another type, before
a proline, within two residues of a gap of the alignment, where the
template's own conformation is an outlier for the target's residue type,
the rest; residues it does not cover: loops, chain ends), and the GDT-HA
points the model gains or loses against the template on each class of
residues (by the distance from a gap of the alignment; loops, chain ends):
each residue scores the share of the four GDT-HA cut-offs (0.5, 1, 2, 4 A)
its C-alpha meets, with the model and the template each placed on the
target by TMscore's superposition of it, over the target's length.

usage: evaluate_models.py [--per-band N] [--jobs J] [--fast] [--program PATH]
                          [--keep DIR] [--seed S] [--training] [--tsv FILE]
                          [--alignment structure|align|mafft]
                          [--alignment-dir DIR] [--models N]
                          [--templates K] [--targets T] [--split-unobserved]
                          [--residue-classes] [--bands 20-30,...]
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

try:
    import model_sanity  # noqa: E402
except ImportError as e:  # numpy or scipy missing
    model_sanity = None
    SANITY_MISSING = str(e)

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


# The hetero residues the library reads as amino acids (as MET and CYS).
HETATM_READ = ("MSE", "MEX", "ABU")


def chain_residues(path, chain, first, last, hetatm=True):
    """C-alpha coordinates of the residues of a chain from the residue named
    `first` to the one named `last` (PDB columns 23-27, stripped), in file
    order; None for a residue without a CA. First model, first alternate
    location, no water; every hetero residue with `hetatm`, else only those
    the library reads as amino acids (HETATM_READ), as its reader does."""
    res, seen = [], {}
    started = False
    for line in check_model_stereo.first_model_records(path):
        if line[21] != chain:
            continue
        if line[:6] == "HETATM" and not hetatm and line[17:20] not in HETATM_READ:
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


def tmscore(model, native, superposition=False):
    """TM-score and GDT-HA of model against native; with superposition also
    TMscore's rotation of the model onto the native (t, u: x' = t + u x)."""
    out = subprocess.run(["TMscore", model, native], capture_output=True, text=True).stdout
    tm = gdt = None
    t, u = [], []
    lines = out.splitlines()
    for k, line in enumerate(lines):
        if line.startswith("TM-score    ="):
            tm = float(line.split("=")[1].split()[0])
        elif line.startswith("GDT-HA-score"):
            gdt = float(line.split("=")[1].split()[0])
        elif "rotation matrix to rotate Chain-1 to Chain-2" in line:
            for row in lines[k + 2:k + 5]:
                v = [float(x) for x in row.split()[1:5]]
                t.append(v[0])
                u.append(v[1:])
    if tm is None or gdt is None or (superposition and len(u) != 3):
        raise RuntimeError("TMscore gave no score:\n" + out)
    return (tm, gdt, (t, u)) if superposition else (tm, gdt)


# Two C-alpha atoms of residues next to each other in an entry farther apart
# than this (A) have unobserved residues between them (a trans peptide puts
# them 3.8 A apart).
UNOBSERVED_GAP = 4.5


def unobserved_gaps(target, at):
    """The places inside the span the template covers (from the first target
    residue it covers to the last) where the target's structure lacks
    residues: a residue without a C-alpha, or two residues next to each other
    in the entry whose C-alpha atoms are more than UNOBSERVED_GAP apart."""
    covered = [i for i, c in enumerate(at) if c is not None]
    if not covered:
        return 0
    gaps = 0
    for i in range(covered[0], covered[-1]):
        a, b = target[i][1], target[i + 1][1]
        if a is None:
            gaps += 1
        elif b is not None and sum((a[k] - b[k]) ** 2 for k in range(3)) > UNOBSERVED_GAP ** 2:
            gaps += 1
    return gaps


RAMA_CLASSES = ["template Gly/Pro, target not", "before a proline", "beside a gap", "template's own outlier",
                "other covered", "loop", "chain end"]
GDT_CLASSES = ["1 from a gap", "2-3 from a gap", "4-6 from a gap", "farther", "loop", "chain end"]


def gap_distances(tseq, mseq):
    """Per target residue, the number of columns aligned in both rows from
    its column to the nearest column that only one row has a residue in,
    the smaller of the two directions (None for a residue aligned to a gap,
    99 when no such column exists)."""
    cols = [(a not in "-/", b not in "-/") for a, b in zip(tseq, mseq)]
    out = []
    for c, (ta, tb) in enumerate(cols):
        if not ta:
            continue
        if not tb:
            out.append(None)
            continue
        g = 99
        for step in (1, -1):
            k, n = c, 0
            while 0 <= k < len(cols):
                if cols[k] == (True, True):
                    n += 1
                elif cols[k][0] != cols[k][1]:
                    g = min(g, n)
                    break
                k += step
        out.append(g)
    return out


def residue_classes(model, tpath, tfields, mpath, mfields, tseq, mseq, at, placed, tplaced, target):
    """Counts per residue class (see the module's text): Ramachandran
    residues and outliers of the model and of the target, and the GDT-HA
    points of the model and of the template."""
    # Per target residue: its letter, the template's letter there and the
    # template residue's index in its entry (-1 for a gap).
    letters, index, j = [], [], 0
    for a, b in zip(tseq, mseq):
        if a not in "-/":
            letters.append((a.upper(), b.upper()))
            index.append(j if b not in "-/" else -1)
        j += b not in "-/"
    gaps = gap_distances(tseq, mseq)
    covered = [i for i, c in enumerate(at) if c is not None]
    mchain = [r for c in model_sanity.read_all_chains(model) for r in c]
    tchain = model_sanity.read_chain(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
    pchain = model_sanity.read_chain(mpath, mfields[3], mfields[2].strip(), mfields[4].strip())
    n = len(at)
    mpp = model_sanity.phi_psi(mchain) if len(mchain) == n else [None] * n
    tpp = model_sanity.phi_psi(tchain) if len(tchain) == n else [None] * n
    ppp = model_sanity.phi_psi(pchain)
    ptypes = [r[0] for r in pchain]
    count = {}

    def add(key, v=1.0):
        count[key] = count.get(key, 0.0) + v

    for i in range(n):
        t_letter, m_letter = letters[i]
        j = index[i]
        name = tchain[i][0] if len(tchain) == n else (mchain[i][0] if len(mchain) == n else None)
        uncovered = at[i] is None
        end = uncovered and not (covered and covered[0] < i < covered[-1])
        if uncovered:
            rc = "chain end" if end else "loop"
        elif m_letter in "GP" and m_letter != t_letter:
            rc = RAMA_CLASSES[0]
        elif i + 1 < n and letters[i + 1][0] == "P":
            rc = RAMA_CLASSES[1]
        elif min((gaps[k] if 0 <= k < n and gaps[k] is not None else 0) for k in range(i - 2, i + 3)) <= 1:
            rc = RAMA_CLASSES[2]
        elif (name and 0 <= j < len(ptypes) and ppp[j] is not None
              and not model_sanity.rama_allowed(name, *ppp[j])):
            rc = RAMA_CLASSES[3]
        else:
            rc = RAMA_CLASSES[4]
        for kind, pp in (("model", mpp), ("target", tpp)):
            if name and pp[i] is not None:
                add((kind, rc, "n"))
                add((kind, rc, "out"), not model_sanity.rama_allowed(name, *pp[i]))
        if uncovered:
            gc = rc
        else:
            g = gaps[i]
            gc = GDT_CLASSES[0] if g <= 1 else GDT_CLASSES[1] if g <= 3 else GDT_CLASSES[2] if g <= 6 else GDT_CLASSES[3]
        add(("gdt", gc, "n"))
        x = target[i][1]
        for kind, p in (("model", placed), ("template", tplaced)):
            if x is not None and p[i] is not None:
                d = sum((p[i][k] - x[k]) ** 2 for k in range(3)) ** 0.5
                add(("gdt", gc, kind), 100.0 * sum(d <= c for c in (0.5, 1.0, 2.0, 4.0)) / 4.0 / n)
    return count


def covered_figures(model, placed, at, target, d):
    """The scores over the residues the template covers, and the C-alpha
    errors of those it does not (model: the model's file; placed: its C-alpha
    atoms as TMscore superposes them on the target; at: the template's
    C-alpha at each target residue). GDT-HA of the model and of
    the template against the target on the covered residues alone (each
    scored by TMscore on those residues, normalised by their number); the
    distance from the target's C-alpha of each uncovered residue of the
    model superposed on the target as TMscore superposes the whole model,
    residues inside the chain (loops) apart from those at its ends."""
    mca = model_ca(model)
    tca = [r[1] for r in target]
    cov = [a is not None and tca[i] is not None for i, a in enumerate(at)]
    files = {}
    for name, xyz in (("model", mca), ("template", at), ("native", tca)):
        files[name] = os.path.join(d, f"covered_{name}.pdb")
        write_ca(files[name], [x if cov[i] else None for i, x in enumerate(xyz)])
    out = {"gdt_cov_m": None, "gdt_cov_t": None, "loop_errors": [], "end_errors": []}
    if sum(cov) >= 5:
        out["gdt_cov_m"] = tmscore(files["model"], files["native"])[1]
        out["gdt_cov_t"] = tmscore(files["template"], files["native"])[1]
    covered = [i for i, c in enumerate(at) if c is not None]
    if not covered:
        return out
    for i, c in enumerate(at):
        if c is not None or placed[i] is None or tca[i] is None:
            continue
        e = sum((placed[i][k] - tca[i][k]) ** 2 for k in range(3)) ** 0.5
        (out["loop_errors"] if covered[0] < i < covered[-1] else out["end_errors"]).append(e)
    return out


def spread(models, at):
    """How far the models of one pair differ: the mean over residues of the
    root-mean-square distance of a residue's C-alpha atoms (each model as
    TMscore superposes it on the target) from their centroid, for the
    residues the template covers and for those it does not."""
    out = {}
    for kind, want in (("covered", True), ("uncovered", False)):
        values = []
        for i, c in enumerate(at):
            xs = [m["placed"][i] for m in models if m["placed"][i] is not None]
            if (c is not None) != want or len(xs) < 2:
                continue
            centre = [sum(x[k] for x in xs) / len(xs) for k in range(3)]
            values.append((sum(sum((x[k] - centre[k]) ** 2 for k in range(3)) for x in xs) / len(xs)) ** 0.5)
        out[kind] = statistics.mean(values) if values else None
    return out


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
    # as amino acids (a phosphoserine, say): try the chains without them
    # (but with the selenomethionines, which it reads as methionines).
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
    if args.alignment_dir:
        # The pair's alignment from the folder (its entries as the pair's).
        pir = os.path.join(args.alignment_dir, pair["pair"] + ".pir")
        if not os.path.exists(pir):
            return {"pair": pair["pair"], "error": "no alignment in the folder"}
        made = {e[0]: e[2] for e in read_pir(pir)}
        if tcode not in made or mcode not in made:
            return {"pair": pair["pair"], "error": "the folder's alignment lacks an entry"}
        tseq, mseq = made[tcode], made[mcode]
    native = os.path.join(d, "native.pdb")
    write_ca(native, [r[1] for r in target])
    cmd = [args.program, pir, tcode, "--atom-dir", os.path.join(data, pair["target_folder"]),
           "--atom-dir", os.path.join(data, pair["template_folder"]), "--out-dir", d]
    if args.alignment == "align":
        cmd.append("--align")
    r, elapsed, models = run_program(cmd, args)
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
    tm_t, gdt_t, (tt, tu) = tmscore(tfile, native, superposition=True)
    scored = score_models(d, tcode, nt, native, models)
    if isinstance(scored, str):
        return {"pair": pair["pair"], "error": scored}
    tm_m, gdt_m = scored[0]["tm"], scored[0]["gdt"]
    covered = covered_figures(os.path.join(d, scored[0]["name"]), scored[0]["placed"], at, target, d)
    covered["spread"] = spread(scored, at) if len(scored) > 1 else None
    psz = psz_values(os.path.join(d, tcode + ".log"), r.stdout)
    if len(scored) > 1:
        choice_scores(scored, at, d, os.path.join(d, tcode + ".log"))
    target_seq = "".join(c for c in tseq if c not in "-/")
    model1 = os.path.join(d, tcode + ".0001.pdb")
    ok, _, bond, ang, close = check_model_stereo.check(model1, STEREO_LIB, target_seq)
    out = {"pair": pair["pair"], "band": pair["identity_band"], "length": nt, "tm_t": tm_t, "tm_m": tm_m,
           "gdt_t": gdt_t, "gdt_m": gdt_m, "time": elapsed, "line": r.stdout.strip(), "bond": bond,
           "angle": ang, "close": close, "stereo_ok": ok, "models": scored, "unobserved": unobserved_gaps(target, at),
           **psz, **covered}
    out.update(sanity(model1, tpath, tfields, [x is None for x in at]))
    if args.residue_classes and model_sanity is not None:
        tplaced = [None if x is None else [tt[k] + sum(tu[k][j] * x[j] for j in range(3)) for k in range(3)]
                   for x in at]
        out["classes"] = residue_classes(model1, tpath, tfields, mpath, mfields, tseq, mseq, at,
                                         scored[0]["placed"], tplaced, target)
    return out


def run_program(cmd, args):
    """Runs korvanel-model with the common options: the finished process,
    its time and the models' lines (name, objective, z-score, time)."""
    cmd = list(cmd)
    if args.fast:
        cmd.append("--fast")
    if args.seed is not None:
        cmd += ["--seed", str(args.seed)]
    if args.models > 1:
        cmd += ["--models", str(args.models)]
    t0 = time.time()
    r = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.time() - t0
    models = []
    for line in r.stdout.splitlines():
        # A torn model's line, or one in the range of decoys, starts with
        # its verdict.
        m = re.match(r"^(?:(?:torn|decoy): .*? -- )?(\S+) objective=(\S+) psz=(\S+) z=(\S+) time=(\S+)s", line)
        if m:
            models.append({"name": m.group(1), "objective": float(m.group(2)),
                           "z": None if m.group(4) == "none" else float(m.group(4)),
                           "warning": line.partition(" warning: ")[2]})
    return r, elapsed, models


def score_models(d, tcode, nt, native, models):
    """TM-score and GDT-HA of every model against the target (C-alpha, by
    residue) and its C-alpha atoms as TMscore superposes them on the
    target; an error text when a model does not have the target's
    residues."""
    out = []
    for m in models:
        mca = model_ca(os.path.join(d, m["name"]))
        if len(mca) != nt:
            return f"{m['name']} has {len(mca)} residues, target {nt}"
        mfile = os.path.join(d, m["name"] + ".ca.pdb")
        write_ca(mfile, mca)
        tm, gdt, sup = tmscore(mfile, native, superposition=True)
        t, u = sup
        placed = [None if x is None else [t[k] + sum(u[k][j] * x[j] for j in range(3)) for k in range(3)] for x in mca]
        out.append(dict(m, tm=tm, gdt=gdt, placed=placed))
        with open(os.path.join(d, m["name"])) as f:
            for line in f:
                if line.startswith("REMARK   6 KORVANEL UNALIGNED TERMINAL RESIDUES:"):
                    out[-1]["termini"] = int(line.split(":")[1])
    if not out:
        return "no model line"
    return out


# The restraint groups of the template-derived distances in the energy
# report's violation summary (C-alpha, N-O, main chain-side chain, side
# chain-side chain).
TEMPLATE_DISTANCE_GROUPS = (9, 10, 21, 22)


def choice_scores(models, at, d, log):
    """More scores of each of a pair's models, lower better, none of them
    from the target: the template-derived distance restraints' share of the
    objective (the sum of their groups' MOL.PDF in the model's block of the
    run log), the PSZ assessment's combined energy (its block's "Native
    energy (combined)"; both None when the log has no block for the model)
    and the consensus, the mean C-alpha distance to the other models over
    the residues the template does not cover, every model placed on model 1
    by TMscore's superposition."""
    blocks, cur = [], None
    if os.path.exists(log):
        for line in open(log):
            if re.match(r"^>> Model \d+ of", line):
                cur = {}
                blocks.append(cur)
                continue
            if cur is None:
                continue
            m = re.match(r"^\s*(\d+) [^:]+:\s+\d+\s+\d+\s+\d+\s+\S+\s+\S+\s+(\S+)", line)
            if m and int(m.group(1)) not in cur:
                cur[int(m.group(1))] = float(m.group(2))
            m = re.match(r"^Native energy \(combined\)\s*:\s*(\S+)", line)
            if m and "energy" not in cur:
                cur["energy"] = float(m.group(1))
    first = os.path.join(d, models[0]["name"] + ".ca.pdb")
    placed = []
    for model in models:
        mca = model_ca(os.path.join(d, model["name"]))
        if model is models[0]:
            placed.append(mca)
            continue
        t, u = tmscore(os.path.join(d, model["name"] + ".ca.pdb"), first, superposition=True)[2]
        placed.append([None if x is None else [t[k] + sum(u[k][j] * x[j] for j in range(3)) for k in range(3)]
                       for x in mca])
    for k, model in enumerate(models):
        b = blocks[k] if k < len(blocks) else {}
        model["template_terms"] = (sum(b[g] for g in TEMPLATE_DISTANCE_GROUPS)
                                   if all(g in b for g in TEMPLATE_DISTANCE_GROUPS) else None)
        model["psz_energy"] = b.get("energy")
        total, count = 0.0, 0
        for i, c in enumerate(at):
            x = placed[k][i]
            if c is not None or x is None:
                continue
            for other in placed:
                y = other[i]
                if other is not placed[k] and y is not None:
                    total += sum((x[j] - y[j]) ** 2 for j in range(3)) ** 0.5
                    count += 1
        model["consensus"] = total / count if count else 0.0


TARGET_SANITY = {}


def sanity(model, tpath, tfields, uncovered):
    """The sanity figures of the model and of the target's own structure
    (counts, to be summed over pairs), the target's once per chain range;
    uncovered: per target residue, whether the template covers it."""
    if model_sanity is None:
        return {}
    loops = {(0, i + 1) for i, u in enumerate(uncovered) if u}
    key = (tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
    if key not in TARGET_SANITY:
        chain = model_sanity.read_chain(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
        TARGET_SANITY[key] = model_sanity.figures([chain], loops)
    return {"sanity_model": model_sanity.figures(model_sanity.read_all_chains(model), loops),
            "sanity_target": TARGET_SANITY[key]}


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


def shared_data_with_tool(root, tool, package):
    """The shared data beside the project, for a script that runs tool (of
    the Debian package named): the script ends with status 77 (skipped)
    when either is missing."""
    data = shared_data(root)
    if not data:
        print("SKIPPED: no shared data beside the project")
        sys.exit(77)
    if not shutil.which(tool):
        print(f"SKIPPED: {tool} (Debian package {package}) is not installed")
        sys.exit(77)
    return data


def shared_data_with_tmscore(root):
    """The shared data, for a script that scores with TMscore."""
    return shared_data_with_tool(root, "TMscore", "tm-align")


def merge_on_target(rows):
    """Pair alignments of one target [(target row, template row)] merged on
    the target's residues: the target row and one row per template; each
    template's residues between two target residues get columns of their
    own, left-aligned."""
    n = sum(1 for c in rows[0][0] if c != "-")
    per = []
    for trow, mrow in rows:
        assert sum(1 for c in trow if c != "-") == n
        ins = [[] for _ in range(n + 1)]
        at = []
        i = 0
        for a, b in zip(trow, mrow):
            if a == "-":
                if b != "-":
                    ins[i].append(b)
            else:
                at.append(b)
                i += 1
        per.append((ins, at))
    target = "".join(c for c in rows[0][0] if c != "-")
    out_t, out_m = "", ["" for _ in rows]
    for i in range(n + 1):
        w = max(len(ins[i]) for ins, _ in per)
        out_t += "-" * w
        for k, (ins, at) in enumerate(per):
            out_m[k] += "".join(ins[i]) + "-" * (w - len(ins[i]))
        if i < n:
            out_t += target[i]
            for k, (ins, at) in enumerate(per):
                out_m[k] += at[i]
    return out_t, out_m


def pair_pir(p, data):
    """The alignment of a pair: the pairs' own, or the one a family folder's
    pair names (`pir`)."""
    return p.get("pir") or os.path.join(data, "pdb-nr70-pairs", "alignments", p["pair"] + ".pir")


def entry_path(p, side, data):
    """The structure file of a pair's target or template ("target",
    "template"): the one a family folder's pair names, or the pairs' own."""
    return p.get(side + "_path") or os.path.join(data, p[side + "_folder"], p[side] + ".pdb.gz")


def folder_families(names, k, data, work, jobs):
    """Targets of the chains of family folders of structures/ (every
    member), each with the k other members most identical to it over their
    structure alignment among those within 20-90% identity, as
    [((target, chain), pairs)] in the form of the pairs' table (the
    folders' absolute paths, and `pir`: the alignment of the two)."""
    import family_alignments
    out = []
    for name in names:
        folder = os.path.join(data, "structures", name)
        if not os.path.isdir(folder):
            sys.exit(f"no family folder {folder}")
        chains = [family_alignments.Chain(os.path.join(folder, f)) for f in sorted(os.listdir(folder))
                  if f.endswith((".pdb", ".pdb.gz", ".ent", ".ent.gz"))]
        d = os.path.join(work, "families", name)
        os.makedirs(d, exist_ok=True)

        def align(tm):
            t, m = tm
            rows = family_alignments.tmalign_rows(t, m, d)
            pir = os.path.join(d, f"{t.code}-{m.code}.pir")
            family_alignments.write_pir(pir, [(t, rows[0]), (m, rows[1])])
            return t, m, family_alignments.identity(*rows), pir

        for c in chains:
            family_alignments.clean_path(c, d)
        todo = [(t, m) for t in chains for m in chains if m is not t]
        with ThreadPoolExecutor(max_workers=max(1, jobs)) as pool:
            aligned = list(pool.map(align, todo))
        for t in chains:
            cand = sorted((x for x in aligned if x[0] is t and 0.2 <= x[2] <= 0.9), key=lambda x: -x[2])[:k]
            if len(cand) < k:
                continue
            pairs = [{"pair": f"{t.code}-{m.code}", "target": t.code, "template": m.code, "target_folder": folder,
                      "template_folder": folder, "target_path": t.path, "template_path": m.path, "pir": pir}
                     for _, m, _, pir in cand]
            out.append(((t.code, t.chain), pairs))
    return out


def evaluate_family(target, pairs, data, args, work):
    """The target modelled from its K templates together and from each
    alone (see the module's text)."""
    # A family folder's member is named by its file.
    name = target[0] if "pir" in pairs[0] else f"{target[0]}_{target[1]}"
    d = os.path.join(work, "multi", name)
    os.makedirs(d, exist_ok=True)
    rows, entries, dirs = [], [], []
    for p in pairs:
        e = read_pir(pair_pir(p, data))
        if any("/" in x[2] for x in e):
            return {"target": name, "error": "a chain break in an alignment"}
        rows.append((e[0][2], e[1][2]))
        entries.append(e)
        dirs += [os.path.join(data, p["target_folder"]), os.path.join(data, p["template_folder"])]
    tcode, tfields, _ = entries[0][0]
    out_t, out_m = merge_on_target(rows)
    pir = os.path.join(d, "multi.pir")
    with open(pir, "w") as f:
        f.write(f">P1;{tcode}\n{':'.join(tfields)}\n{out_t}*\n")
        for e, row in zip(entries, out_m):
            f.write(f"\n>P1;{e[1][0]}\n{':'.join(e[1][1])}\n{row}*\n")
    opts = []
    for x in dict.fromkeys(dirs):
        opts += ["--atom-dir", x]
    tpath = entry_path(pairs[0], "target", data)
    tres = chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())
    nt = len(out_t.replace("-", ""))
    if len(tres) != nt:
        tres = chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip(), False)
    if len(tres) != nt:
        return {"target": name, "error": f"target residues read {len(tres)}, entry {nt}"}
    native = os.path.join(d, "native.pdb")
    write_ca(native, [r[1] for r in tres])
    # With --alignment align the K templates are aligned to each other and
    # the target by the program itself (the single-template models stay
    # those of the structure-based alignments).
    multi = ["--align"] if args.alignment == "align" else []
    r, elapsed, models = run_program([args.program, pir, tcode, "--out-dir", d] + opts + multi, args)
    if r.returncode != 0:
        return {"target": name, "error": (r.stderr.strip().splitlines() or ["status %d" % r.returncode])[-1]}
    scored = score_models(d, tcode, nt, native, models)
    if isinstance(scored, str):
        return {"target": name, "error": scored}
    out = {"target": name, "gdt": scored[0]["gdt"], "tm": scored[0]["tm"], "time": elapsed, "single": []}
    uncovered = [all(row[c] == "-" for row in out_m) for c, a in enumerate(out_t) if a != "-"]
    out.update(sanity(os.path.join(d, scored[0]["name"]), tpath, tfields, uncovered))
    for p, e in zip(pairs, entries):
        sd = os.path.join(d, p["pair"])
        os.makedirs(sd, exist_ok=True)
        spir = pair_pir(p, data)
        sr, st, sm = run_program([args.program, spir, tcode, "--out-dir", sd] + opts, args)
        if sr.returncode != 0:
            return {"target": name, "error": f"{p['pair']}: " + (sr.stderr.strip().splitlines() or ["?"])[-1]}
        ss = score_models(sd, tcode, nt, native, sm)
        if isinstance(ss, str):
            return {"target": name, "error": ss}
        # The template itself, through its alignment.
        mpath = entry_path(p, "template", data)
        templ = chain_residues(mpath, e[1][1][3],
                               e[1][1][2].strip(), e[1][1][4].strip())
        nm = sum(1 for c in e[1][2] if c != "-")
        if len(templ) != nm:
            templ = chain_residues(mpath,
                                   e[1][1][3], e[1][1][2].strip(), e[1][1][4].strip(), False)
        at, im = [], 0
        for a, b in zip(e[0][2], e[1][2]):
            if a != "-":
                at.append(templ[im][1] if b != "-" and im < len(templ) else None)
            im += b != "-"
        tf = os.path.join(sd, "template.pdb")
        write_ca(tf, at)
        tm_t, gdt_t = tmscore(tf, native)
        out["single"].append({"pair": p["pair"], "gdt_t": gdt_t, "gdt_m": ss[0]["gdt"], "tm_t": tm_t,
                              "tm_m": ss[0]["tm"], "time": st})
    return out


def family_table(results, k):
    ok = [r for r in results if "error" not in r]
    print()
    print(f"{len(ok)} of {len(results)} targets modelled from {k} templates together and from each alone "
          "(GDT-HA in %, C-alpha)")
    print()
    print("| target | K templates | best template | best single model | worst single model | "
          "TM K templates | TM best template | TM best single model | time K (s) | time of the singles (s) |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    for r in ok:
        s = r["single"]
        print(f"| {r['target']} | {100 * r['gdt']:.1f} | {100 * max(x['gdt_t'] for x in s):.1f} | "
              f"{100 * max(x['gdt_m'] for x in s):.1f} | {100 * min(x['gdt_m'] for x in s):.1f} | "
              f"{r['tm']:.3f} | {max(x['tm_t'] for x in s):.3f} | {max(x['tm_m'] for x in s):.3f} | "
              f"{r['time']:.1f} | {sum(x['time'] for x in s):.1f} |")
    if ok:
        m = statistics.mean
        best = [max(x["gdt_m"] for x in r["single"]) for r in ok]
        tbest = [max(x["gdt_t"] for x in r["single"]) for r in ok]
        print(f"| mean | {100 * m(r['gdt'] for r in ok):.1f} | {100 * m(tbest):.1f} | {100 * m(best):.1f} | "
              f"{100 * m(min(x['gdt_m'] for x in r['single']) for r in ok):.1f} | "
              f"{m(r['tm'] for r in ok):.3f} | {m(max(x['tm_t'] for x in r['single']) for r in ok):.3f} | "
              f"{m(max(x['tm_m'] for x in r['single']) for r in ok):.3f} | "
              f"{m(r['time'] for r in ok):.1f} | {m(sum(x['time'] for x in r['single']) for r in ok):.1f} |")
        print()
        print(f"K templates beat every one of their templates in {sum(r['gdt'] > t for r, t in zip(ok, tbest))} "
              f"of {len(ok)} targets; are worse than the best single-template model by more than 1 point in "
              f"{sum(100 * (b - r['gdt']) > 1 for r, b in zip(ok, best))}; slower than the single runs together in "
              f"{sum(r['time'] > sum(x['time'] for x in r['single']) for r in ok)}; beat their best template's "
              f"TM-score in {sum(r['tm'] > max(x['tm_t'] for x in r['single']) for r in ok)}")
        sanity_table(ok)


def band_table(ok):
    print("| identity | pairs | TM template | TM model | GDT-HA template | GDT-HA model | model wins (TM) "
          "| model wins (GDT-HA) | mean time (s) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for band in BANDS + ["all"]:
        b = [r for r in ok if band == "all" or r["band"] == band]
        if not b:
            continue
        m = statistics.mean
        print(f"| {band} | {len(b)} | {m(r['tm_t'] for r in b):.3f} | {m(r['tm_m'] for r in b):.3f} | "
              f"{100 * m(r['gdt_t'] for r in b):.1f} | {100 * m(r['gdt_m'] for r in b):.1f} | "
              f"{sum(r['tm_m'] > r['tm_t'] for r in b)}/{len(b)} | "
              f"{sum(r['gdt_m'] > r['gdt_t'] for r in b)}/{len(b)} | {m(r['time'] for r in b):.1f} |")


def classes_table(ok):
    """The two tables of --residue-classes."""
    rows = [r["classes"] for r in ok if "classes" in r]
    if not rows:
        return
    total = {}
    for c in rows:
        for k, v in c.items():
            total[k] = total.get(k, 0.0) + v
    print()
    print(f"Ramachandran outliers by class of residue, {len(rows)} models (model 1 of each) and their targets "
          "(tools/model_sanity.py's regions; the classes are the target's residues, first class that applies):")
    print()
    print("| class | model outliers | of residues | % | target outliers | of residues | % |")
    print("|---|---|---|---|---|---|---|")
    pct = lambda a, b: f"{100 * a / b:.2f}" if b else "-"
    for rc in RAMA_CLASSES + ["all"]:
        get = lambda kind, what: (sum(total.get((kind, x, what), 0) for x in RAMA_CLASSES) if rc == "all"
                                  else total.get((kind, rc, what), 0))
        mo, mn, to, tn = get("model", "out"), get("model", "n"), get("target", "out"), get("target", "n")
        print(f"| {rc} | {mo:.0f} | {mn:.0f} | {pct(mo, mn)} | {to:.0f} | {tn:.0f} | {pct(to, tn)} |")
    print()
    print("GDT-HA points of the model and of the template by class of residue (mean over the pairs; each placed "
          "on the target by TMscore's superposition of it; the distance from a gap counts columns aligned in both):")
    print()
    print("| class | residues | template | model | model - template |")
    print("|---|---|---|---|---|")
    for gc in GDT_CLASSES + ["all"]:
        get = lambda what: (sum(total.get(("gdt", x, what), 0) for x in GDT_CLASSES) if gc == "all"
                            else total.get(("gdt", gc, what), 0))
        t, m = get("template") / len(rows), get("model") / len(rows)
        print(f"| {gc} | {get('n'):.0f} | {t:.2f} | {m:.2f} | {m - t:+.2f} |")


def covered_table(ok):
    print()
    print("Residues the template covers (GDT-HA in %, C-alpha, over those residues) and the C-alpha errors (A) of "
          "the residues it does not cover, model superposed on the target by TMscore; loops lie between covered "
          "residues, chain ends outside them:")
    print()
    print("| identity | GDT-HA covered, template | GDT-HA covered, model | loop residues | median loop error | "
          "chain-end residues | median chain-end error |")
    print("|---|---|---|---|---|---|---|")
    med = lambda v: f"{statistics.median(v):.1f}" if v else "-"
    for band in BANDS + ["all"]:
        b = [r for r in ok if (band == "all" or r["band"] == band) and r["gdt_cov_m"] is not None]
        if not b:
            continue
        loops = [e for r in b for e in r["loop_errors"]]
        ends = [e for r in b for e in r["end_errors"]]
        print(f"| {band} | {100 * statistics.mean(r['gdt_cov_t'] for r in b):.1f} | "
              f"{100 * statistics.mean(r['gdt_cov_m'] for r in b):.1f} | {len(loops)} | {med(loops)} | "
              f"{len(ends)} | {med(ends)} |")


def sanity_table(ok):
    if model_sanity is None:
        print()
        print(f"No sanity figures: {SANITY_MISSING} (run with the system's python3)")
        return
    models, targets, seen = {}, {}, set()
    for r in ok:
        model_sanity.add(models, r["sanity_model"])
        if id(r["sanity_target"]) not in seen:
            seen.add(id(r["sanity_target"]))
            model_sanity.add(targets, r["sanity_target"])
    sm, st = model_sanity.summary(models), model_sanity.summary(targets)
    print()
    print(f"Sanity figures of the {len(ok)} models (model 1 of each) and of their {len(seen)} targets' own "
          "structures (tools/model_sanity.py, which states the definitions):")
    print()
    print("| figure | models | targets |")
    print("|---|---|---|")
    labels = [("cis_nonpro", "cis non-proline peptides", "d"), ("twisted", "twisted peptides (30-150 deg)", "d"),
              ("inverted", "inverted C-alpha", "d"),
              ("close_per_1000", "non-polar pairs < 3.0 A beyond 1-3, per 1,000 atoms", ".1f"),
              ("close14_per_1000", "... beyond 1-4, per 1,000 atoms", ".1f"),
              ("rama_pct", "Ramachandran outliers, %", ".2f"),
              ("rama_loop_pct", "... of residues the template does not cover, %", ".2f"),
              ("bond_rmsd", "bond-length RMSD, A", ".4f"), ("angle_rmsd", "bond-angle RMSD, deg", ".2f")]
    for key, label, fmt in labels:
        print(f"| {label} | {sm[key]:{fmt}} | {st[key]:{fmt}} |")
    where = models.get("where", [])
    if where:
        print()
        print("Models' faults: " + "; ".join(where[:40]))


def ranks(values):
    """The ranks (0 first) of values, ties by their mean rank."""
    order = sorted(range(len(values)), key=lambda i: values[i])
    out = [0.0] * len(values)
    i = 0
    while i < len(order):
        j = i
        while j + 1 < len(order) and values[order[j + 1]] == values[order[i]]:
            j += 1
        for k in range(i, j + 1):
            out[order[k]] = (i + j) / 2
        i = j + 1
    return out


def spearman(a, b):
    """Spearman's rank correlation of a and b; 0 when either is constant."""
    ra, rb = ranks(a), ranks(b)
    ma, mb = statistics.mean(ra), statistics.mean(rb)
    sa = sum((x - ma) ** 2 for x in ra) ** 0.5
    sb = sum((y - mb) ** 2 for y in rb) ** 0.5
    if sa == 0 or sb == 0:
        return 0.0
    return sum((x - ma) * (y - mb) for x, y in zip(ra, rb)) / (sa * sb)


# The choices among a pair's models: the label and the score of a model
# (lower better; None when the model has none). A model taken at random
# scores the mean of the pair's models: model 1 against it says how lucky
# model 1 is in a sample.
AT_RANDOM = "at random"
CHOICES = [
    ("model 1", None),
    ("a model at random (their mean)", AT_RANDOM),
    ("lowest objective", lambda y: y["objective"]),
    ("best combined z-score", lambda y: y["z"]),
    ("lowest template-distance terms", lambda y: y.get("template_terms")),
    ("lowest PSZ combined energy", lambda y: y.get("psz_energy")),
    ("consensus", lambda y: y.get("consensus")),
    ("best of the models", lambda y: -y["gdt"]),
]


def choice_table(ok, n):
    print()
    print(f"Choice among {n} models of each pair (mean GDT-HA in %, C-alpha), per band and over all pairs; the "
          "difference from model 1 with its standard error over the pairs, the pairs where the choice is better "
          "and worse than model 1, the mean rank correlation (Spearman) of the score with GDT-HA within a pair, "
          "and the difference from model 1 in TM-score:")
    print()
    rows = [r for r in ok if len(r["models"]) == n]
    if not rows:
        return
    bands = [b for b in BANDS if any(r["band"] == b for r in rows)]
    print("| choice | " + " | ".join(bands) + " | all | difference | better/worse | rank correlation | TM difference |")
    print("|---|" + "---|" * (len(bands) + 5))
    m = statistics.mean
    for label, score in CHOICES:
        fixed = score is None or score == AT_RANDOM
        have = [r for r in rows if fixed or all(score(y) is not None for y in r["models"])]
        if not have:
            continue
        if score == AT_RANDOM:
            pick = lambda r: {k: m(y[k] for y in r["models"]) for k in ("gdt", "tm")}
        else:
            pick = lambda r: r["models"][0] if score is None else min(r["models"], key=score)
        cells = []
        for b in bands:
            inband = [100 * pick(r)["gdt"] for r in have if r["band"] == b]
            cells.append(f"{m(inband):.2f}" if inband else "-")
        diff = [100 * (pick(r)["gdt"] - r["models"][0]["gdt"]) for r in have]
        se = statistics.stdev(diff) / len(diff) ** 0.5 if len(diff) > 1 else 0.0
        tm = [pick(r)["tm"] - r["models"][0]["tm"] for r in have]
        tm_se = statistics.stdev(tm) / len(tm) ** 0.5 if len(tm) > 1 else 0.0
        rho = "-" if fixed else \
            f"{m(spearman([-score(y) for y in r['models']], [y['gdt'] for y in r['models']]) for r in have):+.3f}"
        print(f"| {label} | " + " | ".join(cells) + f" | {m(100 * pick(r)['gdt'] for r in have):.2f} | "
              f"{m(diff):+.2f} +- {se:.2f} | {sum(x > 0 for x in diff)}/{sum(x < 0 for x in diff)} | {rho} | "
              f"{m(tm):+.4f} +- {tm_se:.4f} |")
    sd = m(statistics.pstdev(y["gdt"] for y in r["models"]) for r in rows)
    spreads = lambda kind: [r["spread"][kind] for r in ok if r.get("spread") and r["spread"][kind] is not None]
    mean = lambda v: f"{m(v):.2f}" if v else "-"
    print()
    print(f"GDT-HA within a pair: sd {100 * sd:.2f} (mean over {len(rows)} pairs); C-alpha spread of the models: "
          f"covered residues {mean(spreads('covered'))} A, uncovered residues {mean(spreads('uncovered'))} A")
    print()
    print("(template-distance terms: the template-derived distance restraints' share of the objective, groups "
          f"{', '.join(map(str, TEMPLATE_DISTANCE_GROUPS))} of the run log's violation summary; PSZ combined energy: "
          "the assessment's native energy (combined) in the run log; consensus: the least mean C-alpha distance to "
          "the other models over the residues the template does not cover, every model placed on model 1 by "
          "TMscore; spread: per residue, the RMS distance of the models' C-alpha atoms from their centroid, each "
          "model superposed on the target by TMscore; the mean over residues and pairs)")


def band_sample(rows, bands, per_band):
    """The pairs of rows sampled: per identity band, the first per_band by
    CRC-32 of their names, one pair per family (component) first (the
    antibody-like family holds most pairs), then the rest."""
    crc = lambda r: zlib.crc32(r["pair"].encode())
    sample = []
    for band in bands:
        inband = sorted((r for r in rows if r["identity_band"] == band), key=crc)
        sample += components_first(inband, lambda r: r["component"])[:per_band]
    return sample


def components_first(items, component):
    """items in their order, the first of each family (component) before
    the others."""
    seen, first, rest = set(), [], []
    for x in items:
        (rest if component(x) in seen else first).append(x)
        seen.add(component(x))
    return first + rest


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--per-band", type=int, default=20)
    ap.add_argument("--bands", default=",".join(BANDS), help="the identity bands sampled")
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--fast", action="store_true")
    ap.add_argument("--seed", type=int)
    ap.add_argument("--program", default=os.path.join(root, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--keep", help="keep the models in this directory")
    ap.add_argument("--training", action="store_true", help="sample the pairs that are not held back")
    ap.add_argument("--tsv", help="write one line per modelled pair (scores and the PSZ assessment) to this file")
    ap.add_argument("--alignment", choices=["structure", "align", "mafft"], default="structure",
                    help="the alignment the models are built from (see above)")
    ap.add_argument("--alignment-dir", help="model each pair from the alignment PAIR.pir of this folder")
    ap.add_argument("--models", type=int, default=1, help="models per pair")
    ap.add_argument("--templates", type=int, default=0, help="model targets of families from this many templates")
    ap.add_argument("--targets", type=int, default=10, help="targets of --templates")
    ap.add_argument("--family", action="append",
                    help="with --templates, model the members of this folder of the shared data's structures/ "
                         "(trypsins, ldh, cytochromes, zincfingers) from the others (see above); may be given more than "
                         "once")
    ap.add_argument("--residue-classes", action="store_true",
                    help="Ramachandran outliers and GDT-HA points of model and template by class of residue")
    ap.add_argument("--split-unobserved", action="store_true",
                    help="report every figure again for the pairs whose target's chain has no unobserved residues "
                         "inside the aligned span and for those whose has")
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
    if args.alignment_dir and (args.alignment != "structure" or args.templates or args.family):
        sys.exit("--alignment-dir models single pairs from the folder's alignments, without --alignment or --templates")
    if args.alignment_dir:
        args.alignment_dir = os.path.abspath(args.alignment_dir)
    with open(pairs_file) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if held_back(r["pair"]) != args.training]
    work = args.keep or tempfile.mkdtemp(prefix="korvanel_eval_")
    os.makedirs(work, exist_ok=True)
    global STEREO_LIB
    STEREO_LIB = check_model_stereo.library()
    crc = lambda r: zlib.crc32(r["pair"].encode())
    if args.family and not args.templates:
        sys.exit("--family needs --templates")
    if args.family and not shutil.which("TMalign"):
        print("SKIPPED: TMalign (Debian package tm-align) is not installed")
        sys.exit(77)
    if args.templates and args.family:
        chosen = folder_families(args.family, args.templates, data, work, args.jobs)[: args.targets]
    if args.templates and not args.family:
        by_target = {}
        for r in sorted(rows, key=crc):
            by_target.setdefault((r["target"], r["target_chain"]), []).append(r)
        families = sorted(((t, p[: args.templates]) for t, p in by_target.items() if len(p) >= args.templates),
                          key=lambda x: crc(x[1][0]))
        chosen = components_first(families, lambda tp: tp[1][0]["component"])[: args.targets]
    if args.templates:
        with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
            results = list(pool.map(lambda tp: evaluate_family(tp[0], tp[1], data, args, work), chosen))
        for r in results:
            if "error" in r:
                print(f"{r['target']}: {r['error']}")
            else:
                print(f"{r['target']}: {args.templates} templates GDT-HA {100 * r['gdt']:.1f} ({r['time']:.1f}s); "
                      + ", ".join(f"{x['pair']} template {100 * x['gdt_t']:.1f} model {100 * x['gdt_m']:.1f} "
                                  f"({x['time']:.1f}s)" for x in r["single"]))
        family_table(results, args.templates)
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
        sys.exit(0 if any("error" not in r for r in results) else 1)
    sample = band_sample(rows, args.bands.split(","), args.per_band)
    results = []
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for res in pool.map(lambda p: evaluate(p, data, args, work), sample):
            results.append(res)
            if "error" in res:
                print(f"{res['pair']}: {res['error']}", flush=True)
            else:
                print(f"{res['pair']} {res['band']} L={res['length']} TM template {res['tm_t']:.4f} model "
                      f"{res['tm_m']:.4f}  GDT-HA template {100 * res['gdt_t']:.1f} model {100 * res['gdt_m']:.1f}  "
                      f"bonds {res['bond']:.4f} A angles {res['angle']:.2f} deg close pairs {res['close']}  {res['time']:.1f}s"
                      + (f"  unobserved gaps {res['unobserved']}" if res["unobserved"] else "")
                      + (f"  unaligned termini {res['models'][0]['termini']}" if "termini" in res["models"][0]
                         else "")
                      + (f"\n    warning: {res['models'][0]['warning']}" if res["models"][0]["warning"] else ""),
                      flush=True)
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
          f"{' (--fast)' if args.fast else ''} from the {args.alignment_dir or args.alignment} alignment; TM-score by the target's "
          f"length, GDT-HA (%) on C-alpha")
    print()
    band_table(ok)
    if ok:
        covered_table(ok)
        print()
        print(f"Stereochemistry over {len(ok)} models: bond-length RMSD mean {statistics.mean(r['bond'] for r in ok):.4f} "
              f"max {max(r['bond'] for r in ok):.4f} A; angle RMSD mean {statistics.mean(r['angle'] for r in ok):.2f} "
              f"max {max(r['angle'] for r in ok):.2f} deg; models with heavy-atom pairs < 2.2 A: "
              f"{sum(r['close'] > 0 for r in ok)}; models within every limit (and every residue): "
              f"{sum(r['stereo_ok'] for r in ok)}")
        sanity_table(ok)
        termini = [r["models"][0]["termini"] for r in ok if "termini" in r["models"][0]]
        if termini:
            print()
            print(f"Unaligned terminal residues per model: {sum(termini)} in {sum(t > 0 for t in termini)} of "
                  f"{len(termini)} models")
        if args.models > 1:
            choice_table(ok, args.models)
        if args.residue_classes:
            classes_table(ok)
        if args.split_unobserved:
            for gaps, what in ((False, "no"), (True, "")):
                part = [r for r in ok if (r["unobserved"] > 0) == gaps]
                print()
                print(f"## The {len(part)} pairs whose target has {what or 'some'} unobserved residues inside the "
                      "aligned span "
                      f"(C-alpha gaps of more than {UNOBSERVED_GAP} A between residues next to each other in its "
                      "entry)")
                if part:
                    print()
                    band_table(part)
                    covered_table(part)
                    sanity_table(part)
                    if args.residue_classes:
                        classes_table(part)
    sys.exit(0 if ok else 1)


if __name__ == "__main__":
    main()
