#!/usr/bin/env python3
"""korvanel-model keeps a template's cis proline only where the target has a
proline: a template cis peptide bond before a residue that the target does
not have as proline becomes trans in the model.

Fixture (tests/data/cispro/): residues 2-60 of chain A of 3a5p, whose
peptide bonds before Pro21 and Pro47 are cis (Gly46-Pro47); the target is
the template's own sequence with Pro47 changed to Ile, so that every
coordinate of the main chain is copied, the cis bond 46-47 included.

Two models (different random starts, the whole protocol): the bond before
Pro21 stays cis, the bond Gly46-Ile47 is trans, and no other bond is cis or
twisted; the run log names Ile47, and no other residue, as built again
after the copied cis bond at each model's start. Omega (CA-C-N-CA) is computed here from the model's coordinates.

Second fixture (tests/data/cispro/cascade.pir): residues 55-110 of chain A
of 4g78, whose bond Val65-Pro66 is cis, with Pro66 changed to Ser. Ser66 is
built again; the bond after it then joins a residue built from internal
coordinates to one copied from the template, and whatever its omega reads
there, Val67 keeps its template's place: the run log names Ser66 alone, and
the model's bonds are trans.

Third case, two templates made from the first fixture: one with Pro47
given as an alanine (a cis bond between two non-prolines), the other the
same with every atom from residue 47 on turned by 180 degrees about the
bond C46-N47 (the bond trans). One template's cis bond among the other's
trans does not hold: the model's bond Gly46-Ile47 is trans (with seed 6
the model kept it cis while either template's cis sufficed); from the
first of them alone, the bond is cis.

Made trans, the bond leaves Ile47 with the phi/psi that the proline's ring
and the cis bond gave the main chain around it (phi about 156, psi 112: no
allowed region of an isoleucine), which no minimization leaves; the
model's check flips a peptide plane beside it. Every residue of the models
but the glycines and prolines then lies in an allowed region (boxes below).
Nor do the phi/psi restraints that the templates give on either side of the
cis bond hold there: with them the trans bond left the N-CA-C angle of
Ile47 folded to 94 degrees (N..C 2.12 A); no residue of either fixture's
models has its N and C atoms closer than 2.2 A.

usage: check_cis_proline.py PROGRAM ROOT"""
import gzip
import math
import os
import shutil
import subprocess
import sys
import tempfile


def residues(path):
    """[(residue number, residue name, {atom: xyz})] of a PDB file's ATOM records."""
    out, key = [], None
    for line in open(path):
        if not line.startswith("ATOM"):
            continue
        k = (line[21], line[22:27])
        if k != key:
            out.append((line[22:26].strip(), line[17:20], {}))
            key = k
        out[-1][2][line[12:16].strip()] = [float(line[c:c + 8]) for c in (30, 38, 46)]
    return out


def dihedral(p0, p1, p2, p3):
    sub = lambda a, b: [a[i] - b[i] for i in range(3)]
    cross = lambda a, b: [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]
    dot = lambda a, b: sum(a[i] * b[i] for i in range(3))
    b0, b1, b2 = sub(p1, p0), sub(p2, p1), sub(p3, p2)
    n1, n2 = cross(b0, b1), cross(b1, b2)
    m = cross(b1, n1)
    return math.degrees(math.atan2(dot(m, n2) / math.sqrt(dot(b1, b1)), dot(n1, n2)))


# Allowed (phi, psi) regions of residues other than glycine and proline,
# degrees, bounds included: right-handed helix, beta, left-handed helix.
ALLOWED = [((-170, -35), (-90, 50)), ((-180, -40), (50, 180)), ((-180, -40), (-180, -150)), ((35, 95), (-40, 100))]


def outliers(path):
    """{residue number: (name, phi, psi)} of the residues other than glycine
    and proline outside the allowed regions."""
    r = residues(path)
    out = {}
    for i in range(1, len(r) - 1):
        if r[i][1] in ("GLY", "PRO"):
            continue
        phi = dihedral(r[i - 1][2]["C"], r[i][2]["N"], r[i][2]["CA"], r[i][2]["C"])
        psi = dihedral(r[i][2]["N"], r[i][2]["CA"], r[i][2]["C"], r[i + 1][2]["N"])
        if not any(p0 <= phi <= p1 and q0 <= psi <= q1 for (p0, p1), (q0, q1) in ALLOWED):
            out[r[i][0]] = (r[i][1], round(phi), round(psi))
    return out


