#!/usr/bin/env python3
"""korvanel-model never gives a model whose main-chain bonds are stretched
without a word: every N-CA, CA-C and C-N bond (to the next residue of the
chain) of the model written is within 0.1 A of the mean length of the
parameter library's bond, or the run log names it among the model's faults
left ("fault left: ...", of which the model's line names the first few). Each case below
is run with --fast and the library's seed, one model; the second must give
one with no such bond at all.

A loop pulled taut: the target 4f47 chain A from tests/data/5kjp_A.pdb.gz
(chain A of 5kjp) through their structure-based alignment. The target's
entry goes on from Cys74 to Asp97 (its structure lacks the residues
between, which the alignment cannot tell from a deletion), so the model
joins two ends that the template places 23 A apart through the six
residues taken out of the template's columns (56-61 of the model, which
numbers the target's residues from 1). The optimization led that loop round
the wrong side of the residues about it, pulled taut: the final
minimization and the repair left the CA-C bonds of residues 58-61 at
1.65-1.68 A (their mean 1.53 A), the N-CA bonds of 60 and 61 and the C-N
bond of 61 more than 0.1 A past theirs too, and the model was given
without a warning.

An end pulled against its neighbour: the target 3ptl chain A from
tests/data/4gi3_A.pdb.gz (chain A of 4gi3), whose model has the ends of
five insertions taken out of the template's columns (residue 15, before
the loop 16-22, among them). Minimizing the insertions one at a time on the
run's restraints, the peptide flips after each, around residues anywhere
in the model, pulled residue 15 towards its template's place while residue
16 was held beyond the flip's shell: its CA-C bond was left 1.79 A long and
its peptide bond 1.56 A, in a model kept for its lower objective, without
a warning; such a minimization is undone.

usage: check_stretched_bonds.py PROGRAM ROOT"""
import math
import os
import subprocess
import sys
import tempfile

from chain_fixture import model_report

# (name, target, whether the model must have no stretched bond at all,
# alignment; the template's file is in tests/data)
CASES = [
    ("a loop pulled taut", "4f47A", False, """>P1;4f47A
sequence:4f47A::::::::
GPDALVEQRGHTLIVTMNRPSRRNALSGEMMQIMVEAWDRVDNDPDIRCCILTGAGGYFC--------------D
PSRIDALLKGRRLKKPLIAAVEGPAIAGGTEILQGTDIRVAAESAKFGISEAKWSLYPMGGSAVRLVRQIPYTVA
CDLLLTGRHITAAEAKEMGLVGHVVPDGQALTKALEIAEIIAANGPLAVQAILRTIRETEGMHENEAFKIDTRIG
IEVFLSDDAKEGPQAFAQKRKPNFQNR*

>P1;5kjpA
structureX:5kjp_A:11:A:262:A::::
EPEVLVEQRDRILIITINRPKAKNAVNAAVSRGLADAMDQLDGDAGLSVAILTGGGGSFCAGMDLKAFARGENVV
VEGRGLGFTERPPTKPLIAAVEGYALAGGTELALAADLIVAARDSAFGIPEVKRGLVAGGGGLLRLPERIPYAIA
MELALTGDNLPAERAHELGLVNVLAEPGTALDAAIALAEKITANGPLAVVATKRIITESRGWSPDTMFAEQMKIL
VPVFTSNDAKEGAIAFAERRRPRWTGT*
"""),
    ("an end pulled against its neighbour", "3ptlA", True, """>P1;3ptlA
sequence:3ptlA::::::::
AAQTNAPWGLARISSTSPGTSTYY-Y-DESAGQGSCVYVIDTGIEASHPEFEGRAQMVKTYYYSS--RDGNGHGT
HCAGTVGSR-----TYGVAKKTQLFGVKVLDDNGSGQYSTIIAGMDFVASDKNNRNCPKGVVASLSLGGGYSSS-
VNSAAARLQSSGVMVAVAAGNNNA---DARNYSPASEPSVCTVGASDRYDRRSSFSNYGSVLDIFGPGTSILSTW
IGGSTRSISGTSMATPHVAGLAAYLMTLGK-TTAASACRYIADTANKGDLSNIPFGTVNLLAYNNY-QA*

>P1;4gi3A
structureX:4gi3_A:1:A:275:A::::
--AQTVPYGIPLIKA-------DKVQAQGFKGANVKVAVLDTGIQASHPDL-NVVGGASFVAGEAYNTDGNGHGT
HVAGTVAALDNTTGVLGVAPSVSLYAVKVLNSSGSGSYSGIVSGIEWATTNG-------MDVINMSLGGASGSTA
MKQAVDNAYARGVVVVAAAGNSGSSGNTNTIGYPAKYDSVIAVGAVDSNSNRASFSSVGAELEVMAPGAGVYSTY
PTNTYATLNGTSMASPHVAGAAALILSKHPNLSASQVRNRLSSTATYL-G--SSFYYGKGLINVEAAAQ*
"""),
]
# The means (A) of korlib/parameters_heavy.lib for the main-chain bonds, by
# residue type where it differs: N-CA (NH1-CT1, glycine NH1-CT2, proline
# N-CP1), CA-C (CT1-C, CT2-C, CP1-C), C-N to a residue (NH1-C, proline N-C).
N_CA = {"GLY": 1.4569, "PRO": 1.4661}
CA_C = {"GLY": 1.5173, "PRO": 1.5271}
C_N = {"PRO": 1.3417}
LIMIT = 0.1


