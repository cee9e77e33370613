#!/usr/bin/env python3
"""korvanel-model as a user meets it, on examples/ (target 1x25 chain A,
template 3quw chain A).

- Models (--fast, seed 3, two models): every residue of the target's entry,
  in order, with coordinates; chain A and residue numbers from -1 as the
  target's header says; a HEADER record first; REMARKs with the objective
  (the value on the model's line), the PSZ score and z-score, the template's
  identity, the seed and the program; the tables of models ranked by
  objective and by combined z-score at the end of standard output and of
  the run log, whose block
  of each model names it. The two models differ, and --jobs 2 gives the
  same files as --jobs 1. gemmi, mkdssp, TMscore and TMalign read a model
  as it is, and TMscore (by residue numbers) and TMalign give the same
  TM-score against the target's own structure. The alignment read from
  standard input gives the same model. A PSZ assessment that fails
  is a warning on its model's line.
- Errors: each case of the table ends with its status (2 for a wrong
  command line, 1 otherwise) and its message, and writes no file but the
  run log of a run that failed after reading its inputs.
- Unsafe cases: each runs on a copy of a finished run's files (a file-size
  limit, a full device, an alignment named like the log, a previous model
  used as template, a failed rerun, a directory named like an output,
  standard output on a full device): every file there stays byte-identical
  but those the failed run completed before it failed (a model, the
  alignment it made), and its run log goes beside the older one; nothing of
  a temporary is left, and no message names a descriptor for a file (on
  the full device a line says where the run log went or that it cannot be
  kept). A run
  log that is a link to /dev/full is replaced by the run's log. A device
  that loses the run log's data (its fsync fails, through the preloaded
  KOR_FAIL_FSYNC_LIB) is an unsafe case too.
- Outputs: a model whose coordinates do not fit the PDB columns (a template
  at either edge of their range) is written as mmCIF with a warning; an
  undefined combined z-score (a target of three residues) is "none" on the
  model's line, in the tables and in the model file; a decoy (the target's
  residues shuffled on the template) has its PSZ score in the decoys' range
  said first on its line (its verdict) and in the run log, and the ranking
  table marks it; no model of the example has such a verdict.
- --align: from the target's bare sequence (examples/1x25_A-3quw_A.seq.pir)
  the alignment written to OUT_DIR/TARGET.ali holds both sequences as they
  are and reproduces most residue pairs of the example's structure-based
  alignment; the model has every residue of the target and TMscore puts it
  as close to the target's structure as the model from that alignment. Two
  templates (two cytochromes c of tests/data, with a third one's sequence):
  the templates' rows pair their residues as TMalign does. Three templates
  of a bromodomain (tests/data/several_templates, one of them two
  bromodomains long): each pairs its residues with the target's as their
  structure-based alignment does. A template whose chain is broken where
  the target has ten more residues, and the same with a second break
  within reach that the target runs across: the target's insertion lies
  on the first break, as in the structure-based alignment. The example's
  template without its residues 70-99: every template residue faces the
  target residue it faces on the intact template. An alignment
  file named OUT_DIR/TARGET.ali is refused, and a run that fails after
  aligning keeps the alignment it made and announced.
- The README's main commands (scripts/model, as written) when the release
  build is there (it is in CI; skipped otherwise, and said so).

usage: check_frontend.py PROGRAM ROOT"""
import gzip
import os
import random
import re
import resource
import shutil
import subprocess
import sys
import tempfile

THREE = {"ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H", "ILE": "I",
         "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q", "ARG": "R", "SER": "S",
         "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y"}
TARGET = "1x25A"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def run(prog, args, cwd, limit=None, timeout=1800, env=None):
    pre = None
    if limit is not None:
        def pre():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    full = dict(os.environ, **env) if env else None
    return subprocess.run([prog] + args, cwd=cwd, capture_output=True, text=True, timeout=timeout, preexec_fn=pre,
                          env=full)


def pir_entries(path):
    entries, cur = {}, None
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">P1;"):
            cur = line[4:].strip()
            entries[cur] = [None, ""]
        elif cur is not None and entries[cur][0] is None:
            entries[cur][0] = line
        elif cur is not None:
            entries[cur][1] += line.strip()
    return entries


def snapshot(d):
    """Every file of a directory with its bytes."""
    return {n: open(p, "rb").read() if os.path.isfile(p) else "directory" for n in sorted(os.listdir(d))
            for p in [os.path.join(d, n)]}


def comparable(data):
    """A model file without the lines that hold the time of writing."""
    return [l for l in data.decode().splitlines()
            if not l.startswith(("HEADER", "EXPDTA")) and not re.match(r"REMARK   6 KORVANEL \S+ \d{4}/\d\d/\d\d ", l)]


def check_models(out, r, pir):
    lines = r.stdout.splitlines()
    model_lines = [l for l in lines if re.match(rf"^{TARGET}\.\d{{4}}\.pdb ", l)]
    pattern = r"^(\S+) objective=(\S+) psz=(\S+) z=(\S+) time=\S+s(?: warning: (?:twisted|cis|inverted|atoms) .*)?$"
    parsed = [re.match(pattern, l) for l in model_lines]
    if len(parsed) != 2 or not all(parsed):
        return fail(f"model lines {model_lines!r}")
    if "Models ranked by objective function (lowest first):" not in lines:
        fail(f"no ranking table on standard output: {r.stdout!r}")
    def table(title):
        if title not in lines:
            return None
        rows = []
        for l in lines[lines.index(title) + 2:]:
            if not re.match(rf"^\s+\d+\s+{TARGET}\.\d{{4}}\.pdb\s", l):
                break
            rows.append(l.split()[1])
        return rows
    ranked = table("Models ranked by objective function (lowest first):")
    by_objective = [m.group(1) for m in sorted(parsed, key=lambda m: float(m.group(2)))]
    if ranked != by_objective:
        fail(f"the table ranks {ranked}, the objectives {by_objective}")
    ranked_z = table("Models ranked by combined z-score (lowest first):")
    by_z = [m.group(1) for m in sorted(parsed, key=lambda m: float(m.group(4)))]
    if ranked_z != by_z:
        fail(f"the z-score table ranks {ranked_z}, the z-scores {by_z}")
    log = open(os.path.join(out, TARGET + ".log")).read()
    for k in (1, 2):
        if f">> Model {k} of 2: {TARGET}.000{k}.pdb" not in log:
            fail(f"the run log has no block naming model {k}")
    if "Models ranked by objective function" not in log:
        fail("the run log has no ranking table")
    entries = pir_entries(pir)
    want = re.sub(r"[-*/ ]", "", entries[TARGET][1])
    coords = {}
    for k, m in zip((1, 2), parsed):
        text = open(os.path.join(out, m.group(1))).read().splitlines()
        if not text[0].startswith("HEADER    THEORETICAL MODEL"):
            fail(f"model {k} starts with {text[0]!r}, not a HEADER record")
        remarks = {l[20:46].strip(): l[46:].strip() for l in text if l.startswith("REMARK   6 KORVANEL")}
        objective = [l for l in text if l.startswith("REMARK   6 KORVANEL OBJECTIVE FUNCTION:")]
        if not objective or abs(float(objective[0][39:]) - float(m.group(2))) > 5e-4:
            fail(f"model {k}: objective {objective} in the file, {m.group(2)} on its line")
        for key, value in (("PSZ SCORE:", m.group(3)), ("COMBINED Z-SCORE:", m.group(4))):
            if key not in remarks or abs(float(remarks[key]) - float(value)) > 5e-4:
                fail(f"model {k}: {key} {remarks.get(key)} in the file, {value} on its line")
        if "TEMPLATE 3quwA % SEQ ID:" not in remarks or "RANDOM SEED:" not in remarks or "PROGRAM:" not in remarks:
            fail(f"model {k}: remarks {sorted(remarks)}")
        residues, undefined, atoms = [], 0, []
        for line in text:
            if not line.startswith("ATOM"):
                continue
            atoms.append(line[30:54])
            key = (line[21], line[22:27])
            if not residues or residues[-1][0] != key:
                residues.append((key, THREE.get(line[17:20], "X")))
            if any(abs(float(line[c:c + 8])) > 900 for c in (30, 38, 46)):
                undefined += 1
        coords[k] = atoms
        got = "".join(c for _, c in residues)
        if got != want:
            fail(f"the residues of model {k}\n{got}\ndiffer from the target's\n{want}")
        if undefined:
            fail(f"{undefined} atoms of model {k} without coordinates")
        if residues and (residues[0][0] != ("A", "  -1 ") or residues[-1][0] != ("A", " 124 ")):
            fail(f"model {k} runs from {residues[0][0]} to {residues[-1][0]}, not A -1 to A 124")
    if coords.get(1) == coords.get(2):
        fail("the two models of one run are the same")


