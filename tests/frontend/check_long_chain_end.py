#!/usr/bin/env python3
"""korvanel-model with a long chain end that no template covers: the end
lies beside the covered residues, and the covered residues stay where the
template places them.

Fixture: the template of tests/data/cispro/ (residues 2-60 of chain A of
3a5p) and a target with its sequence and 176 more residues at the
C-terminus (residues 88-263 of chain A of 5jdd, two immunoglobulin-like
domains). Built from internal coordinates the end is a rod several hundred
A long; its bounds on the distance from the last covered residue, left to
the variable-target optimization alone, tore the covered residues out of
place (C-alpha RMS deviation from the template 3.2 A, 36 N-CA and CA-C
bonds longer than 2 A) and left the end 370 A out.

Checked here: the run succeeds; no N-CA, CA-C or C-N bond longer than
2 A and no inverted C-alpha; the covered residues' C-alpha atoms within
COVERED_RMS (RMS, after superposition) of the template's; every C-alpha
of the end within END_REACH of the last covered residue's C-alpha.

usage: check_long_chain_end.py PROGRAM ROOT"""
import gzip
import math
import os
import shutil
import subprocess
import sys
import tempfile

from chain_fixture import chain_faults, residues, superposed_rms

TEMPLATE = "VWSVQIVDNAGLGANLALYPSGNSSTVPRYVTVTGYAPITFSEIGPKTVHQSWYITVHN"
END = ("TLHITKTMKNIEVPETKTASFECEVSHFNVPSMWLKNGVEIEMSEKFKIVVQGKLHQLIIMNTSTEDSAEYTFVCGNDQVSATLTVTPIMITSMLKD"
       "INAEEKDTITFEVTVNYEGISYKWLKNGVEIKSTDKCQMRTKKLTHSLNIRNVHFGDAADYTFVAGKATSTATLYVVEA")
COVERED_RMS = 1.0  # A
END_REACH = 60.0  # A; the end's bounds allow 4.5 * 176^(1/3) + 3.8 = 29 A


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    target = TEMPLATE + END
    row = TEMPLATE + "-" * len(END)
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_long_end_") as work:
        with gzip.open(os.path.join(data, "3a5p_A.pdb.gz"), "rb") as f, open(os.path.join(work, "3a5p_A.pdb"),
                                                                               "wb") as g:
            shutil.copyfileobj(f, g)
        template = {}
        key = None
        with open(os.path.join(work, "3a5p_A.pdb")) as f:
            for line in f:
                if line.startswith("ATOM") and line[21] == "A" and line[12:16] == " CA " and line[22:27] != key:
                    key = line[22:27]
                    template[len(template)] = [float(line[c:c + 8]) for c in (30, 38, 46)]
        with open(os.path.join(work, "end.pir"), "w") as f:
            f.write(f">P1;end\nsequence:end:1:A:{len(target)}:A::::\n{target}*\n\n"
                    f">P1;3a5pA\nstructureX:3a5p_A:2:A:60:A::::\n{row}*\n")
        r = subprocess.run([program, os.path.join(work, "end.pir"), "end", "--atom-dir", work, "--out-dir", work,
                            "--fast"], capture_output=True, text=True, timeout=1200)
        path = os.path.join(work, "end.0001.pdb")
        if r.returncode != 0:
            failures.append(f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        elif not os.path.exists(path):
            failures.append("no model")
        else:
            res = residues(path)
            if len(res) != len(target):
                failures.append(f"the model has {len(res)} residues, the target {len(target)}")
            ca = [atoms["CA"] for _, atoms in res]
            covered = len(TEMPLATE)
            if len(ca) == len(target) and len(template) == covered:
                rms = superposed_rms(ca[:covered], [template[i] for i in range(covered)])
                if rms > COVERED_RMS:
                    failures.append(f"the covered residues lie {rms:.2f} A (C-alpha RMS) from the template")
                reach = max(math.dist(c, ca[covered - 1]) for c in ca[covered:])
                if reach > END_REACH:
                    failures.append(f"a C-alpha of the chain end lies {reach:.1f} A from the last covered residue")
            failures += chain_faults(res)
    for f in failures[:20]:
        print("FAIL: " + f)
    if len(failures) > 20:
        print(f"FAIL: ... and {len(failures) - 20} more")
    if not failures:
        print("the chain end lies beside the covered residues, which stay on the template; the model is sound")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
