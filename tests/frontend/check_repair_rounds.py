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

Two atoms of one residue that neither a bond nor a bond angle joins are
checked at 2.2 A (in real structures such pairs are 2.5 A apart or more,
while the 1-3 pairs of a five-membered ring come to 2.15-2.2 A): a helical
domain (the sequence of 4dnd chain A) from tests/data/4j2c_C.pdb.gz (chain
C of 4j2c) ends with --fast and the library's seed with CB and CE of Met82
2.18 A apart, which the repair must find and mend; no such pair of any
residue of the model may be under 2.2 A (bonds and angles are found here
from the model's own distances, bonds under 1.95 A).

A repair that leaves the fault it found worse and mends nothing gives back
the coordinates from before it and names the fault once, not again as a
fault of its own: a kappa light chain (the sequence of 3eo9 chain L) from
another one (tests/data/6c6x_B.pdb.gz, chain B of 6c6x) through their
structure-based alignment, with --fast and seed 7, whose model ends with
the N-CA-C angle of residue 151 folded (N..C 2.15 A), which no step of the
repair mends.

A repair that breaks a main-chain bond gives back the coordinates from
before it, whatever it mended: an antibody heavy chain with its light chain
after it (the sequence of 5wn9 chain H) from the heavy chain of 6bzy
(tests/data/6bzy_H.pdb.gz, chain H), with --fast and seed 7953, ends its
final minimization at the evaluation limit with the N-CA-C angle of
residue 51 folded (N..C 2.19 A); building it and its neighbours again, the
whole model minimized, mends that and leaves the CA-C bond of Ser35 2.7 A
long. The model's chain may have no bond over 2 A (N-CA, CA-C, C-N to
the next residue) nor an inverted C-alpha.

A fault that the restraints themselves hold, which the repair rounds
cannot mend, is relaxed: an antibody heavy chain (the sequence of 4qyo
chain A) from tests/data/5u64_B.pdb.gz (chain B of 5u64) ends its model
with the N-CA-C angle of residue 100 folded (N..C 2.19 A); building it
and its neighbours again and minimizing folds it further (2.08 A), as the
template distances and phi/psi pairs about it pull. The run log must say
it was repaired, and no residue of the model may have its N and C atoms
under 2.2 A apart. Its model keeps main-chain angles far from their means
(a C-N-CA of about 145 degrees): every main-chain angle more than 23
degrees from its mean must be named in the run log as a fault left.

What each case reads is the model's report in the run log (its lines
">> CODE.0001.pdb: ...", every fault repaired and left): its line names at
most a few faults left, and none repaired.

usage: check_repair_rounds.py PROGRAM ROOT"""
import gzip
import math
import os
import subprocess
import sys
import tempfile

from chain_fixture import chain_faults, model_report, residues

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


FOLD_PIR = (">P1;4qyoA\nsequence:4qyoA::::::::\n"
            "QVQLQQSGDELVKPGASVKLSCTVSGFNIKDDFIHWMKQRPEQGLEWIGRIDPANGYTKYAP-KFQDKATMTADT\n"
            "SSNTAYLQLSSLASEDAAVYYCATY------------GVAYWGQGTLVTVS----A--*\n\n"
            ">P1;5u64B\nstructureX:5u64_B:1:B:119:B::::\n"
            "DVQLQESGGGSVQAGGSLRLSCVASGVTSTRPCIGWFRQA--KEREGVAVVNFR-GDSTYITDSVKGRFTISRD-\n"
            "--DTVYLQMNSLKPEDTATYYCAADVNRGGFCYIEDWYFSYWGQGTQVTVSSAAAHHH*\n")
BOND_PIR = (">P1;5wn9H\nsequence:5wn9H::::::::\n"
            "QVQLVQSGPEVKKPGASVRLSCKASGYVFTNYGVSWVRQAPGQGLEWMGWSSPYNGNTYYAQKLKARVTMTTDTS\n"
            "TNTAYMELRSLRSDDTAVYYCGRDMLGVVQAVA-GPFDSWGQGTLVTVSSASGGDTPMTQSPSSVSASVGDRVTI\n"
            "SCRASQGISNSLAWYQQKL-----------------------------GKAPQLLIYAASSLQSGVPSRFSGSGS\n"
            "GTDFTLTISSLQPEDFATYYCQQTNTFPFTFGPGTKVEVRR----------------------------------\n"
            "-----------------------------*\n\n"
            ">P1;6bzyH\nstructureX:6bzy_H:1:H:214:H::::\n"
            "EVQLLESGPGLVAPSQSLSITCTVSGFSLTSYGVHWVRQPPGKGLEWLGAIW-SAGNTNYNSALMSRLSISRDNS\n"
            "KSQVFLKMNSLQTDDTAMYYCACAPIYY---D-YTWFAYWGQGTLVTVSAA------------------------\n"
            "-------------------KTTPPSVYPLAPGSMVTLGCLVKGYFPEPV--------------------------\n"
            "-----------------------------------------TVTWNSGSLTSGVHTFPAVLQSDLYTLSSSVTVP\n"
            "SSTWPSETVTCNVAHPASSTKVDKKIVPR*\n")
MET_PIR = (">P1;4dndA\nsequence:4dndA::::::::\n"
           "----DPFFVVRGEVQKAVNTARGLYQRWCEL------EELDWTTNELRNGLRSIEWDLEDLEETIGIVEANPGKF\n"
           "KLPAGDLQERKVFVERMREAVQEMKDHMVS-*\n\n"
           ">P1;4j2cC\nstructureX:4j2c_C:1:C:109:C::::\n"
           "GAMEDPFFVVKGEVQKAVNTAQGLFQRWTELLQDPTREEIDWTTNELRNNLRSIEWDLEDLDETISIVEANPRKF\n"
           "NLDATELSIRKAFITSTRQVVRDMKDQMSTS*\n")


def run_fixture(program, root, label, pir, code, work, failures, options=()):
    """The model and its report in the run log (model_report) of a --fast
    run of the alignment text pir (templates in tests/data); the model None,
    and the run's status among the failures under label, when the run gives
    none."""
    path = os.path.join(work, code + ".pir")
    with open(path, "w") as f:
        f.write(pir)
    r = subprocess.run([program, path, code, "--atom-dir", os.path.join(root, "tests", "data"), "--out-dir", work,
                        "--fast", *options], capture_output=True, text=True, timeout=1200)
    model = os.path.join(work, code + ".0001.pdb")
    warning = model_report(work, code)
    if r.returncode != 0 or not os.path.exists(model):
        failures.append(f"{label}: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
        return None, warning
    return model, warning


def atoms_by_residue(model):
    """{residue: {atom name: xyz}} of the model's ATOM records but hydrogens."""
    residues = {}
    with open(model) as f:
        for line in f:
            if line.startswith("ATOM") and line[76:78].strip() != "H":
                residues.setdefault(line[22:27].strip(), {})[line[12:16].strip()] = [
                    float(line[c:c + 8]) for c in (30, 38, 46)]
    return residues