def check_readers(model, native_gz, tmp):
    """The field's tools read a model as it is: gemmi (chain A, residues -1
    to 124), mkdssp, and TMscore and TMalign against the target's own
    structure, which give the same TM-score (residue numbers match)."""
    native = os.path.join(tmp, "native.pdb")
    with gzip.open(native_gz, "rb") as f, open(native, "wb") as g:
        g.write(f.read())
    have = {t: shutil.which(t) for t in ("gemmi", "mkdssp", "TMscore", "TMalign")}
    if have["gemmi"]:
        r = subprocess.run(["gemmi", "residues", model], capture_output=True, text=True)
        rows = [l.split() for l in r.stdout.splitlines() if l.startswith("A")]
        if r.returncode != 0 or len(rows) != 126 or rows[0][1] != "-1" or rows[-1][1] != "124":
            fail(f"gemmi residues: status {r.returncode}, {len(rows)} residues of chain A, "
                 f"{rows[:1]} .. {rows[-1:]}")
    if have["mkdssp"]:
        r = subprocess.run(["mkdssp", model, os.path.join(tmp, "model.dssp")], capture_output=True, text=True)
        if r.returncode != 0 or not os.path.exists(os.path.join(tmp, "model.dssp")):
            fail(f"mkdssp: status {r.returncode}, {r.stderr!r}")
    if have["TMscore"] and have["TMalign"]:
        a = subprocess.run(["TMscore", model, native], capture_output=True, text=True).stdout
        b = subprocess.run(["TMalign", model, native], capture_output=True, text=True).stdout
        ta = re.search(r"TM-score    = ([0-9.]+)", a)
        tb = re.search(r"TM-score= ([0-9.]+) \(if normalized by length of Chain_2", b)
        common = re.search(r"Number of residues in common=\s*(\d+)", a)
        if not ta or not tb or not common or int(common.group(1)) != 126 or \
                abs(float(ta.group(1)) - float(tb.group(1))) > 0.01 or float(ta.group(1)) < 0.8:
            fail(f"TMscore {ta and ta.group(1)} ({common and common.group(1)} residues in common), "
                 f"TMalign {tb and tb.group(1)}")
    missing = [t for t, p in have.items() if not p]
    if missing:
        print(f"readers not installed, not checked: {' '.join(missing)}")


def residue_pairs(row_a, row_b):
    """The pairs (residue of a, residue of b), counted from 1, of two rows."""
    out, i, j = set(), 0, 0
    for a, b in zip(row_a, row_b):
        ra, rb = a not in "-/", b not in "-/"
        i += ra
        j += rb
        if ra and rb:
            out.add((i, j))
    return out


def pdb_sequence(path):
    seq, last = [], None
    with gzip.open(path, "rt") as f:
        for line in f:
            if line.startswith("ATOM") and line[21:27] != last:
                last = line[21:27]
                seq.append(THREE.get(line[17:20], "X"))
    return "".join(seq)


def tm_score(model, native):
    out = subprocess.run(["TMscore", model, native], capture_output=True, text=True).stdout
    m = re.search(r"TM-score    = ([0-9.]+)", out)
    return float(m.group(1)) if m else None


def aligned_entries(prog, tmp, pir, target, atom_dir, what):
    """A --align --fast run on pir in a folder of its own: the entries of the
    alignment it wrote, None (and a failure) when it wrote no alignment or
    no model."""
    out = os.path.join(tmp, "align-" + what.replace(" ", "-"))
    r = run(prog, [pir, target, "--align", "--fast", "--atom-dir", atom_dir, "--out-dir", out], tmp)
    ali = os.path.join(out, target + ".ali")
    if r.returncode != 0 or not os.path.exists(ali) or not os.path.exists(os.path.join(out, target + ".0001.pdb")):
        fail(f"--align with {what}: status {r.returncode}\n{r.stderr[-2000:]}")
        return None
    return pir_entries(ali)


def check_breaks(prog, tmp, pair, atom_dir, what, low, high):
    """--align from the bare sequences of the 3us6A-4g78A alignment pair:
    the pairs of template residues low..high (counted from 1) as pair has
    them."""
    bare = lambda row: row.rstrip("*").replace("-", "")
    pir = os.path.join(tmp, what.replace(" ", "-") + ".pir")
    with open(pir, "w") as f:
        f.write(f">P1;3us6A\nsequence:3us6A::::::::\n{bare(pair['3us6A'][1])}*\n\n"
                f">P1;4g78A\n{pair['4g78A'][0]}\n{bare(pair['4g78A'][1])}*\n")
    made = aligned_entries(prog, tmp, pir, "3us6A", atom_dir, what)
    if made is None:
        return
    near = lambda pairs: {(i, j) for i, j in pairs if low <= j <= high}
    ref = near(residue_pairs(pair["3us6A"][1], pair["4g78A"][1]))
    got = near(residue_pairs(made["3us6A"][1], made["4g78A"][1]))
    if got != ref:
        fail(f"--align about {what}: pairs {sorted(got - ref)} where the structure-based alignment has "
             f"{sorted(ref - got)}")


