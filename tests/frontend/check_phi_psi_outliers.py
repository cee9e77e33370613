#!/usr/bin/env python3
"""korvanel-model's main chain where its template says little about it: a
residue (not a glycine or proline) aligned to a template glycine whose
phi/psi no other residue type takes, and a residue (a glycine and a proline
too) within two residues of a gap of the alignment (an insertion or a
deletion), and a residue (not a proline) after a template's cis bond,
lies in an allowed region of its type in the model.

Copied from the template, such a residue sits where the phi/psi restraints
of its own type have only a rare mode, or where the template's distances
belong to another chain path, or it is built again where the template's
cis bond is made trans; the model starts with the peptide plane beside a
glycine-only residue flipped, and its check of outliers keeps a flip
there (and beside a gap, and after such a bond) up to a larger rise of the
objective.

Fixtures (tests/data/rama/, real pairs of the shared data, the target's
structure not used): chain B of 5vfa as the template of 2zxj_A (Arg152 at a
template glycine with phi/psi (63, -127)); chain B of 4p7t as the template
of 2a10_D (a deletion of two and an insertion of one residue between
residues 70 and 90); chain B of 2x25 as the template of 1xo7_A (Gly97
beside an insertion of one residue); chain A of 5vet as the template of
1zlb_A (Leu19 at the template's cis proline), modelled with the library's
seed and three others: the trans bond before Leu19 starts where the
template's cis plane was, and whether the check of outliers turns it
must not depend on where the optimization happened to leave the
residues around it.

usage: check_phi_psi_outliers.py PROGRAM ROOT"""
import gzip
import os
import subprocess
import sys
import tempfile

from chain_fixture import dihedral, residues

# (alignment, target code, template file under tests/data/rama/, a target
# residue number the check covers, the start of why and the seeds, None
# the library's)
CASES = (("2zxj_A-5vfa_B.pir", "2zxjA", "5vfa.pdb.gz", 152, "template glycine", (None,)),
         ("2a10_D-4p7t_B.pir", "2a10D", "4p7t.pdb.gz", 91, "beside a gap", (None,)),
         ("1xo7_A-2x25_B.pir", "1xo7A", "2x25.pdb.gz", 97, "beside a gap", (None,)),
         ("1zlb_A-5vet_A.pir", "1zlbA", "5vet.pdb.gz", 19, "after a template cis bond", (None, 1, 16, 19)))
# Allowed (phi, psi) regions, degrees, bounds included: of residues other
# than glycine and proline the right-handed helix, beta and the left-handed
# helix; of proline its own; a glycine is allowed in the regions of the
# others, in their mirror image, and in the extended region at either sign
# of phi.
ALLOWED = [((-170, -35), (-90, 50)), ((-180, -40), (50, 180)), ((-180, -40), (-180, -150)), ((35, 95), (-40, 100))]
PROLINE = [((-110, -40), (-70, 50)), ((-110, -40), (90, 180)), ((-110, -40), (-180, -160))]
GAP_REACH = 2


def phi_psi(res, k):
    """(phi, psi) of residue k of residues() (None at a chain end)."""
    if k <= 0 or k + 1 >= len(res):
        return None
    prv, atoms, nxt = res[k - 1][1], res[k][1], res[k + 1][1]
    return (dihedral(prv["C"], atoms["N"], atoms["CA"], atoms["C"]),
            dihedral(atoms["N"], atoms["CA"], atoms["C"], nxt["N"]))


def allowed(pp, letter="A"):
    def inside(boxes, phi, psi):
        return any(p0 <= phi <= p1 and q0 <= psi <= q1 for (p0, p1), (q0, q1) in boxes)
    if letter == "P":
        return inside(PROLINE, *pp)
    if letter == "G":
        return inside(ALLOWED, *pp) or inside(ALLOWED, -pp[0], -pp[1]) or (abs(pp[0]) >= 60 and abs(pp[1]) >= 150)
    return inside(ALLOWED, *pp)


