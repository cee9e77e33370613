#!/usr/bin/env python3
"""korvanel-model never writes a model whose chain the optimization left as
it was built: the heavy chain of an antibody (1uyw chain H) from another
one's (tests/data/5awn_H.pdb.gz, chain H of 5awn) through their structure-
based alignment, whose constant domains are aligned with long gaps on both
sides. With --fast and the library's seed, models 3 and 4 once started from
coordinates where the objective's gradient did not lead downhill: the
variable-target optimization and the final minimization stopped there, model 3
with its C-terminal main chain stretched (N-CA bonds of 3.5 A) and model 4
with an objective five times the others'. Since dihedrals beside a straight
bond angle are damped, no model of this run stalls, so the run no longer
reaches the front end's restart of a model whose chain is left broken; the
check stays as a guard on the result. Each model of the run must have
every main-chain bond (N-CA, CA-C, C-N within the chain) under 2 A and an
objective under twice the lowest of the run.

usage: check_stalled_start.py PROGRAM ROOT"""
import math
import os
import re
import subprocess
import sys
import tempfile

TARGET = "1uywH"
ALIGNMENT = """>P1;1uywH
structureX:1uyw:2:H:213:H::::
-VQLQQSGPELVKPGTSVKISCKTSGYTFTEYTIHWVKEAGGKSLAWIGGIDPNSGGTNYSPNFKGKATLTVDKS
SSTAYMDLRSLSSEDSAVYFCARIY-HY-------D-GYFDVWGAGTAVTVSSAKTTAPSVYPLAPVCGDTTGSS
VTLGCLVK-------------------GYFPEPVTLTWNSGSLSSGVHT---------------FPAVLQS---D
LYTLSSSVTVTSSTWPSQSITCNVAHPA-----------------------SSTKVDKKIEPR----------*

>P1;5awnH
structureX:5awn_H:1:H:212:H::::
QVQLMQSGAQLRDPGDSLKISCKASGYNFIDYHIHWVRLAPGRGLEWMGWIDPVGGITKYAGQFQGRLSLTRDTS
TNTLFLELSRLTAGDTAVYFCARSMRPVDHGIDYSGLFVFHFWGRGSDVLVSSASTK------------------
--------GPSVFPLAPTAALGCLVKDYFPEP-----------------VTVSWNSGALTSGVHTFPAVLQSSGL
YSL-------------------------SSVVTVPSSSLGTQTYICNVNHKP-----------SNTKVDKKVE*
"""
MODELS = 4


def main_chain_breaks(path):
    """The main-chain bonds of a model longer than 2 A, as text."""
    residues, order = {}, []
    for line in open(path):
        if line.startswith("ATOM"):
            key = (line[21], line[22:27])
            if key not in residues:
                residues[key] = {}
                order.append(key)
            residues[key][line[12:16].strip()] = tuple(float(line[c:c + 8]) for c in (30, 38, 46))
    out = []
    for i, key in enumerate(order):
        r = residues[key]
        pairs = [("N", r, "CA", r), ("CA", r, "C", r)]
        if i + 1 < len(order) and order[i + 1][0] == key[0]:
            pairs.append(("C", r, "N", residues[order[i + 1]]))
        for a, ra, b, rb in pairs:
            if a in ra and b in rb and math.dist(ra[a], rb[b]) > 2.0:
                out.append(f"{a}-{b} of {key[0]}:{key[1].strip()} {math.dist(ra[a], rb[b]):.2f} A")
    return out


def main():
    program, root = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_stalled_") as work:
        pir = os.path.join(work, "antibody.pir")
        with open(pir, "w") as f:
            f.write(ALIGNMENT)
        r = subprocess.run([program, pir, TARGET, "--atom-dir", os.path.join(root, "tests", "data"), "--out-dir", work,
                            "--fast", "--models", str(MODELS), "--jobs", "2"], capture_output=True, text=True,
                           timeout=3000)
        if r.returncode != 0:
            print(r.stderr[-3000:])
            print("FAIL: the run ended with status %d" % r.returncode)
            return 1
        objectives = {m.group(1): float(m.group(2))
                      for m in re.finditer(r"^(\S+\.\d{4}\.pdb) objective=(\S+)", r.stdout, re.M)}
        if len(objectives) != MODELS:
            failures.append(f"{len(objectives)} model lines, not {MODELS}")
        lowest = min(objectives.values(), default=0.0)
        for name, value in sorted(objectives.items()):
            breaks = main_chain_breaks(os.path.join(work, name))
            if breaks:
                failures.append(f"{name}: {len(breaks)} main-chain bonds over 2 A, e.g. {', '.join(breaks[:3])}")
            if value > 2.0 * lowest:
                failures.append(f"{name}: objective {value:.1f}, the lowest of the run {lowest:.1f}")
            print(f"{name}: objective {value:.1f}, {len(breaks)} main-chain bonds over 2 A")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"OK: {MODELS} models, each with its main chain whole and an objective near the others'")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