def check_align(prog, root, tmp, aligned_model):
    """--align from bare sequences, with one template and with two."""
    ex = os.path.join(root, "examples")
    data = os.path.join(root, "tests", "data")
    seq_pir = os.path.join(ex, "1x25_A-3quw_A.seq.pir")
    out = os.path.join(tmp, "align")
    r = run(prog, [seq_pir, TARGET, "--align", "--fast", "--seed", "3", "--out-dir", out], tmp)
    ali = os.path.join(out, TARGET + ".ali")
    if r.returncode != 0 or not os.path.exists(ali):
        return fail(f"--align: status {r.returncode}\n{r.stderr[-2000:]}")
    made, given, reference = pir_entries(ali), pir_entries(seq_pir), pir_entries(os.path.join(ex, "1x25_A-3quw_A.pir"))
    for code in (TARGET, "3quwA"):
        if code not in made or re.sub(r"[-*]", "", made[code][1]) != re.sub(r"[-*]", "", given[code][1]):
            return fail(f"--align: entry {code} of {ali} does not hold its sequence: {made.get(code)}")
    ref = residue_pairs(reference[TARGET][1], reference["3quwA"][1])
    got = residue_pairs(made[TARGET][1], made["3quwA"][1])
    if len(got & ref) < 0.9 * len(ref):
        fail(f"--align reproduces {len(got & ref)} of the {len(ref)} residue pairs of the structure-based alignment")
    model = os.path.join(out, TARGET + ".0001.pdb")
    residues = [l[17:20] for l in open(model) if l.startswith("ATOM") and l[12:16] == " CA "]
    if "".join(THREE.get(x, "X") for x in residues) != re.sub(r"[-*]", "", given[TARGET][1]):
        fail("--align: the model's residues are not the target's")
    # The model is the one the written alignment gives.
    again = os.path.join(tmp, "align-again")
    r = run(prog, [ali, TARGET, "--fast", "--seed", "3", "--atom-dir", ex, "--out-dir", again], tmp)
    atoms = [[l for l in open(os.path.join(d, TARGET + ".0001.pdb")) if l.startswith("ATOM")] for d in (out, again)]
    if r.returncode != 0 or atoms[0] != atoms[1]:
        fail(f"--align: the model differs from the one modelled from {ali} (status {r.returncode})")
    if shutil.which("TMscore"):
        native = os.path.join(tmp, "native.pdb")
        with gzip.open(os.path.join(data, "1x25_A.pdb.gz"), "rb") as f, open(native, "wb") as g:
            g.write(f.read())
        ours, theirs = tm_score(model, native), tm_score(aligned_model, native)
        if ours is None or theirs is None or ours < theirs - 0.02:
            fail(f"--align: TM-score {ours} against the target, {theirs} from the structure-based alignment")

    # A template whose structure lacks ten residues (its C-alpha atoms 44 and
    # 55 are 15.8 A apart) where the target has ten more: the target's
    # insertion lies at the break, as in the structure-based alignment, not
    # a residue before it (the sequence-structure command's place), where
    # the model joins two residues 15.8 A apart.
    broken = os.path.join(data, "template_break")
    pair = pir_entries(os.path.join(broken, "3us6_A-4g78_A.pir"))
    # Template residues 47 and 48 (counted from 1) are those on either side
    # of the break; the pairs of the 7 template residues on either side.
    check_breaks(prog, tmp, pair, broken, "a break in the template's chain", 41, 54)

    # The same template without its residues 60-62 as well (the alignment's
    # template residues 53-55, with the target's 61-63 that face them): a
    # second break 5 residues after the first, which the target runs
    # straight across. The insertion stays on the first break; the second
    # one, within reach of it, does not take it away.
    two_breaks = os.path.join(tmp, "two_breaks")
    os.makedirs(two_breaks)
    with gzip.open(os.path.join(broken, "4g78.pdb.gz"), "rt") as f, \
            gzip.open(os.path.join(two_breaks, "4g78.pdb.gz"), "wt") as g:
        g.writelines(l for l in f if not (l.startswith("ATOM") and l[21] == "A" and 60 <= int(l[22:26]) <= 62))
    template = pair["4g78A"][1]
    gone = {k for k, c in enumerate(template) if c not in "-/*" and 53 <= len(template[:k + 1].replace("-", "")) <= 55}
    trimmed = {code: [head, "".join(c for k, c in enumerate(row) if k not in gone)]
               for code, (head, row) in pair.items()}
    # Breaks after template residues 47 and 52: the pairs of the 7 template
    # residues before the first and after the second, and of those between.
    check_breaks(prog, tmp, trimmed, two_breaks, "two breaks in the template's chain", 41, 59)

    # The example's template without its residues 70-99 (its C-alpha atoms 69
    # and 100 then 24 A apart), the target's sequence as it is: the
    # sequence-structure command puts the target's 30 residues more partly
    # six template residues before the break and partly one after it, and a
    # move of one of them alone left template residues 64-69 on target
    # residues 67-72. Both go onto the break: every template residue keeps
    # the target residue it has on the intact template.
    cut = os.path.join(tmp, "template_without_70_99")
    os.makedirs(cut)
    with gzip.open(os.path.join(ex, "3quw.pdb.gz"), "rt") as f, gzip.open(os.path.join(cut, "3quw.pdb.gz"), "wt") as g:
        g.writelines(l for l in f if not (l.startswith(("ATOM", "HETATM", "TER")) and l[21] == "A"
                                          and 70 <= int(l[22:26]) <= 99))
    # Template residues 70-99 are its 51st to 80th of the chain from 20.
    bare = given["3quwA"][1].rstrip("*")
    cut_pir = os.path.join(cut, "cut.pir")
    with open(cut_pir, "w") as f:
        f.write(f">P1;{TARGET}\n{given[TARGET][0]}\n{given[TARGET][1]}\n\n"
                f">P1;3quwA\n{given['3quwA'][0]}\n{bare[:50] + bare[80:]}*\n")
    cut_made = aligned_entries(prog, tmp, cut_pir, TARGET, cut, "a template without residues 70-99")
    if cut_made is not None:
        intact = {(i, j) for i, j in residue_pairs(made[TARGET][1], made["3quwA"][1]) if not 51 <= j <= 80}
        moved = {(i, j if j <= 50 else j + 30) for i, j in residue_pairs(cut_made[TARGET][1], cut_made["3quwA"][1])}
        if moved != intact:
            fail(f"--align about a template without residues 70-99: pairs (target, intact template residue) "
                 f"{sorted(moved - intact)} where the intact template has {sorted(intact - moved)}")

    # Two templates, the target a third cytochrome c of the family's alignment.
    rows = {}
    for line in open(os.path.join(data, "cytc.aln")):
        w = line.split()
        if len(w) == 2 and w[0].endswith(".pdb"):
            rows[w[0][:-4]] = rows.get(w[0][:-4], "") + w[1]
    lfm, yeb = pdb_sequence(os.path.join(data, "d1lfma_.pdb.gz")), pdb_sequence(os.path.join(data, "d1yeb__.pdb.gz"))
    two = os.path.join(tmp, "two.pir")
    with open(two, "w") as f:
        f.write(f">P1;cih\nsequence:cih::::::::\n{rows['d1cih__'].replace('-', '')}*\n\n"
                f">P1;lfm\nstructureX:d1lfma_:FIRST:A:LAST:A::::\n{lfm}*\n\n"
                f">P1;yeb\nstructureX:d1yeb__:FIRST:@:LAST:@::::\n{yeb}*\n")
    made = aligned_entries(prog, tmp, two, "cih", data, "two templates")
    if made is None:
        return
    if sorted(made) != ["cih", "lfm", "yeb"]:
        return fail(f"--align with two templates wrote the entries {sorted(made)}")
    if shutil.which("TMalign"):
        pdbs = []
        for name in ("d1lfma_", "d1yeb__"):
            pdbs.append(os.path.join(tmp, name + ".pdb"))
            with gzip.open(os.path.join(data, name + ".pdb.gz"), "rb") as f, open(pdbs[-1], "wb") as g:
                g.write(f.read())
        lines = subprocess.run(["TMalign"] + pdbs, capture_output=True, text=True).stdout.splitlines()
        k = next((i for i, l in enumerate(lines) if l.startswith('(":" denotes')), None)
        if k is None:
            return fail("TMalign gave no alignment of the two cytochromes")
        ref = residue_pairs(lines[k + 1], lines[k + 3])
        got = residue_pairs(made["lfm"][1], made["yeb"][1])
        if len(got & ref) < 0.9 * len(ref):
            fail(f"--align aligns {len(got & ref)} of TMalign's {len(ref)} residue pairs of the two templates")
    # Three templates of a bromodomain at 22-33% identity, one of them two
    # bromodomains long: the target's residues pair with each template's as
    # in the structure-based alignment of the two.
    several = os.path.join(data, "several_templates")
    pairs = {t: pir_entries(os.path.join(several, f"1e6i_A-{t}_A.pir")) for t in ("4yy6", "3iu5", "2r0s")}
    bare = lambda row: row.rstrip("*").replace("-", "")
    three = os.path.join(tmp, "three.pir")
    with open(three, "w") as f:
        f.write(f">P1;1e6iA\nsequence:1e6iA::::::::\n{bare(pairs['4yy6']['1e6iA'][1])}*\n")
        for t, e in pairs.items():
            f.write(f"\n>P1;{t}A\n{e[t + 'A'][0]}\n{bare(e[t + 'A'][1])}*\n")
    made = aligned_entries(prog, tmp, three, "1e6iA", several, "three templates")
    if made is None:
        return
    for t, e in pairs.items():
        ref = residue_pairs(e["1e6iA"][1], e[t + "A"][1])
        got = residue_pairs(made["1e6iA"][1], made[t + "A"][1])
        if len(got & ref) < 0.85 * len(ref):
            fail(f"--align with three templates reproduces {len(got & ref)} of the {len(ref)} residue pairs of the "
                 f"structure-based alignment of the target and {t}")


