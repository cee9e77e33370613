#!/usr/bin/env python3
"""korvanel-model's models differ where no template holds the chain and
agree where the template does.

Fixture: the example's alignment (examples/1x25_A-3quw_A.pir) with the
template's first ten residues left out, so that the target's first eleven
residues are a chain end that no template covers.

Four models (--fast, seed 3), compared by their C-alpha distances to the
covered residues (no superposition): between covered residues these
distances differ among the models by less than 0.3 A (RMS), from the
uncovered chain end by more than 2 A, as they do not for chain ends
started from one conformation.

usage: check_free_segments.py PROGRAM ROOT"""
import os
import re
import subprocess
import sys
import tempfile


def alignment(root):
    """The fixture's PIR text and, per target residue, whether the template
    covers it."""
    text = open(os.path.join(root, "examples", "1x25_A-3quw_A.pir")).read()
    entries = re.findall(r">P1;(\S+)\n(.*)\n([^>]*)\*", text)
    (tcode, theader, trow), (mcode, mheader, mrow) = [(c, h, r.replace("\n", "").strip()) for c, h, r in entries]
    row, left = list(mrow), 10
    for i, c in enumerate(row):
        if left and c != "-":
            row[i] = "-"
            left -= 1
    mrow = "".join(row)
    # The template's structure then starts ten residues later.
    mheader = mheader.replace("structureX:3quw:20:", "structureX:3quw:30:")
    covered = [b != "-" for a, b in zip(trow, mrow) if a != "-"]
    return f">P1;{tcode}\n{theader}\n{trow}*\n\n>P1;{mcode}\n{mheader}\n{mrow}*\n", covered


def calphas(path):
    out = []
    for line in open(path):
        if line.startswith("ATOM") and line[12:16] == " CA ":
            out.append([float(line[c:c + 8]) for c in (30, 38, 46)])
    return out


def spread(models, residues, core):
    """How far the models differ at residues, free of any superposition:
    the mean over residue i of residues and residue j of core (j not i) of
    the RMS difference of the C-alpha distance i-j from its mean over the
    models."""
    total, n = 0.0, 0
    for i in residues:
        for j in core:
            if j == i:
                continue
            d = [sum((m[i][k] - m[j][k]) ** 2 for k in range(3)) ** 0.5 for m in models]
            mean = sum(d) / len(d)
            total += (sum((x - mean) ** 2 for x in d) / len(d)) ** 0.5
            n += 1
    return total / n


def main():
    program, root = sys.argv[1], sys.argv[2]
    text, covered = alignment(root)
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_free_") as work:
        pir = os.path.join(work, "free.pir")
        with open(pir, "w") as f:
            f.write(text)
        r = subprocess.run([program, pir, "1x25A", "--atom-dir", os.path.join(root, "examples"), "--out-dir", work,
                            "--fast", "--models", "4", "--seed", "3", "--jobs", "2"],
                           capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        models = [calphas(os.path.join(work, f"1x25A.000{k}.pdb")) for k in range(1, 5)]
    if any(len(m) != len(covered) for m in models):
        print(f"FAIL: the models have {[len(m) for m in models]} C-alpha atoms, the target {len(covered)} residues")
        return 1
    end = [i for i in range(covered.index(True))]
    core = [i for i, c in enumerate(covered) if c]
    s_core, s_end = spread(models, core, core), spread(models, end, core)
    if s_core > 0.3:
        failures.append(f"the models spread by {s_core:.2f} A over the residues the template covers")
    if s_end < 2.0:
        failures.append(f"the models spread by only {s_end:.2f} A over the {len(end)} residues of the chain end "
                        "that no template covers")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"C-alpha spread of four models: {s_core:.2f} A where the template covers the chain, {s_end:.2f} A "
              f"over the uncovered chain end")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
