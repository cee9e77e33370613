#!/usr/bin/env python3
"""korvanel-model on a real chain modelled on its own structure cut down to
a part: the everyday job of a full-length chain on the structure of one of
its domains, where long runs that no template covers meet the covered core.

Fixture: chain A of 1n99 (tests/data/cut_chains/, 162 residues). Each case
keeps some of its residues as the template (the chain's own coordinates,
its numbering) and models the whole chain from the alignment of the full
sequence against that row with gaps: 65 residues left out at the N end, at
the C end, in the middle, and 32 at each end. Built as rods from internal
coordinates, a left-out middle ended hundreds of A from the covered residue
it is to join, and the bounds that hold a long run beside the core pulled
the junction apart: every model of the middle case was torn (40-45
main-chain bonds over 2 A), its covered residues 1-2 A off their template.

Checked for each case, in --fast and the default mode, with three models
(three seeds) each: the run succeeds and no line says that a model is torn;
no N-CA, CA-C or C-N bond of a model is longer than 2 A and no C-alpha is
inverted; the covered residues' C-alpha atoms lie within COVERED_RMS (RMS,
after superposition) of the template's; model 1's line, its file and its
part of the run log name each run of more than 30 residues that no template
covers (where the model is a guess), the middle one too.

usage: check_cut_chains.py PROGRAM ROOT"""
import os
import re
import subprocess
import sys
import tempfile

from chain_fixture import THREE, chain_faults, finish, read_chain, residues, superposed_rms

COVERED_RMS = 0.75  # A; models that tore before: 1-6 A
MODELS = 3
# name: the residues kept as the template, ranges of indices from 1
CASES = [("N end", [(66, 162)]), ("C end", [(1, 97)]), ("middle", [(1, 48), (114, 162)]),
         ("both ends", [(33, 130)])]


def run_case(program, atoms, work, kept, options):
    """The alignment and template of a case written to work and the model
    run: the finished process."""
    names, template = {}, []
    for line, k in atoms:
        names.setdefault(k, line[17:20])
        if k in kept:
            template.append(line)
    seq = "".join(THREE[names[k]] for k in sorted(names))
    row = "".join(c if k in kept else "-" for k, c in enumerate(seq))
    first = next(l for l, k in atoms if k == min(kept))[22:27].strip()
    last = next(l for l, k in atoms if k == max(kept))[22:27].strip()
    with open(os.path.join(work, "cut.pdb"), "w") as f:
        f.writelines(template)
        f.write("END\n")
    pir = os.path.join(work, "cut.pir")
    with open(pir, "w") as f:
        f.write(f">P1;target\nsequence:target:1:A:{len(seq)}:A::::\n{seq}*\n\n"
                f">P1;cut\nstructureX:cut:{first}:A:{last}:A::::\n{row}*\n")
    return subprocess.run([program, pir, "target", "--atom-dir", work, "--out-dir", work, "--models", str(MODELS),
                           "--jobs", str(MODELS), *options], capture_output=True, text=True, timeout=1800)


def uncovered_runs(kept, n):
    """The runs of more than 30 residues not kept, (first, last) numbered
    from 1 as the target's header numbers them."""
    runs, r = [], 0
    while r < n:
        e = r
        while e < n and e not in kept:
            e += 1
        if e - r > 30:
            runs.append((r + 1, e))
        r = e + 1
    return runs


def check_named(work, stdout, kept, n, label, failures):
    """Model 1's line, file and run-log part name every long uncovered run."""
    line = next((x for x in stdout.splitlines() if re.match(r"^(?:\S+: .* -- )?target\.0001\.pdb ", x)), "")
    remarks = [x for x in open(os.path.join(work, "target.0001.pdb")) if x.startswith("REMARK   6 KORVANEL NO TEMPLATE:")]
    log = [x for x in open(os.path.join(work, "target.log")) if x.startswith(">> target.0001.pdb: no template covers ")]
    runs = uncovered_runs(kept, n)
    for a, b in runs:
        named = f"{a}:A-{b}:A ({b - a + 1} residues, "
        where = {"the line": " no template: " in line and named in line, "the file": any(named in x for x in remarks),
                 "the run log": any(named in x for x in log)}
        missing = [w for w, ok in where.items() if not ok]
        if missing:
            failures.append(f"{label}: residues {a}-{b}, which no template covers, not named in {', '.join(missing)}")
    if len(remarks) != len(runs):
        failures.append(f"{label}: {len(remarks)} NO TEMPLATE remarks for {len(runs)} runs")


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms = read_chain(os.path.join(root, "tests", "data", "cut_chains", "1n99_A.pdb.gz"))
    ca = {k: [float(line[c:c + 8]) for c in (30, 38, 46)] for line, k in atoms if line[12:16] == " CA "}
    failures = []
    print(f"| case | mode | models | torn bonds, inverted C-alpha | covered C-alpha RMS (A), the largest |")
    print("|---|---|---|---|---|")
    for seed, (name, ranges) in enumerate(CASES, 1):
        kept = {k for a, b in ranges for k in range(a - 1, b)}
        for mode, options in (("--fast", ["--fast"]), ("default", [])):
            with tempfile.TemporaryDirectory(prefix="korvanel_cut_") as work:
                r = run_case(program, atoms, work, kept, [*options, "--seed", str(seed)])
                label = f"{name}, {mode}"
                if r.returncode != 0:
                    failures.append(f"{label}: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
                    continue
                torn = [line for line in r.stdout.splitlines() if line.startswith("torn:")]
                if torn:
                    failures.append(f"{label}: {torn}")
                check_named(work, r.stdout, kept, len(ca), label, failures)
                faults, worst = 0, 0.0
                for m in range(1, MODELS + 1):
                    res = residues(os.path.join(work, f"target.{m:04d}.pdb"))
                    if len(res) != len(ca):
                        failures.append(f"{label}, model {m}: {len(res)} residues, the chain {len(ca)}")
                        continue
                    found = chain_faults(res)
                    faults += len(found)
                    failures += [f"{label}, model {m}: {f}" for f in found[:5]]
                    covered = sorted(kept)
                    rms = superposed_rms([res[k][1]["CA"] for k in covered], [ca[k] for k in covered])
                    worst = max(worst, rms)
                    if rms > COVERED_RMS:
                        failures.append(f"{label}, model {m}: the covered residues lie {rms:.2f} A (C-alpha RMS) "
                                        f"from the template")
                print(f"| {name} | {mode} | {MODELS} | {faults} | {worst:.2f} |", flush=True)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