def far_template(tmp, name="far", sign=-1):
    """The example's template turned so that its first residue points along
    -x (sign -1) or +x (sign 1), its atoms moved to that edge of the PDB
    columns' range (x from -999.9, or up to 9999.9) into tmp/NAME.pdb: the
    model's first residue, which it does not cover, lies beyond."""
    lines = gzip.open(os.path.join(os.path.dirname(__file__), "..", "..", "examples", "3quw.pdb.gz"),
                      "rt").read().splitlines()
    atoms = [l for l in lines if l.startswith("ATOM")]
    xyz = [[float(l[c:c + 8]) for c in (30, 38, 46)] for l in atoms]
    centre = [sum(p[i] for p in xyz) / len(xyz) for i in range(3)]
    first = next(p for l, p in zip(atoms, xyz) if l[12:16] == " CA ")
    v = [first[i] - centre[i] for i in range(3)]
    n = sum(x * x for x in v) ** 0.5
    v = [x / n for x in v]
    # The turn of v onto sign x: about k = v x (sign x), by the angle whose cosine is sign v[0].
    k = [0.0, sign * v[2], -sign * v[1]]
    sin = sum(x * x for x in k) ** 0.5
    k = [x / sin for x in k]
    cos = sign * v[0]

    def turn(p):
        p = [p[i] - centre[i] for i in range(3)]
        kxp = [k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]]
        kp = sum(k[i] * p[i] for i in range(3))
        return [p[i] * cos + kxp[i] * sin + k[i] * kp * (1 - cos) for i in range(3)]
    turned = [turn(p) for p in xyz]
    dx = -999.9 - min(p[0] for p in turned) if sign < 0 else 9999.9 - max(p[0] for p in turned)
    with open(os.path.join(tmp, name + ".pdb"), "w") as f:
        for l, p in zip(atoms, turned):
            f.write(l[:30] + "%8.3f%8.3f%8.3f" % (p[0] + dx, p[1], p[2]) + l[54:] + "\n")
        f.write("END\n")


def example_rows(text):
    """The target's and the template's rows of the example alignment."""
    return [("".join(e.splitlines()[2:])) for e in text.split("\n\n")[:2]]


def with_target_row(text, row, new):
    """The example alignment with the target's row (two lines of 75 and the
    rest) replaced by new, of the same length."""
    return text.replace(row[:75], new[:75]).replace(row[75:], new[75:])


