#!/usr/bin/env python3
"""Runs the README's main command on examples/ (with --fast, two models,
seed 3) and checks the models: the program ends with status 0, prints one
line per model, and writes PDB files holding every residue of the target's
alignment entry, in order, with no undefined coordinate. The same seed gives
the same first model again; another seed, and the second model of a run,
give other coordinates. Also checks the fixed command line's refusals
(status 1 and a message).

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


def check_refusals(prog, cwd, pir):
    bad = [[], ["only.pir"], ["a.pir", "T", "extra"], ["a.pir", "T", "--models", "0"],
           ["a.pir", "T", "--models", "x"], ["a.pir", "T", "--seed"], ["a.pir", "T", "--bogus"],
           ["a.pir", "T", "--out-dir="], ["a.pir", "dir/T"]]
    for args in bad:
        r = run(prog, args, cwd)
        if r.returncode != 1 or "korvanel-model: error:" not in r.stderr or r.stdout:
            sys.exit(f"FAIL: {args} gave status {r.returncode}, stderr {r.stderr!r}, stdout {r.stdout!r}")
    for args in (["missing.pir", "T"], [pir, "NOSUCH"]):
        r = run(prog, args + ["--out-dir", cwd], cwd)
        if r.returncode != 1 or "error:" not in r.stderr or r.stdout:
            sys.exit(f"FAIL: {args} gave status {r.returncode}: {r.stderr!r}")


def main():
    prog, examples = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pir = os.path.join(examples, "1x25_A-3quw_A.pir")
    target = "1x25A"
    with tempfile.TemporaryDirectory() as tmp:
        check_refusals(prog, tmp, pir)
        out = os.path.join(tmp, "models")
        r = run(prog, [pir, target, "--fast", "--models", "2", "--seed", "3", "--out-dir", out], examples)
        if r.returncode != 0:
            sys.exit(f"FAIL: status {r.returncode}\n{r.stderr}")
        lines = r.stdout.splitlines()
        if len(lines) != 2 or not all(re.match(
                rf"^{target}\.000{k}\.pdb objective=\S+ psz=\S+ time=\S+s$", line) for k, line in zip((1, 2), lines)):
            sys.exit(f"FAIL: standard output {r.stdout!r}")
        want = pir_sequence(pir, target)
        atoms = {}
        for k in (1, 2):
            model = os.path.join(out, f"{target}.000{k}.pdb")
            residues, undefined, atoms[k] = [], 0, []
            for line in open(model):
                if not line.startswith("ATOM"):
                    continue
                atoms[k].append(line[:66])
                key = (line[21], line[22:27])
                if not residues or residues[-1][0] != key:
                    residues.append((key, THREE.get(line[17:20], "X")))
                xyz = [float(line[30:38]), float(line[38:46]), float(line[46:54])]
                if any(v in (-999.0, 9999.0, 9999.9) or abs(v) > 9000 for v in xyz):
                    undefined += 1
            got = "".join(c for _, c in residues)
            if got != want:
                sys.exit(f"FAIL: the residues of model {k}\n{got}\ndiffer from the target's\n{want}")
            if undefined:
                sys.exit(f"FAIL: {undefined} atoms of model {k} without coordinates")
        if atoms[1] == atoms[2]:
            sys.exit("FAIL: the two models of one run are the same")
        for seed, same in ((3, True), (4, False)):
            again = os.path.join(tmp, f"seed{seed}")
            r = run(prog, [pir, target, "--fast", "--seed", str(seed), "--out-dir", again], examples)
            if r.returncode != 0:
                sys.exit(f"FAIL: seed {seed}: status {r.returncode}\n{r.stderr}")
            other = [l[:66] for l in open(os.path.join(again, target + ".0001.pdb")) if l.startswith("ATOM")]
            if (other == atoms[1]) != same:
                sys.exit(f"FAIL: seed {seed} gave {'another' if same else 'the same'} model as seed 3")
        print(f"OK: {len(want)} residues; {lines[0]}; seeds repeat and differ")


if __name__ == "__main__":
    main()
