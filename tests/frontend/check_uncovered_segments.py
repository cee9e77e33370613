#!/usr/bin/env python3
"""korvanel-model places the residues that no template covers: a long loop
stays within a compact coil's reach of the covered residues on either side
(not a hairpin into the solvent), each segment that no template covers is
tried in other places after the final minimization and moved only to a
place of lower objective, and two models of one run differ there while
they agree where the template gives the coordinates.

Fixture: the template of tests/data/cispro/ (residues 2-60 of chain A of
3a5p) and a target with its sequence, six more residues at the N-terminus
and twenty between the template's residues 26 and 27 (a loop of Ser, Gly
and polar residues, which its restraints leave free; built from internal
coordinates, it reaches 30 A out from the chain, and so it stays without
bounds on its distance from the residues on either side).

Checked here, on both models: no main-chain bond longer than 2 A, no
inverted C-alpha; no C-alpha of the loop farther than LOOP_REACH from both
C-alpha atoms beside it; every move the program reports lowers the
objective around the segment and at least one segment moves; the two
models' C-alpha atoms differ by more than 2 A (RMS) over the residues no
template covers and by less than 1 A over the others.

usage: check_uncovered_segments.py PROGRAM ROOT"""
import gzip
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

from chain_fixture import chain_faults, residues

TEMPLATE = "VWSVQIVDNAGLGANLALYPSGNSSTVPRYVTVTGYAPITFSEIGPKTVHQSWYITVHN"
HEAD = "MSEKTE"
LOOP = "GDGSGKEATDGSNGKTEGSG"
SPLIT = 25  # the loop follows the template's 25th residue of the alignment (Ser26)
LOOP_REACH = 20.0  # A; the hairpin built without bounds reaches 30 A


def rms(pairs):
    return math.sqrt(sum(math.dist(a, b) ** 2 for a, b in pairs) / len(pairs))


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    target = HEAD + TEMPLATE[:SPLIT] + LOOP + TEMPLATE[SPLIT:]
    row = "-" * len(HEAD) + TEMPLATE[:SPLIT] + "-" * len(LOOP) + TEMPLATE[SPLIT:]
    # Residue numbers of the model (from 1): the uncovered ones, and the
    # covered residues on either side of the loop.
    uncovered = set(range(1, len(HEAD) + 1)) | set(range(len(HEAD) + SPLIT + 1, len(HEAD) + SPLIT + len(LOOP) + 1))
    anchors = (len(HEAD) + SPLIT, len(HEAD) + SPLIT + len(LOOP) + 1)
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_segments_") as work:
        with gzip.open(os.path.join(data, "3a5p_A.pdb.gz"), "rb") as f, open(os.path.join(work, "3a5p_A.pdb"),
                                                                               "wb") as g:
            shutil.copyfileobj(f, g)
        with open(os.path.join(work, "segs.pir"), "w") as f:
            f.write(f">P1;segs\nsequence:segs:1:A:{len(target)}:A::::\n{target}*\n\n"
                    f">P1;3a5pA\nstructureX:3a5p_A:2:A:60:A::::\n{row}*\n")
        r = subprocess.run([program, os.path.join(work, "segs.pir"), "segs", "--atom-dir", work, "--out-dir", work,
                            "--fast", "--seed", "7", "--models", "2"], capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            failures.append(f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        moves = re.findall(r"which no template covers, moved \(objective around them ([-\d.]+) -> ([-\d.]+)\)",
                           r.stderr)
        if not moves:
            failures.append("no segment that no template covers was moved in either model")
        for before, after in moves:
            if not float(after) < float(before):
                failures.append(f"a segment was moved to a place of objective {after}, not below {before}")
        models = []
        for k in (1, 2):
            path = os.path.join(work, f"segs.000{k}.pdb")
            if not os.path.exists(path):
                failures.append(f"no model {k}")
                continue
            res = residues(path)
            models.append(dict(res))
            failures += [f"model {k}: {f}" for f in chain_faults(res)]
            m = dict(res)
            for n in range(anchors[0] + 1, anchors[1]):
                reach = min(math.dist(m[n]["CA"], m[a]["CA"]) for a in anchors)
                if reach > LOOP_REACH:
                    failures.append(f"model {k}: C-alpha of loop residue {n} {reach:.1f} A from the residues on "
                                    f"either side of the loop")
        if len(models) == 2:
            a, b = models
            free = [(a[n]["CA"], b[n]["CA"]) for n in sorted(uncovered)]
            held = [(a[n]["CA"], b[n]["CA"]) for n in a if n not in uncovered]
            if rms(free) <= 2.0:
                failures.append(f"the two models differ by {rms(free):.2f} A (RMS) where no template covers them")
            if rms(held) >= 1.0:
                failures.append(f"the two models differ by {rms(held):.2f} A (RMS) where the template covers them")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"{len(moves)} segments moved to lower objective; the loop stays beside the chain; the models differ "
              "where no template covers them")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