def check_outputs(prog, root, tmp):
    """A model written as mmCIF; an undefined z-score; a decoy."""
    pir = os.path.join(root, "examples", "1x25_A-3quw_A.pir")
    text = open(pir).read()
    rows = example_rows(text)
    residues = [c for c in rows[0] if c not in "-*"]
    random.Random(1).shuffle(residues)
    it = iter(residues)
    shuffled = "".join(c if c in "-*" else next(it) for c in rows[0])
    decoy = os.path.join(tmp, "decoy.pir")
    with open(decoy, "w") as f:
        f.write(with_target_row(text, rows[0], shuffled))
    out = os.path.join(tmp, "decoy")
    r = run(prog, [decoy, TARGET, "--fast", "--seed", "1", "--atom-dir", os.path.join(root, "examples"),
                   "--out-dir", out], tmp)
    warned = re.compile(r"decoy: PSZ score \S+ is in the range of decoys \(below \S+: a target's sequence on a "
                        r"template of another fold\); the fold is likely wrong")
    verdict = re.compile(rf"^{warned.pattern} -- {TARGET}\.0001\.pdb objective=", re.M)
    marked = re.compile(rf"^\s+1\s+{TARGET}\.0001\.pdb\s.*\sdecoy$", re.M)
    log = os.path.join(out, TARGET + ".log")
    if r.returncode != 0 or not verdict.search(r.stdout) or not marked.search(r.stdout) or \
            not os.path.exists(log) or not warned.search(open(log).read()):
        fail(f"a decoy: status {r.returncode}, {r.stdout!r} {r.stderr[-500:]!r}")
    # Beyond either end of the PDB columns' range: below -999.999 and above
    # 9999.999.
    for name, sign in (("far", -1), ("farplus", 1)):
        far_template(tmp, name, sign)
        far = os.path.join(tmp, name + ".pir")
        with open(far, "w") as f:
            f.write(text.replace("structureX:3quw:", f"structureX:{name}:"))
        out = os.path.join(tmp, name)
        r = run(prog, [far, TARGET, "--fast", "--seed", "1", "--out-dir", out], tmp)
        cif = os.path.join(out, TARGET + ".0001.cif")
        beyond = (lambda x: x < -999.9995) if sign < 0 else (lambda x: x > 9999.9995)
        if r.returncode != 0 or not os.path.exists(cif) or os.path.exists(os.path.join(out, TARGET + ".0001.pdb")) or \
                not re.search(rf"^{TARGET}\.0001\.cif objective=.* warning: .*written as mmCIF \({TARGET}\.0001\.cif\): "
                              "its coordinates do not fit the columns of a PDB file", r.stdout, re.M):
            fail(f"a model beyond the PDB columns ({name}): status {r.returncode}, {r.stdout!r} {r.stderr[-1000:]!r}")
        elif not open(cif).read().startswith("data_") or \
                not any(l.startswith("ATOM") and beyond(float(l.split()[10])) for l in open(cif)):
            fail(f"{cif} is no mmCIF file of the model's coordinates")
    # A target of three residues: the z-score has no spread to be measured by.
    rows = example_rows(text)
    keep = [i for i, (a, b) in enumerate(zip(*rows)) if a not in "-*" and b not in "-*"][:3]
    three = "".join(c if i in keep else "-" for i, c in enumerate(rows[0][:-1])) + "*"
    tiny = os.path.join(tmp, "tiny.pir")
    with open(tiny, "w") as f:
        f.write(with_target_row(text, rows[0], three))
    out = os.path.join(tmp, "tiny")
    r = run(prog, [tiny, TARGET, "--fast", "--models", "2", "--atom-dir", os.path.join(root, "examples"),
                   "--out-dir", out], tmp)
    model = os.path.join(out, TARGET + ".0001.pdb")
    remarks = [l for l in open(model)] if os.path.exists(model) else []
    if r.returncode != 0 or not re.search(r"psz=\S+ z=none ", r.stdout) or "9999" in r.stdout or \
            not re.search(r"^\s+1\s+\S+\s+\S+\s+\S+\s+none(?:\s+decoy)?$", r.stdout, re.M) or \
            not any(re.match(r"REMARK   6 KORVANEL COMBINED Z-SCORE:\s+NONE", l) for l in remarks):
        fail(f"an undefined z-score: status {r.returncode}, {r.stdout!r} {r.stderr[-500:]!r}")


