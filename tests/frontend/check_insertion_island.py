#!/usr/bin/env python3
"""korvanel-model leaves no covered residue far from the place its template
distances give it, also in a model whose insertion ends were taken out of
the template's columns: the target 3kbeA has two insertions of 15 residues
on either side of two residues that template 4bcz_A covers, the ends of
both placed too close for a loop. With --fast and seed 31677 the model
tangles there, has those ends (the two covered residues among them) taken
out and its loops built again, which drag the pair 16 A off. Every pair of
covered residues whose C-alpha atoms the template places within 12 A lies
within 3 A of the template's distance in the model (read from the model
and the template here), and the run's energy report counts no violated
C-alpha distance restraint.

usage: check_insertion_island.py PROGRAM ROOT"""
import gzip
import math
import os
import re
import subprocess
import sys
import tempfile

NEAR, OFF = 12.0, 3.0
TAKEN_OUT = "taken out of the columns of template 4bcz_A"


def read_pir(path):
    """{code: aligned residues} of a PIR file."""
    rows, code, header = {}, None, False
    with open(path) as f:
        for line in f:
            line = line.strip()
            if line.startswith(">P1;"):
                code, header = line[4:], True
                rows[code] = ""
            elif header:
                header = False
            elif code:
                rows[code] += line.rstrip("*")
    return rows


def ca_atoms(lines):
    """The C-alpha coordinates of the chain's residues, in order."""
    out = []
    for line in lines:
        if line.startswith("ATOM") and line[12:16] == " CA ":
            out.append([float(line[c:c + 8]) for c in (30, 38, 46)])
    return out


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "insertion_island")
    alignment = os.path.join(data, "3kbe_A-4bcz_A.pir")
    rows = read_pir(alignment)
    with gzip.open(os.path.join(data, "4bcz_A.pdb.gz"), "rt") as f:
        template = ca_atoms(f)
    # The template residue at each target residue (0-based), None where none.
    at, j = [], 0
    for a, b in zip(rows["3kbeA"], rows["4bcz_A"]):
        if a != "-":
            at.append(j if b != "-" else None)
        j += b != "-"
    covered = [r for r, t in enumerate(at) if t is not None]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_island_") as work:
        r = subprocess.run([program, alignment, "3kbeA", "--atom-dir", data, "--out-dir", work, "--fast",
                            "--seed", "31677"], capture_output=True, text=True)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        if TAKEN_OUT not in r.stderr:
            failures.append("the fixture no longer has the model's insertion ends taken out of the columns")
        with open(os.path.join(work, "3kbeA.0001.pdb")) as f:
            model = ca_atoms(f)
        with open(os.path.join(work, "3kbeA.log")) as f:
            log = f.read()
        if len(model) != len(at):
            print(f"FAIL: the model has {len(model)} C-alpha atoms, the target {len(at)} residues")
            return 1
        off = []
        for i, p in enumerate(covered):
            for q in covered[i + 1:]:
                d_template = math.dist(template[at[p]], template[at[q]])
                if d_template < NEAR and abs(math.dist(model[p], model[q]) - d_template) > OFF:
                    off.append((p + 1, q + 1, d_template, math.dist(model[p], model[q])))
        if off:
            failures.append(f"{len(off)} pairs of covered residues more than {OFF} A off the template's distance, "
                            "e.g. " + ", ".join(f"{p}-{q} {dt:.1f} A in the template, {dm:.1f} A in the model"
                                                for p, q, dt, dm in off[:4]))
        m = re.search(r"^ 9 Distance restraints 1\s*:\s*(\d+)\s+(\d+)", log, re.M)
        if not m:
            failures.append("no C-alpha distance restraints in the energy report")
        elif int(m.group(2)) != 0:
            failures.append(f"the energy report counts {m.group(2)} violated C-alpha distance restraints")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: every covered pair within", OFF, "A of the template's distance;", r.stdout.splitlines()[0])
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