def close_pairs(model):
    """[(residue, atom, atom, distance)] of the atoms of one residue closer
    than 2.2 A that neither a bond (under 1.95 A) nor two bonds join."""
    out = []
    for r, xyz in atoms_by_residue(model).items():
        names = list(xyz)
        d = {(a, b): sum((xyz[a][i] - xyz[b][i]) ** 2 for i in range(3)) ** 0.5 for a in names for b in names}
        bonded = {a: {b for b in names if b != a and d[(a, b)] < 1.95} for a in names}
        for i, a in enumerate(names):
            for b in names[i + 1:]:
                if b in bonded[a] or bonded[a] & bonded[b]:
                    continue
                if d[(a, b)] < 2.2:
                    out.append((r, a, b, round(d[(a, b)], 3)))
    return out


def close_pair_within_a_residue(program, root, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        model, warning = run_fixture(program, root, "Met82", MET_PIR, "4dndA", work, failures)
        if model is None:
            return
        close = close_pairs(model)
        if close:
            failures.append(f"Met82: atoms of one residue closer than 2.2 A in the model: {close}")
        if "atoms CB and CE of residue 82:A" not in warning:
            failures.append(f"Met82: the warning does not name CB and CE of Met82, so the fixture no longer reaches "
                            f"the check (or the check misses the pair): '{warning}'")


def repair_that_leaves_the_fault_worse(program, root, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        model, warning = run_fixture(program, root, "light chain", WORSE_PIR, "3eo9L", work, failures,
                                     ("--seed", "7"))
        if model is None:
            return
        fault = "atoms N and C of residue 151:A"
        if fault not in warning:
            failures.append(f"light chain: the warning does not name the folded N-CA-C of residue 151, so the "
                            f"fixture no longer reaches the repair: '{warning}'")
            return
        named = warning.count(fault)
        if named != 1 or "a fault of its own" in warning:
            failures.append(f"light chain: the warning names the fault {named} times or calls it a fault of the "
                            f"repair's own: '{warning}'")
        if "keeps its coordinates from before it" not in warning:
            failures.append(f"light chain: the coordinates the repair left worse are kept: '{warning}'")


def repair_that_breaks_the_main_chain(program, root, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        model, warning = run_fixture(program, root, "heavy and light chain", BOND_PIR, "5wn9H", work, failures,
                                     ("--seed", "7953"))
        if model is None:
            return
        faults = chain_faults(residues(model))
        if faults:
            failures.append(f"heavy and light chain: faults of the model's chain: {faults} ('{warning}')")
        if "a main-chain bond of residue 35:A broken" not in warning:
            print("heavy and light chain: the repair no longer breaks the bond of Ser35 here, so the fixture does "
                  f"not reach the coordinates given back: '{warning}'")


WORSE_PIR = (">P1;3eo9L\nsequence:3eo9L::::::::\n"
             "D-IQMTQSPSSLSASVGDRVTITCRASKTIS-KYLAWYQQKPGKAPKLLIYSGSTLQSGVPSRFSGSGSGTDFTL\n"
             "TISSLQPEDFATYYCQQHNEYPLTFGQGTKVEIKRTVAAPSVFIFPPSDEQLKSGTASVVCLLNNFYPREAKVQW\n"
             "KV--DNALQSGNSQESVTEQDSKDSTYSLSSTLTLSKADYEKHKVYACEVTHQGLSSPVTKSFNRGE*\n\n"
             ">P1;6c6xB\nstructureX:6c6x_B:1:B:213:B::::\n"
             "DIQMTQSPSSLSASV-GDRVTITCRA-SQDINNYLSWYQQKPGKAPKPLIYYASSLETGVPSRFSGSRSGTDYTL\n"
             "TISSLQLEDFATYYCQQYNNSPYSFGQGTKVEIKRTVAAPSVFIFPPSEDQVKSGTVSVVCLLNNFYPREASVKW\n"
             "KVDGALKTGN-SQESVTEQDSK-DNTYSLSSTLTLSSTEYQSHKVYACEVTHQGLSSPVTKSFNRGE*\n")


def folded_residues(model):
    """[(residue, N..C distance)] of the residues whose N and C atoms are
    under 2.2 A apart."""
    out = []
    for r, xyz in atoms_by_residue(model).items():
        if "N" in xyz and "C" in xyz:
            d = sum((xyz["N"][i] - xyz["C"][i]) ** 2 for i in range(3)) ** 0.5
            if d < 2.2:
                out.append((r, round(d, 3)))
    return out


# The means of the main-chain angles of the parameters (degrees).
ANGLE_MEANS = {("C", "N", "CA"): 121.7, ("N", "CA", "C"): 111.2, ("CA", "C", "N"): 116.2}


def bent_main_chain_angles(model, beyond):
    """[(angle name, residue of its middle atom)] of the main-chain angles
    more than beyond degrees from their means."""
    res = atoms_by_residue(model)
    keys = list(res)
    out = []
    for i, r in enumerate(keys):
        before = res[keys[i - 1]] if i > 0 else {}
        after = res[keys[i + 1]] if i + 1 < len(keys) else {}
        for (a, b, c), mean in ANGLE_MEANS.items():
            pa = (before if (a, b) == ("C", "N") else res[r]).get(a)
            pc = (after if (b, c) == ("C", "N") else res[r]).get(c)
            pb = res[r].get(b)
            if not (pa and pb and pc):
                continue
            u = [pa[k] - pb[k] for k in range(3)]
            v = [pc[k] - pb[k] for k in range(3)]
            cos = sum(u[k] * v[k] for k in range(3)) / (sum(x * x for x in u) * sum(x * x for x in v)) ** 0.5
            if abs(math.degrees(math.acos(max(-1.0, min(1.0, cos)))) - mean) > beyond:
                out.append((f"{a}-{b}-{c}", r))
    return out


def fault_the_restraints_hold(program, root, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_repair_") as work:
        model, warning = run_fixture(program, root, "heavy chain", FOLD_PIR, "4qyoA", work, failures)
        if model is None:
            return
        folded = folded_residues(model)
        if folded:
            failures.append(f"heavy chain: residues with N and C under 2.2 A apart: {folded} ('{warning}')")
        if "atoms N and C of residue 100:A" not in warning:
            print("heavy chain: the model no longer ends with the N-CA-C of residue 100 folded, so the fixture does "
                  f"not reach the relaxed repair: '{warning}'")
        elif "atoms N and C of residue 100:A 2.19 A apart, repaired" not in warning:
            failures.append(f"heavy chain: the fold of residue 100 is not reported repaired: '{warning}'")
        bent = bent_main_chain_angles(model, 23.0)
        unnamed = [(a, r) for a, r in bent if f"bond angle {a} of residue {r}:A " not in warning]
        if unnamed:
            failures.append(f"heavy chain: bond angles far from their means not named in the warning: {unnamed} "
                            f"('{warning}')")
        if not bent:
            print("heavy chain: the model no longer has a main-chain angle far from its mean, so the fixture does not "
                  "reach the warning on bond angles")


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "cispro")
    failures = []
    repair_that_makes_a_fault(program, root, failures)
    close_pair_within_a_residue(program, root, failures)
    repair_that_leaves_the_fault_worse(program, root, failures)
    repair_that_breaks_the_main_chain(program, root, failures)
    fault_the_restraints_hold(program, root, failures)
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
              "that makes a fault of its own, leaves the fault worse or breaks a main-chain bond is given back; a "
              "close pair within Met82 is found and mended; a fold the restraints hold is relaxed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