def error_cases(prog, root, tmp):
    """(arguments, files to make first, status, text of the message)."""
    ex = os.path.join(root, "examples")
    pir = os.path.join(ex, "1x25_A-3quw_A.pir")
    text = open(pir).read()

    def alignment(name, body):
        path = os.path.join(tmp, name)
        with open(path, "w") as f:
            f.write(body)
        shutil.copy(os.path.join(ex, "3quw.pdb.gz"), tmp)
        return path

    fasta = alignment("f.fasta", ">1x25A\nSHMETVFTEK\n>3quwA\nSHMETVFTEK\n")
    lower = alignment("lower.pir", text.replace("SHMETVFTEK", "shmetvftek"))
    blank_header = alignment("blank_header.pir", text.replace(">P1;1x25A\n", ">P1;1x25A\n\n"))
    dots = alignment("dots.pir", text.replace("-TLTPVSTK", ".TLTPVSTK"))
    # Rows in blocks of ten, as some PIR files have them, and a row after a
    # tab; blanks that end a line, and a line of blanks alone, are read.
    blocks = alignment("blocks.pir", text.replace("SHMETVFTEKAPKPV", "SHMETVFTEK APKPV"))
    tab = alignment("tab.pir", text.replace("\nAFVFLKDMN", "\n\tAFVFLKDMN"))
    ending = alignment("ending.pir", text.replace("\n", "  \n").replace("-*  \n", "- *\n")
                       .replace("VAM  \n", "VAM  \n   \n", 1))
    twice = alignment("twice.pir", text + "\n>P1;1x25A\nsequence:1x25A::::::::\nSHMETVFTEK*\n")
    shifted = alignment("shifted.pir", text.replace("structureX:3quw:20:A:144:A", "structureX:3quw:25:A:144:A"))
    # Ranges that read no atom: a chain the file lacks, no chain, a start
    # residue before the chain's first.
    unread = [alignment(f"unread{k}.pir", text.replace("structureX:3quw:20:A:144:A", "structureX:3quw:" + r))
              for k, r in enumerate(("20:B:144:B", "20::144:", "19:A:144:A"))]
    with open(os.path.join(tmp, "flat.pdb"), "w") as f:
        for k, name in enumerate(["N", "CA", "C", "O"] * 125):
            f.write("ATOM  %5d  %-3s ALA A%4d       1.000   1.000   1.000  1.00  0.00           %s\n"
                    % (k + 1, name, k // 4 + 1, name[0]))
    flat = alignment("flat.pir", f">P1;{TARGET}\nsequence:{TARGET}::::::::\n{'A' * 125}*\n\n"
                                 f">P1;flat\nstructureX:flat:FIRST:A:LAST:A::::\n{'A' * 125}*\n")
    # A chain stretched along a line, its C-alpha atoms 1.5 A apart.
    with open(os.path.join(tmp, "line.pdb"), "w") as f:
        for k, name in enumerate(["N", "CA", "C", "O"] * 125):
            f.write("ATOM  %5d  %-3s ALA A%4d    %8.3f%8.3f%8.3f  1.00  0.00           %s\n"
                    % (k + 1, name, k // 4 + 1, 1.5 * (k // 4) + 0.35 * (k % 4 - 1), 0.5 * (k % 2), 0.0, name[0]))
    line = alignment("line.pir", f">P1;{TARGET}\nsequence:{TARGET}::::::::\n{'A' * 125}*\n\n"
                                 f">P1;line\nstructureX:line:FIRST:A:LAST:A::::\n{'A' * 125}*\n")
    notemplate = alignment("notemplate.pir", text.replace("structureX:3quw", "sequence:3quw"))
    unknown = alignment("unknown.pir", text.replace("SHMETVFTEK", "XHMETVFTEK"))
    # An unknown target residue facing an unknown template residue (residue 60 of the template as UNK).
    with gzip.open(os.path.join(ex, "3quw.pdb.gz"), "rt") as f:
        atoms = [l[:17] + "UNK" + l[20:] if l.startswith("ATOM") and l[21:26] == "A  60" else l for l in f]
    with open(os.path.join(tmp, "3quwx.pdb"), "w") as f:
        f.writelines(atoms)
    unknown_faced = alignment("unknown_faced.pir", text.replace("RTNEIVKG", "RTNEXVKG").replace(
        "-NKPVQGS", "-NKXVQGS").replace("structureX:3quw:", "structureX:3quwx:"))
    marked, utf16 = os.path.join(tmp, "marked.pir"), os.path.join(tmp, "utf16.pir")
    for path, data in ((marked, b"\xef\xbb\xbf" + text.encode()), (utf16, text.encode("utf-16"))):
        with open(path, "wb") as f:
            f.write(data)
    # The template as an mmCIF file (its first atoms), compressed.
    with gzip.open(os.path.join(tmp, "3quw.cif.gz"), "wt") as f:
        f.write("data_3QUW\n#\nloop_\n" + "".join(f"_atom_site.{item}\n" for item in (
            "group_PDB", "id", "type_symbol", "label_atom_id", "label_comp_id", "label_asym_id", "label_seq_id",
            "Cartn_x", "Cartn_y", "Cartn_z", "auth_seq_id", "auth_asym_id")) +
            "ATOM 1 N N THR A 1 9.754 -5.010 4.190 20 A\nATOM 2 C CA THR A 1 10.416 -6.220 3.607 20 A\n#\n")
    cif = alignment("cif.pir", text.replace("structureX:3quw:", "structureX:3quw.cif:"))
    # The template compressed, its end cut off.
    truncated = os.path.join(tmp, "truncated")
    os.makedirs(truncated, exist_ok=True)
    with open(os.path.join(ex, "3quw.pdb.gz"), "rb") as f, open(os.path.join(truncated, "3quw.pdb.gz"), "wb") as g:
        g.write(f.read()[:20000])
    # Rows of different lengths (the template's lost its leading gap), a
    # target without residues, a template file not found, one only in mmCIF.
    short_row = alignment("short_row.pir", text.replace("\n-TLTPVSTK", "\nTLTPVSTK"))
    target_row = "".join(text.split("\n\n")[0].splitlines()[2:])
    no_residue = alignment("no_residue.pir", text.replace(target_row[:75], "-" * 75).replace(
        target_row[75:-1], "-" * (len(target_row) - 76)))
    not_found = alignment("not_found.pir", text.replace("structureX:3quw:", "structureX:3quw_x:"))
    with gzip.open(os.path.join(tmp, "3quw.cif.gz"), "rb") as f, open(os.path.join(tmp, "cifonly.cif"), "wb") as g:
        g.write(f.read())
    cif_only = alignment("cif_only.pir", text.replace("structureX:3quw:", "structureX:cifonly:"))
    usage = ["a.pir", "T"]
    return [
        ([], 2, "the alignment file and the target code are required"),
        (["only.pir"], 2, "required"),
        (usage + ["extra"], 2, "too many arguments"),
        (usage + ["--models", "0"], 2, "--models takes a whole number"),
        (usage + ["--models", "x"], 2, "--models takes a whole number"),
        (usage + ["--jobs", "0"], 2, "--jobs takes a whole number"),
        (usage + ["--seed"], 2, "needs a value"),
        (usage + ["--bogus"], 2, "unknown option --bogus"),
        (usage + ["--out-dir="], 2, "--out-dir needs a directory"),
        (["a.pir", "dir/T"], 2, "must not contain '/'"),
        (["missing.pir", TARGET], 1, "missing.pir"),
        ([pir, "NOSUCH"], 1, "it has no entry NOSUCH; its entries are 1x25A, 3quwA"),
        ([fasta, TARGET], 1, "it is a FASTA file"),
        ([lower, TARGET], 1, "lower-case residue letter 's'"),
        ([blank_header, TARGET], 1, "line 2, the header line of entry 1x25A, is blank"),
        ([dots, TARGET], 1, "write every gap as '-'"),
        ([blocks, TARGET], 1, "line 3 holds a blank (column 11, entry 1x25A); every character of a PIR row up to "
                              "its '*' is a residue or a gap"),
        ([tab, TARGET], 1, "line 4 holds a tab (column 1, entry 1x25A)"),
        ([ending, TARGET], 1, "line 5 holds a blank (column 53, entry 1x25A)"),
        ([twice, TARGET], 1, "2 entries have the code 1x25A"),
        ([notemplate, TARGET], 1, "it has no template"),
        ([marked, TARGET], 1, "it begins with a Unicode byte-order mark (UTF-8, as some editors save text)"),
        ([utf16, TARGET], 1, "it begins with a Unicode byte-order mark (UTF-16)"),
        ([unknown, TARGET], 1, "target residue 1 (X) faces no template residue: a residue with no topology of its "
                               "own (X, B, Z) takes its atoms from the template residues it is aligned with"),
        ([unknown_faced, TARGET], 1, "target residue 43 (X, facing X of template 3quwA): a residue with no topology "
                                     "of its own (X, B, Z) is built as the template residue it faces, and that one "
                                     "has none either"),
        ([pir, TARGET, "--atom-dir", truncated], 1,
         f"found as {truncated}/3quw.pdb.gz, residues 20:A to 144:A of its header): Cannot uncompress "
         f"{truncated}/3quw.pdb.gz: the file is truncated"),
        ([cif, TARGET], 1, "it is an mmCIF file, and template structures are read from PDB files"),
        # The file read (compressed) is named, and how many residues differ;
        # the run log's tag of the library's message is not shown.
        ([shifted, TARGET], 1, f"of its header): Template 3quwA does not match its structure file {tmp}/3quw.pdb.gz: "
                               "residue 1 of the entry is THR in the alignment but SER in the file (residue 25 of "
                               "chain A), and 114 of the 120 residues at the same place in both differ (the entry "
                               "has 125 residues, its range 25:A to 144:A of the file 120)."),
        ([shifted, TARGET], 1, "The file holds chain A residues 20 to 144"),
        ([unread[0], TARGET], 1, "Template 3quwA does not match its structure file"),
        ([unread[0], TARGET], 1, "its range 20:B to 144:B reads no atom of the file. The file holds chain A residues "
                                 "20 to 144"),
        ([unread[1], TARGET], 1, "its range 20:(blank) to 144:(blank) reads no atom of the file. The file holds "
                                 "chain A residues 20 to 144"),
        ([unread[2], TARGET], 1, "its range 19:A to 144:A reads no atom of the file. The file holds chain A "
                                 "residues 20 to 144"),
        ([flat, TARGET], 1, "is degenerate: all its 500 atoms lie within 0.1 A of one point"),
        ([line, TARGET], 1, "is degenerate: none of its 124 steps between consecutive C-alpha atoms is near 3.8 A"),
        ([short_row, TARGET], 1, "its rows differ in length: entry 1x25A (line 1) has 127 positions and entry 3quwA "
                                 "(line 6) 126 (residues and gaps up to the '*'); every row of an alignment has "
                                 "one position per column: add the missing residues or gaps, or give --align to "
                                 "align the sequences"),
        ([no_residue, TARGET], 1, "the target's entry 1x25A has no residue (its row holds only gaps before its '*')"),
        ([not_found, TARGET], 1, "no file of its atom file code 3quw_x was found: tried 3quw_x and pdb3quw_x, each "
                                 "bare and ending in .atm, .pdb, .ent or .crd"),
        ([not_found, TARGET], 1, f"in {tmp} (the alignment file's directory; --atom-dir DIR names others)"),
        ([not_found, TARGET, "--atom-dir", ex], 1, f"in {ex} (the directories of --atom-dir)"),
        ([cif_only, TARGET], 1, f"{tmp}/cifonly.cif is there, but template structures are read from PDB files, not "
                                "mmCIF"),
    ]


def main():
    prog, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    ex = os.path.join(root, "examples")
    pir = os.path.join(ex, "1x25_A-3quw_A.pir")
    with tempfile.TemporaryDirectory() as tmp:
        # Errors: status, message, no file written.
        for args, status, text in error_cases(prog, root, tmp):
            out = os.path.join(tmp, "err")
            r = run(prog, args + ["--out-dir", out] if args and status == 1 else args, tmp)
            words = " ".join(r.stderr.split())
            if r.returncode != status or text not in words or r.stdout:
                fail(f"{args}: status {r.returncode} (want {status}), stderr {r.stderr!r} (want {text!r})")
            # A run that fails after reading its inputs keeps its run log.
            if os.path.exists(out) and [n for n in os.listdir(out) if n != TARGET + ".log"]:
                fail(f"{args}: left {os.listdir(out)}")
            shutil.rmtree(out, ignore_errors=True)
        for args in (["--version"], ["--help"]):
            r = run(prog, args, tmp)
            if r.returncode != 0 or "korvanel-model" not in r.stdout:
                fail(f"{args}: status {r.returncode}, {r.stdout!r}")

        # Two models in two processes, then the same in one; the log of the
        # second run is a link to /dev/full at first.
        one, two = os.path.join(tmp, "one"), os.path.join(tmp, "two")
        os.makedirs(one)
        os.symlink("/dev/full", os.path.join(one, TARGET + ".log"))
        base = [pir, TARGET, "--fast", "--models", "2", "--seed", "3"]
        r2 = run(prog, base + ["--jobs", "2", "--out-dir", two], ex)
        r1 = run(prog, base + ["--jobs", "1", "--out-dir", one], ex)
        for r in (r1, r2):
            if r.returncode != 0:
                fail(f"status {r.returncode}\n{r.stderr}")
                return
        check_models(two, r2, pir)
        check_readers(os.path.join(two, TARGET + ".0001.pdb"), os.path.join(root, "tests", "data", "1x25_A.pdb.gz"),
                      tmp)
        if os.path.islink(os.path.join(one, TARGET + ".log")):
            fail("the link to /dev/full is still the run log")
        a, b = snapshot(one), snapshot(two)
        if sorted(a) != sorted(b):
            fail(f"--jobs 1 wrote {sorted(a)}, --jobs 2 {sorted(b)}")
        for name in a:
            if name.endswith(".pdb") and comparable(a[name]) != comparable(b[name]):
                fail(f"{name} differs between --jobs 1 and --jobs 2")

        # The alignment from a pipe (standard input) gives the same model.
        piped = os.path.join(tmp, "piped")
        r = subprocess.run([prog, "/dev/stdin", TARGET, "--fast", "--seed", "3", "--atom-dir", ex, "--out-dir", piped],
                           input=open(pir).read(), capture_output=True, text=True, timeout=1800)
        model = os.path.join(piped, TARGET + ".0001.pdb")
        if r.returncode != 0 or not os.path.exists(model) or \
                comparable(open(model, "rb").read()) != comparable(a[TARGET + ".0001.pdb"]):
            fail(f"the alignment from standard input: status {r.returncode}, {r.stderr[-1000:]!r}")

        # An assessment that fails (a first chain of one residue) is a warning
        # on its model's line; the model is written and the run goes on.
        text = open(pir).read().replace("SHMETVFTEK", "S/HMETVFTEK").replace("-TLTPVSTK", "--TLTPVSTK")
        short = os.path.join(tmp, "short.pir")
        with open(short, "w") as f:
            f.write(text)
        r = run(prog, [short, TARGET, "--fast", "--atom-dir", ex, "--out-dir", os.path.join(tmp, "short")], tmp)
        if r.returncode != 0 or not re.search(r"psz=none z=none time=\S+ warning: the PSZ assessment failed: ",
                                              r.stdout) or not os.path.exists(os.path.join(tmp, "short",
                                                                                           TARGET + ".0001.pdb")):
            fail(f"a failed assessment: status {r.returncode}, {r.stdout!r} {r.stderr[-500:]!r}")

        # Unsafe cases on copies of the finished run: the files stay as they
        # were, but those the failed run completed (may_change, each whole)
        # and its run log beside the older one.
        def case(name, args, limit=None, prepare=None, wrap=None, env=None, may_change=()):
            d = os.path.join(tmp, name)
            shutil.copytree(one, d)
            if prepare:
                prepare(d)
            before = snapshot(d)
            argv = [a.replace("@", d) for a in args]
            r = run(wrap[0], wrap[1:] + [prog] + argv, d, limit, env=env) if wrap else \
                run(prog, argv, d, limit, env=env)
            after = snapshot(d)
            if r.returncode != 1 or "error:" not in r.stderr:
                fail(f"{name}: status {r.returncode}, {r.stderr!r}")
            if "/proc/self/fd" in r.stderr:
                fail(f"{name}: a message names a descriptor: {r.stderr!r}")
            for n in sorted(set(before) | set(after)):
                if before.get(n) == after.get(n) or (n not in before and re.fullmatch(rf"{TARGET}\.\d+\.log", n)):
                    continue
                whole = n in after and (n.endswith(".ali") and after[n].lstrip().startswith(b">P1;") or
                                        n.endswith(".pdb") and after[n].rstrip().endswith(b"END"))
                if n not in may_change or not whole:
                    fail(f"{name}: {n} changed")
            return r

        fast = [TARGET, "--fast", "--seed", "5", "--out-dir", "@"]
        case("size_limit", [pir] + fast, limit=16 * 1024)
        case("log_named_alignment", ["@/" + TARGET + ".log"] + fast + ["--atom-dir", ex],
             prepare=lambda d: shutil.copy(pir, os.path.join(d, TARGET + ".log")))

        def previous_model(d):
            row = pir_entries(pir)[TARGET][1]
            with open(os.path.join(d, "again.pir"), "w") as f:
                f.write(f">P1;{TARGET}\nsequence:{TARGET}::::::::\n{row}\n\n"
                        f">P1;previous\nstructureX:{TARGET}.0001.pdb:FIRST:A:LAST:A::::\n{row}\n")
        r = case("previous_model_as_template", ["@/again.pir"] + fast, prepare=previous_model)
        if "it is the input file" not in r.stderr:
            fail(f"previous model as template: {r.stderr!r}")
        case("failed_rerun", [os.path.join(tmp, "shifted.pir")] + fast)
        # The device loses the run log's data (its fsync fails): found before any file takes its name.
        lib = os.environ.get("KOR_FAIL_FSYNC_LIB")
        if lib:
            asan = os.environ.get("ASAN_OPTIONS", "")
            r = case("run_log_lost", [pir] + fast,
                     env={"LD_PRELOAD": lib, "KOR_FAIL_FSYNC_NAME": TARGET + ".log",
                          "ASAN_OPTIONS": (asan + ":" if asan else "") + "verify_asan_link_order=0"},
                     may_change=[TARGET + ".0001.pdb"])
            if "writing the run log" not in r.stderr:
                fail(f"the run log's data lost: {r.stderr!r}")
        r = case("standard_output_full", [pir] + fast, wrap=["sh", "-c", 'exec "$@" > /dev/full', "sh"],
                 may_change=[TARGET + ".0001.pdb"])
        if "writing the model lines and tables to standard output" not in r.stderr:
            fail(f"standard output on a full device: {r.stderr!r}")
        for name in (TARGET + ".0002.pdb", TARGET + ".log"):
            r = case("directory_" + name, [pir] + fast + ["--models", "2"],
                     prepare=lambda d: (os.remove(os.path.join(d, name)), os.makedirs(os.path.join(d, name))))
            if "it is a directory" not in r.stderr:
                fail(f"a directory named {name}: {r.stderr!r}")
        seq_pir = os.path.join(ex, "1x25_A-3quw_A.seq.pir")
        r = case("alignment_output_is_input", ["@/" + TARGET + ".ali"] + fast + ["--align", "--atom-dir", ex],
                 prepare=lambda d: shutil.copy(seq_pir, os.path.join(d, TARGET + ".ali")))
        if "it is the input file" not in r.stderr:
            fail(f"--align onto its own input: {r.stderr!r}")
        # The template uncompressed, so that the limit first stops a model.
        plain = os.path.join(tmp, "plain")
        os.makedirs(plain, exist_ok=True)
        with gzip.open(os.path.join(ex, "3quw.pdb.gz"), "rb") as f, open(os.path.join(plain, "3quw.pdb"), "wb") as g:
            g.write(f.read())
        r = case("size_limit_after_aligning", [seq_pir] + fast + ["--align", "--atom-dir", plain], limit=16 * 1024,
                 prepare=lambda d: shutil.copy(pir, os.path.join(d, TARGET + ".ali")), may_change=[TARGET + ".ali"])
        made = pir_entries(os.path.join(tmp, "size_limit_after_aligning", TARGET + ".ali"))
        if "the alignment is written to" not in r.stderr or sorted(made) != sorted([TARGET, "3quwA"]) or \
                re.sub(r"[-*]", "", made[TARGET][1]) != re.sub(r"[-*]", "", pir_entries(seq_pir)[TARGET][1]):
            fail(f"a run that fails after aligning: the alignment announced is not the one made: {made}")
        # A full device: a small file system of its own, where one can be made.
        probe = subprocess.run(["unshare", "-m", "sh", "-c", "mount -t tmpfs -o size=64k none /mnt"],
                               capture_output=True)
        if probe.returncode == 0:
            script = ("set -e; d=\"$1\"; shift; mount -t tmpfs -o size=2m none \"$d\"; cp -a \"$d.src\"/. \"$d\"; "
                      "dd if=/dev/zero of=\"$d/.fill\" bs=4k 2>/dev/null || true; "
                      "b=$(cd \"$d\" && ls -A | grep -v '^.fill$' | xargs sha256sum); "
                      "set +e; \"$@\"; s=$?; set -e; rm \"$d/.fill\"; "
                      "a=$(cd \"$d\" && ls -A | xargs sha256sum); "
                      "[ \"$a\" = \"$b\" ] || { echo 'files changed'; echo \"$b\"; echo \"$a\"; exit 3; }; exit $s")
            d = os.path.join(tmp, "full")
            os.makedirs(d)
            shutil.copytree(one, d + ".src")
            r = subprocess.run(["unshare", "-m", "sh", "-c", script, "full", d, prog, pir] +
                               [a.replace("@", d) for a in fast], cwd=ex, capture_output=True, text=True,
                               timeout=1800)
            # The run log is kept, or a line says that it cannot be.
            if r.returncode != 1 or "error:" not in r.stderr or "the run log of the failed run" not in r.stderr:
                fail(f"full device: status {r.returncode}, {r.stdout!r} {r.stderr!r}")
        else:
            print("full device: skipped (no file system of its own can be mounted here)")
        left = [os.path.join(dp, n) for dp, _, ns in os.walk(tmp) for n in ns if re.search(r"\.[A-Za-z0-9]{6}$", n)
                and n.startswith(".")]
        if left:
            fail(f"temporaries left: {left}")

        check_outputs(prog, root, tmp)
        check_align(prog, root, tmp, os.path.join(two, TARGET + ".0001.pdb"))

        # The README's main commands, as written, in a clean directory.
        release = os.path.join(root, "build", "release", "bin", "korvanel-model")
        if os.path.exists(release):
            readme = os.path.join(tmp, "readme")
            os.makedirs(readme)
            r = subprocess.run([os.path.join(root, "scripts", "model"), os.path.join(ex, "1x25_A-3quw_A.pir"),
                                TARGET, "--out-dir", "models"], cwd=readme, capture_output=True, text=True,
                               timeout=1800)
            if r.returncode != 0 or not os.path.exists(os.path.join(readme, "models", TARGET + ".0001.pdb")):
                fail(f"README command: status {r.returncode}\n{r.stderr[-2000:]}")
            r = subprocess.run([os.path.join(root, "scripts", "model"), os.path.join(ex, "1x25_A-3quw_A.seq.pir"),
                                TARGET, "--align", "--out-dir", "models-from-sequence"], cwd=readme,
                               capture_output=True, text=True, timeout=1800)
            if r.returncode != 0 or not all(os.path.exists(os.path.join(readme, "models-from-sequence", TARGET + e))
                                            for e in (".0001.pdb", ".ali")):
                fail(f"README command from the sequence: status {r.returncode}\n{r.stderr[-2000:]}")
        else:
            print("README command: skipped (no release build in build/release)")
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("OK: models, errors, unsafe cases, --align" + (", README commands" if os.path.exists(release) else ""))


if __name__ == "__main__":
    main()
