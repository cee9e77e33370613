#!/usr/bin/env python3
"""korvanel-model with several templates whose headers name their files as
users' alignments do: two chains of one entry, two ranges of one chain, a
file named with a folder. Each template is superposed and read again from a
file of its own: written under the name its header gives, the second
template of a file took the place of the first, which was then not found
("No atoms read"), and a name with a folder had no folder to go to.

Fixture: tests/data/2qhl.pdb.gz (five chains of one sequence, residues 2 to
111 in chains A and B), the target chain A's sequence. Each case must end
with status 0, the model with the target's residues and the shape of chain
A (C-alpha RMSD after a fit under 1 A), and the template file as it was.

usage: check_template_files.py PROGRAM ROOT"""
import os
import shutil
import subprocess
import sys
import tempfile

from chain_fixture import chain_faults, read_ca, read_chain, residues, sequence, superposed_rms

THREE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E", "GLY": "G",
         "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F", "PRO": "P", "SER": "S",
         "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}


def model_sequence(path):
    names, key = [], None
    with open(path) as f:
        for line in f:
            if line.startswith("ATOM") and line[22:27] != key:
                key = line[22:27]
                names.append(THREE.get(line[17:20], "X"))
    return "".join(names)


def main():
    program, root = sys.argv[1], sys.argv[2]
    source = os.path.join(root, "tests", "data", "2qhl.pdb.gz")
    atoms = read_chain(source)
    seq = sequence(atoms)
    native = read_ca_of(atoms)
    n = len(seq)
    half = 60  # the first range ends at row residue half, the second starts 10 before
    # (entry code, atom file, first, chain, last, row) of each template, per case
    cases = {
        "two chains of one file": [("2qhlA", "2qhl", "2", "A", "111", seq), ("2qhlB", "2qhl", "2", "B", "111", seq)],
        "two ranges of one chain": [
            ("first", "2qhl", "2", "A", str(1 + half), seq[:half] + "-" * (n - half)),
            ("second", "2qhl", str(2 + half - 10), "A", "111", "-" * (half - 10) + seq[half - 10:])],
        "a file named with a folder": [("2qhlA", "sub/2qhl", "2", "A", "111", seq),
                                       ("2qhlB", "sub/2qhl", "2", "B", "111", seq)],
    }
    failures = []
    for case, templates in cases.items():
        with tempfile.TemporaryDirectory(prefix="korvanel_template_files_") as work:
            os.makedirs(os.path.join(work, "sub"))
            for folder in (work, os.path.join(work, "sub")):
                shutil.copy(source, os.path.join(folder, "2qhl.pdb.gz"))
            text = f">P1;target\nsequence:target:2:A:111:A::::\n{seq}*\n"
            for code, file, first, chain, last, row in templates:
                text += f"\n>P1;{code}\nstructureX:{file}:{first}:{chain}:{last}:{chain}::::\n{row}*\n"
            pir = os.path.join(work, "target.pir")
            with open(pir, "w") as f:
                f.write(text)
            out = os.path.join(work, "out")
            r = subprocess.run([program, pir, "target", "--atom-dir", work, "--out-dir", out, "--fast"],
                               capture_output=True, text=True, timeout=1200)
            if r.returncode != 0:
                failures.append(f"{case}: korvanel-model ended with status {r.returncode}: {r.stderr[-1500:]}")
                continue
            model = os.path.join(out, "target.0001.pdb")
            got = model_sequence(model)
            if got != seq:
                failures.append(f"{case}: the model's residues are {got}, the target's {seq}")
                continue
            ca = read_ca(model)
            rms = superposed_rms([ca[k] for k in range(n)], [native[k] for k in range(n)])
            print(f"{case}: model {rms:.2f} A from chain A")
            if not rms < 1.0:
                failures.append(f"{case}: the model lies {rms:.2f} A (C-alpha RMSD after a fit) from chain A")
            with open(source, "rb") as a:
                kept = a.read()
            for folder in (work, os.path.join(work, "sub")):
                with open(os.path.join(folder, "2qhl.pdb.gz"), "rb") as b:
                    if b.read() != kept:
                        failures.append(f"{case}: the template file in {folder} changed")
                if sorted(os.listdir(folder)) not in (["2qhl.pdb.gz", "out", "sub", "target.pir"], ["2qhl.pdb.gz"]):
                    failures.append(f"{case}: {folder} holds {sorted(os.listdir(folder))}")
            failures += [f"{case}: {f}" for f in chain_faults(residues(model))]
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok")
    return 1 if failures else 0


def read_ca_of(atoms):
    """The C-alpha atoms of read_chain's atoms by residue index from 0."""
    return {k: [float(line[c:c + 8]) for c in (30, 38, 46)] for line, k in atoms if line[12:16] == " CA "}


if __name__ == "__main__":
    sys.exit(main())
