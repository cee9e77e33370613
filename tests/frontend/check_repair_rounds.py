#!/usr/bin/env python3
"""korvanel-model repairs a model whose geometry check finds a fault: the
residue is built again and minimized, and the model written has the fault no
more.

Fixture: the template of tests/data/cispro/ (residues 2-60 of chain A of
3a5p) with the side chain of Tyr55 mirrored through the plane of its N, CA
and C atoms, so that its C-alpha is inverted (a D residue); the target is
the template's own sequence, so that every coordinate is copied and the
restraints from the template hold the residue inverted. The optimization
turns most such residues back by itself; this one (a buried aromatic ring
held by many template distances) stays inverted through the final
minimization, the check finds it and the repair rounds build it (and, in a
later round, its neighbours) again.

Checked here from the coordinates: the template's residue is inverted, no
C-alpha of the model is; the run log names the fault and its repair.

A repair that makes a fault of its own gives back the coordinates from
before it: a nanobody (the sequence of 5imm chain B) from another one
(tests/data/6ezw_B.pdb.gz, chain B of 6ezw) through the alignment that
--align makes of them. With --fast and the library's seed the model ends
with the CD and NH1 atoms of Arg72 2.06 A apart; building that residue
again and minimizing around it turns the C-alpha of Trp53 over, which two
more rounds do not mend. The model must have no inverted C-alpha.

usage: check_repair_rounds.py PROGRAM ROOT"""
import gzip
import os
import subprocess
import sys
import tempfile

RESIDUE = "55"  # Tyr55 of the template


def atoms_of(lines):
    """{(residue number, atom name): xyz} of the ATOM records."""
    out = {}
    for line in lines:
        if line.startswith("ATOM"):
            out[(line[22:26].strip(), line[12:16].strip())] = [float(line[c:c + 8]) for c in (30, 38, 46)]
    return out


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def chirality(xyz, r):
    """(N - CA) . ((C - CA) x (CB - CA)): positive for an L residue; None
    without a CB."""
    if (r, "CB") not in xyz:
        return None
    ca = xyz[(r, "CA")]
    return dot(sub(xyz[(r, "N")], ca), cross(sub(xyz[(r, "C")], ca), sub(xyz[(r, "CB")], ca)))


def mirrored(lines, r):
    """The lines with residue r's side chain reflected through the plane of
    its N, CA and C."""
    xyz = atoms_of(lines)
    ca = xyz[(r, "CA")]
    normal = cross(sub(xyz[(r, "N")], ca), sub(xyz[(r, "C")], ca))
    length = dot(normal, normal) ** 0.5
    normal = [c / length for c in normal]
    out = []
    for line in lines:
        if line.startswith("ATOM") and line[22:26].strip() == r and line[12:16].strip() not in ("N", "CA", "C", "O"):
            p = [float(line[c:c + 8]) for c in (30, 38, 46)]
            h = dot(sub(p, ca), normal)
            q = [p[i] - 2.0 * h * normal[i] for i in range(3)]
            line = line[:30] + "".join(f"{c:8.3f}" for c in q) + line[54:]
        out.append(line)
    return out


def inverted_residues(model):
    with open(model) as f:
        xyz = atoms_of(f)
    return sorted({n for (n, a) in xyz if a == "CA" and (chirality(xyz, n) or 0.0) < 0.0}, key=int)


def repair_that_makes_a_fault(program, root, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        with open(os.path.join(work, "nanobody.pir"), "w") as f:
            f.write(">P1;6ezwB\nstructureX:6ezw_B:1:B:128:B::::\n"
                    "GQVQLVQSGGGLVQAGGSLRLSCAFSGRTFSMYTMGWFRQAPGKEREFVAANRGRGLSPDIADSVNGRFTISRDN\n"
                    "AKNTLYLQMDSLKPEDTAVYYCAADLQ--YGSSWPQRSSAEYDYWGQGTTVTVSS*\n\n"
                    ">P1;5immB\nsequence:5immB::::::::\n"
                    "-QVQLVESGGGLVQAGGSLRLSCAASGRTFSSYGMGWFRQAPGKEREFVAAIRWNGGSTYYADSVKGRFTISRDN\n"
                    "AKNTVYLQMNSLKPEDTAVYYCAAGRWDKYGSSFQD----EYDYWGQGTQVTVSS*\n")
        r = subprocess.run([program, os.path.join(work, "nanobody.pir"), "5immB", "--atom-dir",
                            os.path.join(root, "tests", "data"), "--out-dir", work, "--fast"], capture_output=True,
                           text=True, timeout=1200)
        model = os.path.join(work, "5immB.0001.pdb")
        if r.returncode != 0 or not os.path.exists(model):
            failures.append(f"nanobody: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return
        inverted = inverted_residues(model)
        if inverted:
            failures.append(f"nanobody: inverted C-alpha atoms in the model: residues {inverted} ({r.stdout.strip()})")
        if "made a fault of its own" not in r.stdout:
            print("nanobody: the repair no longer makes a fault of its own here, so the fixture does not reach the "
                  "coordinates given back")


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    failures = []
    repair_that_makes_a_fault(program, root, failures)
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        with gzip.open(os.path.join(data, "3a5p_A.pdb.gz"), "rt") as f:
            lines = mirrored(f.read().splitlines(keepends=True), RESIDUE)
        with open(os.path.join(work, "3a5p_A.pdb"), "w") as f:
            f.writelines(lines)
        v = chirality(atoms_of(lines), RESIDUE)
        if v is None or v >= 0:
            failures.append(f"the template's residue {RESIDUE} is not inverted ({v})")
        sequence = "VWSVQIVDNAGLGANLALYPSGNSSTVPRYVTVTGYAPITFSEIGPKTVHQSWYITVHN*"
        with open(os.path.join(work, "repair.pir"), "w") as f:
            f.write(f">P1;mirr\nsequence:mirr:2:A:60:A::::\n{sequence}\n\n"
                    f">P1;3a5pA\nstructureX:3a5p_A:2:A:60:A::::\n{sequence}\n")
        r = subprocess.run([program, os.path.join(work, "repair.pir"), "mirr", "--atom-dir", work, "--out-dir", work,
                            "--fast", "--seed", "7"], capture_output=True, text=True, timeout=1200)
        if r.returncode != 0:
            failures.append(f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        model = os.path.join(work, "mirr.0001.pdb")
        if os.path.exists(model):
            inverted = inverted_residues(model)
            if inverted:
                failures.append(f"inverted C-alpha atoms in the model: residues {inverted}")
        else:
            failures.append("no model")
        log_path = os.path.join(work, "mirr.log")
        log = open(log_path).read() if os.path.exists(log_path) else ""
        fault = f"inverted C-alpha of residue {RESIDUE}:A"
        if fault not in log:
            failures.append(f"the run log does not name the fault '{fault}': the fixture no longer reaches the "
                            "repair (the optimization turned the residue back by itself)")
        if f"{fault}, repaired" not in log:
            failures.append(f"the run log does not report the repair of '{fault}'")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"the inverted C-alpha of residue {RESIDUE} copied from the template is found and repaired; a repair "
              "that makes a fault of its own is given back")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