def read_pir(path):
    """[(code, header, row)] of a PIR file."""
    out, code, header, row = [], None, None, ""
    for line in open(path):
        line = line.rstrip("\n")
        if line.startswith(">P1;"):
            code, header, row = line[4:], None, ""
        elif code and header is None:
            header = line
        elif code:
            row += line.strip()
            if row.endswith("*"):
                out.append((code, header, row[:-1]))
                code = None
    return out


def checked_residues(target_row, template_row, template):
    """{target residue index (0-based): why} of the residues the check
    covers; template: residues() of the template's chain, in the row's order."""
    at, j = [], 0
    for a, b in zip(target_row, template_row):
        if a != "-":
            at.append((a, b, j if b != "-" else None))
        j += b != "-"
    # A break beside target residue k: k uncovered, or k and k+1 covered by
    # template residues that do not follow each other.
    broken = [t is None for _, _, t in at]
    for k in range(len(at) - 1):
        if at[k][2] is not None and at[k + 1][2] is not None and at[k + 1][2] != at[k][2] + 1:
            broken[k] = broken[k + 1] = True
    out = {}
    for k, (a, b, t) in enumerate(at):
        if t is None:
            continue
        if b == "G" and a not in "GP":
            pp = phi_psi(template, t)
            if pp and not allowed(pp):
                out[k] = f"template glycine at ({pp[0]:.0f}, {pp[1]:.0f})"
                continue
        if any(broken[max(k - GAP_REACH, 0):k + GAP_REACH + 1]):
            out[k] = "beside a gap"
        elif a != "P" and t > 0 and abs(dihedral(template[t - 1][1]["CA"], template[t - 1][1]["C"], template[t][1]["N"],
                                                 template[t][1]["CA"])) < 30.0:
            out[k] = "after a template cis bond"
    return out


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "rama")
    failures, checked = [], 0
    for pir, code, template_file, number, kind, seeds in CASES:
        entries = read_pir(os.path.join(data, pir))
        target_row, template_row = entries[0][2], entries[1][2]
        for seed in seeds:
            with tempfile.TemporaryDirectory(prefix="korvanel_rama_") as work:
                run = pir if seed is None else f"{pir} (seed {seed})"
                first = int(entries[1][1].split(":")[2])
                path = os.path.join(work, "template.pdb")
                with gzip.open(os.path.join(data, template_file), "rt") as f, open(path, "w") as g:
                    g.write(f.read())
                template = [r for r in residues(path) if r[0] >= first]
                which = checked_residues(target_row, template_row, template)
                k = number - int(entries[0][1].split(":")[2])
                if not which.get(k, "").startswith(kind):
                    failures.append(f"{pir}: residue {number} is not covered as {kind}: {which.get(k)}")
                r = subprocess.run([program, os.path.join(data, pir), code, "--atom-dir", data, "--out-dir", work,
                                    "--fast"] + ([] if seed is None else ["--seed", str(seed)]),
                                   capture_output=True, text=True, timeout=1200)
                if r.returncode != 0:
                    failures.append(f"{run}: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
                    continue
                model = residues(os.path.join(work, code + ".0001.pdb"))
                started = [line for line in r.stderr.splitlines() if "give only as glycines" in line]
                if kind == "template glycine" and not any(f" {number}:" in line for line in started):
                    failures.append(f"{run}: residue {number} does not start with a peptide plane beside it flipped: "
                                    f"{started}")
                letters = [c for c in target_row if c != "-"]
                for k, why in sorted(which.items()):
                    pp = phi_psi(model, k)
                    checked += 1
                    if pp and not allowed(pp, letters[k]):
                        failures.append(f"{run}: residue {model[k][0]} ({why}) at phi/psi ({pp[0]:.0f}, {pp[1]:.0f}), "
                                        "outside the allowed regions")
    for f in failures:
        print("FAIL: " + f)
    if not failures:
        print(f"{checked} residues at glycine-only template positions, beside a gap or after a template cis bond, "
              "each in an allowed region")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