def folded(path):
    """{residue number: N..C distance} of the residues whose N-CA-C angle is
    folded (N and C closer than 2.2 A; real angles of 105-118 degrees put
    them 2.4-2.5 A apart)."""
    out = {}
    for n, _, a in residues(path):
        if "N" in a and "C" in a:
            d = math.dist(a["N"], a["C"])
            if d < 2.2:
                out[n] = round(d, 3)
    return out


def omegas(path):
    """{number of the residue after the bond: (its name, omega)}."""
    r = residues(path)
    return {r[i + 1][0]: (r[i + 1][1], dihedral(r[i][2]["CA"], r[i][2]["C"], r[i + 1][2]["N"], r[i + 1][2]["CA"]))
            for i in range(len(r) - 1)}


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    failures = []
    # The fixture as it is: the two cis bonds of the template.
    with tempfile.TemporaryDirectory(prefix="korvanel_cispro_") as work:
        template = os.path.join(work, "3a5p_A.pdb")
        with gzip.open(os.path.join(data, "3a5p_A.pdb.gz"), "rb") as f, open(template, "wb") as g:
            shutil.copyfileobj(f, g)
        cis = sorted(n for n, (_, w) in omegas(template).items() if abs(w) < 30)
        if cis != ["21", "47"]:
            failures.append(f"the template's cis bonds are before residues {cis}, not 21 and 47")
        r = subprocess.run([program, os.path.join(data, "cispro.pir"), "cisP", "--atom-dir", data, "--out-dir", work,
                            "--models", "2", "--seed", "5"], capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            failures.append(f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        # Ile47 alone is built again after a copied cis bond, in each model.
        rebuilt = [x.split("] ", 1)[-1] for x in r.stderr.splitlines() if "the template's cis peptide bond" in x]
        if len(rebuilt) != 2 or any(not x.startswith("residue 47:A built again") for x in rebuilt):
            failures.append(f"the residues built again after a copied cis bond are not Ile47 once a model: {rebuilt}")
        for k in (1, 2):
            path = os.path.join(work, f"cisP.000{k}.pdb")
            if not os.path.exists(path):
                failures.append(f"no model {k}")
                continue
            w = omegas(path)
            if w.get("21", ("", 0))[0] != "PRO" or abs(w["21"][1]) >= 30:
                failures.append(f"model {k}: the bond before Pro21 is not cis: {w.get('21')}")
            if w.get("47", ("", 0))[0] != "ILE" or abs(w["47"][1]) <= 150:
                failures.append(f"model {k}: the bond Gly46-Ile47 (a cis proline in the template) is not trans: "
                                f"{w.get('47')}")
            others = {n: round(x) for n, (_, x) in w.items() if n not in ("21", "47") and abs(x) <= 150}
            if others:
                failures.append(f"model {k}: cis or twisted bonds before residues {others}")
            bad = outliers(path)
            if bad:
                failures.append(f"model {k}: residues outside the allowed phi/psi regions: {bad}")
            if folded(path):
                failures.append(f"model {k}: residues with a folded N-CA-C angle (N..C, A): {folded(path)}")
    # A residue built again does not bring the next one with it.
    with tempfile.TemporaryDirectory(prefix="korvanel_cispro_") as work:
        with gzip.open(os.path.join(data, "4g78_A.pdb.gz"), "rb") as f, open(os.path.join(work, "4g78_A.pdb"),
                                                                             "wb") as g:
            shutil.copyfileobj(f, g)
        r = subprocess.run([program, os.path.join(data, "cascade.pir"), "casS", "--atom-dir", work, "--out-dir", work,
                            "--fast", "--seed", "5"], capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            failures.append(f"korvanel-model (second fixture) ended with status {r.returncode}: {r.stderr[-2000:]}")
        rebuilt = [x.split("] ", 1)[-1] for x in r.stderr.splitlines() if "the template's cis peptide bond" in x]
        if len(rebuilt) != 1 or not rebuilt[0].startswith("residue 66:A built again"):
            failures.append(f"the residues built again after the copied cis bond 65-66 are not Ser66 alone: {rebuilt}")
        path = os.path.join(work, "casS.0001.pdb")
        if os.path.exists(path):
            w = {n: round(x) for n, (_, x) in omegas(path).items() if abs(x) <= 150}
            if w:
                failures.append(f"second fixture: cis or twisted bonds before residues {w}")
            if folded(path):
                failures.append(f"second fixture: residues with a folded N-CA-C angle (N..C, A): {folded(path)}")
        else:
            failures.append("second fixture: no model")
    # One template's non-proline cis bond among another's trans bond.
    with tempfile.TemporaryDirectory(prefix="korvanel_cispro_") as work:
        with gzip.open(os.path.join(data, "3a5p_A.pdb.gz"), "rt") as f:
            lines = f.read().splitlines()
        number = lambda line: int(line[22:26])
        xyz = lambda line: [float(line[c:c + 8]) for c in (30, 38, 46)]
        alanine = []
        for line in lines:
            if line.startswith("ATOM") and number(line) == 47:
                if line[12:16] in (" CG ", " CD "):
                    continue
                line = line[:17] + "ALA" + line[20:]
            alanine.append(line)
        c46 = next(xyz(x) for x in alanine if x.startswith("ATOM") and number(x) == 46 and x[12:16] == " C  ")
        n47 = next(xyz(x) for x in alanine if x.startswith("ATOM") and number(x) == 47 and x[12:16] == " N  ")
        axis = [b - a for a, b in zip(c46, n47)]
        axis = [a / math.sqrt(sum(b * b for b in axis)) for a in axis]
        turned = []
        for line in alanine:
            if line.startswith("ATOM") and number(line) >= 47 and not (number(line) == 47 and line[12:16] == " N  "):
                v = [a - b for a, b in zip(xyz(line), c46)]
                d = sum(a * b for a, b in zip(v, axis))
                line = line[:30] + "%8.3f%8.3f%8.3f" % tuple(2 * d * a - b + c for a, b, c in zip(axis, v, c46)) + line[54:]
            turned.append(line)
        for name, rows in (("cisA.pdb", alanine), ("cisB.pdb", turned)):
            with open(os.path.join(work, name), "w") as f:
                f.write("\n".join(rows) + "\n")
        target = "VWSVQIVDNAGLGANLALYPSGNSSTVPRYVTVTGYAPITFSEIGIKTVHQSWYITVHN"
        row = target[:45] + "A" + target[46:]
        pir = os.path.join(work, "two.pir")
        with open(pir, "w") as f:
            f.write(f">P1;cisT\nsequence:cisT:2:A:60:A::::\n{target}*\n\n>P1;cisA\nstructureX:cisA:2:A:60:A::::\n"
                    f"{row}*\n\n>P1;cisB\nstructureX:cisB:2:A:60:A::::\n{row}*\n")
        given = [round(omegas(os.path.join(work, n))["47"][1]) for n in ("cisA.pdb", "cisB.pdb")]
        if abs(given[0]) >= 30 or abs(given[1]) <= 150:
            failures.append(f"third case: the templates' bonds 46-47 are {given}, not cis and trans")
        r = subprocess.run([program, pir, "cisT", "--atom-dir", work, "--out-dir", work, "--fast", "--seed", "6"],
                           capture_output=True, text=True, timeout=1200)
        path = os.path.join(work, "cisT.0001.pdb")
        if r.returncode != 0 or not os.path.exists(path):
            failures.append(f"third case: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        else:
            w = omegas(path)
            if abs(w["47"][1]) <= 150:
                failures.append(f"third case: the bond Gly46-Ile47 is not trans: {round(w['47'][1])}")
            if abs(w["21"][1]) >= 30:
                failures.append(f"third case: the bond before Pro21, cis in both templates, is not: {round(w['21'][1])}")
        # The non-proline cis bond of a template that no other contradicts holds.
        one = os.path.join(work, "one.pir")
        with open(one, "w") as f:
            f.write(f">P1;cisT\nsequence:cisT:2:A:60:A::::\n{target}*\n\n>P1;cisA\nstructureX:cisA:2:A:60:A::::\n"
                    f"{row}*\n")
        out = os.path.join(work, "one")
        r = subprocess.run([program, one, "cisT", "--atom-dir", work, "--out-dir", out, "--fast", "--seed", "6"],
                           capture_output=True, text=True, timeout=1200)
        path = os.path.join(out, "cisT.0001.pdb")
        if r.returncode != 0 or not os.path.exists(path):
            failures.append(f"third case, one template: korvanel-model ended with status {r.returncode}: "
                            f"{r.stderr[-2000:]}")
        elif abs(omegas(path)["47"][1]) >= 30:
            failures.append(f"third case, one template: the template's cis bond Gly46-Ala47 is not kept before Ile47: "
                            f"{round(omegas(path)['47'][1])}")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print("the template's cis proline is kept before Pro21 and not copied onto Ile47, whose phi/psi is allowed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