def stretched(path):
    """[(chain, residue number, bond, length, mean)] of the model's
    main-chain bonds more than LIMIT past their means."""
    residues, order = {}, []
    for line in open(path):
        if line.startswith("ATOM"):
            key = (line[21], line[22:27].strip())
            if key not in residues:
                residues[key] = (line[17:20], {})
                order.append(key)
            residues[key][1][line[12:16].strip()] = tuple(float(line[c:c + 8]) for c in (30, 38, 46))
    out = []
    for i, key in enumerate(order):
        name, r = residues[key]
        bonds = [("N-CA", r.get("N"), r.get("CA"), N_CA.get(name, 1.4607)),
                 ("CA-C", r.get("CA"), r.get("C"), CA_C.get(name, 1.5258))]
        if i + 1 < len(order) and order[i + 1][0] == key[0]:
            after, atoms = residues[order[i + 1]]
            bonds.append(("C-N", r.get("C"), atoms.get("N"), C_N.get(after, 1.3298)))
        for bond, a, b, mean in bonds:
            if a and b and math.dist(a, b) > mean + LIMIT:
                out.append((key[0], key[1], bond, math.dist(a, b), mean))
    return out


def run_fast(program, root, target, alignment, work):
    """korvanel-model --fast on the alignment, its templates from tests/data,
    its files in work."""
    pir = os.path.join(work, target + ".pir")
    with open(pir, "w") as f:
        f.write(alignment)
    return subprocess.run([program, pir, target, "--atom-dir", os.path.join(root, "tests", "data"), "--out-dir", work,
                           "--fast"], capture_output=True, text=True, timeout=1800)


def run_case(program, root, name, target, none, alignment, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_stretched_") as work:
        r = run_fast(program, root, target, alignment, work)
        model = os.path.join(work, target + ".0001.pdb")
        if r.returncode != 0 or not os.path.exists(model):
            failures.append(f"{name}: the run ended with status {r.returncode}: {r.stderr[-2000:]}")
            return
        warning = model_report(work, target)
        bonds = stretched(model)
        for chain, number, bond, length, mean in bonds:
            named = f"main-chain bond {bond} of residue {number}:{chain} {length:.2f} A long" in warning
            if none or not named:
                said = "named" if named else "not named"
                failures.append(f"{name}: bond {bond} of residue {number}:{chain} {length:.3f} A long, "
                                f"{length - mean:.3f} A past its mean, {said} among the faults left")
        print(f"{name}: {target}.0001.pdb has {len(bonds)} main-chain bonds more than {LIMIT} A past their means; "
              f"the run log: '{warning}'")


def main():
    program, root = sys.argv[1], sys.argv[2]
    failures = []
    for name, target, none, alignment in CASES:
        run_case(program, root, name, target, none, alignment, failures)
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("OK: every main-chain bond more than 0.1 A past its mean is named among the model's faults left")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
