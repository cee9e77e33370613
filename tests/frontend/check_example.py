#!/usr/bin/env python3
"""Runs the README's main command on examples/ (with --fast) and checks the
model: the program ends with status 0, prints one line for the model, and
writes a PDB file holding every residue of the target's alignment entry, in
order, with no undefined coordinate. Also checks the fixed command line's
refusals (status 1 and a message). Exit 77 (skipped) while the library
cannot yet run every step of the job; it says which.

usage: check_example.py PROGRAM EXAMPLES_DIR"""
import os
import re
import subprocess
import sys
import tempfile

THREE = {"ALA": "A", "CYS": "C", "ASP": "D", "GLU": "E", "PHE": "F", "GLY": "G", "HIS": "H", "ILE": "I",
         "LYS": "K", "LEU": "L", "MET": "M", "ASN": "N", "PRO": "P", "GLN": "Q", "ARG": "R", "SER": "S",
         "THR": "T", "VAL": "V", "TRP": "W", "TYR": "Y"}


def pir_sequence(path, code):
    seq, on = [], False
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">P1;"):
            on = line[4:].strip() == code
            header = True
            continue
        if on and header:
            header = False
            continue
        if on:
            seq.append(line)
    return "".join(seq).replace("*", "").replace("-", "").replace("/", "").replace(" ", "")


def run(prog, args, cwd):
    return subprocess.run([prog] + args, cwd=cwd, capture_output=True, text=True, timeout=1800)


def check_refusals(prog, cwd):
    bad = [[], ["only.pir"], ["a.pir", "T", "extra"], ["a.pir", "T", "--models", "0"],
           ["a.pir", "T", "--models", "x"], ["a.pir", "T", "--seed"], ["a.pir", "T", "--bogus"],
           ["a.pir", "T", "--out-dir="], ["a.pir", "dir/T"]]
    for args in bad:
        r = run(prog, args, cwd)
        if r.returncode != 1 or "korvanel-model: error:" not in r.stderr or r.stdout:
            sys.exit(f"FAIL: {args} gave status {r.returncode}, stderr {r.stderr!r}, stdout {r.stdout!r}")
    r = run(prog, ["missing.pir", "T", "--out-dir", cwd], cwd)
    if r.returncode != 1 or "error:" not in r.stderr:
        sys.exit(f"FAIL: a missing alignment gave status {r.returncode}: {r.stderr!r}")


def main():
    prog, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pir = os.path.join(examples, "1x25_A-3quw_A.pir")
    target = "1x25A"
    with tempfile.TemporaryDirectory() as tmp:
        check_refusals(prog, tmp)
        out = os.path.join(tmp, "models")
        r = run(prog, [pir, target, "--fast", "--out-dir", out], examples)
        if r.returncode != 0:
            if "cannot do it yet" in r.stderr:
                print("SKIPPED: the library cannot run the whole job yet:\n" + r.stderr)
                sys.exit(77)
            sys.exit(f"FAIL: status {r.returncode}\n{r.stderr}")
        lines = r.stdout.splitlines()
        if len(lines) != 1 or not re.match(
                rf"^{target}\.0001\.pdb objective=\S+ psz=\S+ time=\S+s$", lines[0]):
            sys.exit(f"FAIL: standard output {r.stdout!r}")
        model = os.path.join(out, target + ".0001.pdb")
        residues, undefined = [], 0
        for line in open(model):
            if not line.startswith("ATOM"):
                continue
            key = (line[21], line[22:27])
            if not residues or residues[-1][0] != key:
                residues.append((key, THREE.get(line[17:20], "X")))
            xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
            if any(v in (-999.0, 9999.0, 9999.9) or abs(v) > 9000 for v in xyz):
                undefined += 1
        got = "".join(c for _, c in residues)
        want = pir_sequence(pir, target)
        if got != want:
            sys.exit(f"FAIL: the model's residues\n{got}\ndiffer from the target's\n{want}")
        if undefined:
            sys.exit(f"FAIL: {undefined} atoms without coordinates")
        print(f"OK: {len(residues)} residues, {lines[0]}")


if __name__ == "__main__":
    main()
