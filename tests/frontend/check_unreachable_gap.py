#!/usr/bin/env python3
"""korvanel-model where the target's chain cannot lie as its template places
the residues on either side of a gap in the alignment, and where it can:
- a target that lacks four residues of its template, with the alignment
  closing the gap at once: the template's C-alpha atoms on either side are
  farther apart than one peptide reaches, so restraints copied across the
  gap could not all hold and would tear the chain; the run takes residues
  beside the gap out of the template's columns (and says why);
- the same deletion with the residue after it unknown (X): such a residue
  has no topology of its own and is built as the template residue it faces
  (the run log says so), with that residue's bonds and angles (built from
  the template residue's atoms alone, nothing held them together, and the
  optimization pulled them apart, its peptide bonds 30 A long), so the
  same residues as for the deletion alone go out of the template's columns;
- the same template without its residues 2-6 or 58-62, one residue left
  beyond the gap at the chain's end: that residue goes out of the template's
  columns, not the several on the inner side that the chain would otherwise
  need to reach it;
- a target with six residues inserted between two residues that its
  template joins by a peptide bond: the template places the insertion's
  ends 3.8 A apart, nearer than the ends of any loop come, so the distances
  it gives the two residues hold them where the loop cannot leave and come
  back; the loop, started on a circle out of the model between the two,
  folds the N-CA-C angle of an end (its N and C under 2.2 A apart); the
  model finds that, takes the two residues out of the template's columns
  (and says so) and has the insertion and the two residues built again and
  optimized with the residues around them, the rest of the model held (and
  no fault left there, so not the whole model built again); where that
  start builds the loop away from the template, the omega angle of the bond
  from the loop's last residue to the copied residue after it is whatever
  the two positions give, and the copied residue is not built again as
  though a template's cis bond had been copied onto it (the run log names
  no residue built again after a cis bond in any case here: none of these
  templates has one onto a residue that is not a proline);
- the same six residues inserted at another peptide bond of the template,
  one whose loop the optimization leaves untangled and whose final
  minimization still folds the N-CA-C angle of an end, the two ends held
  as near each other as the template's residues in a row: the two
  residues go out of the template's columns and are built again and
  minimized with the residues around them where the model has the loop,
  the rest held, which leaves no fault (so the model is built once, not
  twice);
- a target with ten residues inserted at a peptide bond of its template:
  the loop, started on a circle out of the model between the ends (not
  from the end before it on into the template's core, the bond to the end
  after it stretched, which tangles it about that end), closes without a
  fault, and the two residues stay in the template's columns;
- a target with two residues inserted at a peptide bond of its template
  (between Tyr37 and Ala38): of the circles out of the model the loop
  starts on the one that begins and ends nearest the atoms its first and
  last peptide bonds join (started on the one with the fewest atoms about
  it alone, it tangles here), and closes without a fault, the two residues
  kept in the template's columns;
- a target with two residues inserted at a peptide bond of its template
  that the loop can leave and come back to: the template's columns stay as
  they are (its distances place those residues better than a loop would).
In each the model is sound: no fault left after the model check, every
N-CA, CA-C and C-N bond within 0.1 A of its length, no inverted C-alpha,
no peptide twisted by 30-150 degrees, no N and C of one residue under
2.2 A apart.

Fixtures: chain A of tests/data/3c0c.pdb.gz (64 residues) as the template,
the target its sequence without residues 31-34; the template of
tests/data/cispro/ (residues 2-60 of chain A of 3a5p), the target its
sequence with TYTHEV between its 40th and 41st residues (Thr41 and Phe42,
which pack against the rest of the sheet) or between its 17th and 18th
(Lys18 and Ile19), with GSGSGSGSGS between its 15th
and 16th (Asn16 and Leu17), or with GS between its 24th and 25th (Asn25
and Ser26, at a turn).

usage: check_unreachable_gap.py PROGRAM ROOT"""
import math
import os
import re
import sys
import tempfile

from chain_fixture import chirality, dihedral, read_chain, residues, run_model, sequence

# (name, template file under tests/data, the template's residues (0-based,
# end excluded) the target lacks or the residues inserted after the
# template's residue, why the run log says they are taken out, or None
# where none are, where that is fixed: the target residues (1-based) of
# a stretch and those of it that the log names, how a model folded at an
# insertion is mended there alone (REFOLDED or MENDED, the model not built
# again whole; None: it may be built whole), and the target residue
# (1-based) made unknown (X), if any
CASES = (
    ("deletion", "3c0c.pdb.gz", (30, 34), "cannot span the distance", None, None),
    ("deletion before an unknown residue", "3c0c.pdb.gz", (30, 34), "cannot span the distance",
     ((25, 35), {30, 31, 32, 33}), None, 31),
    ("deletion beside the first residue", "3c0c.pdb.gz", (1, 6), "cannot span the distance", ((1, 12), {1}), None),
    ("deletion beside the last residue", "3c0c.pdb.gz", (57, 62), "cannot span the distance", ((47, 58), {58}),
     None),
    ("tangled insertion", os.path.join("cispro", "3a5p_A.pdb.gz"), (40, "TYTHEV"), "too close for a loop", None,
     "refolded"),
    ("insertion with an end folded by the final minimization", os.path.join("cispro", "3a5p_A.pdb.gz"),
     (17, "TYTHEV"), "too close for a loop", None, "mended"),
    ("long insertion at a peptide bond", os.path.join("cispro", "3a5p_A.pdb.gz"), (15, "GSGSGSGSGS"), None, None,
     None),
    ("short insertion at a peptide bond", os.path.join("cispro", "3a5p_A.pdb.gz"), (36, "GS"), None, None, None),
    ("insertion", os.path.join("cispro", "3a5p_A.pdb.gz"), (24, "GS"), None, None, None),
)
MENDS = {"refolded": "the insertions built again and optimized by the schedule",
         "mended": "the ends of the insertions built again and minimized"}
BUILT_WHOLE = "the whole model built again from its seed"
BUILT = "model 1: copying coordinates from the templates"
BONDS = (("N", "CA", 0, 1.458), ("CA", "C", 0, 1.525), ("C", "N", 1, 1.329))


def geometry_faults(res):
    """The faults of a model's residues (read by residues())."""
    out = []
    for k, (number, atoms) in enumerate(res):
        if all(a in atoms for a in ("N", "CA", "C", "CB")) and chirality(atoms) < 0.0:
            out.append(f"inverted C-alpha of residue {number}")
        if "N" in atoms and "C" in atoms and math.dist(atoms["N"], atoms["C"]) < 2.2:
            out.append(f"N and C of residue {number} {math.dist(atoms['N'], atoms['C']):.2f} A apart")
        after = res[k + 1][1] if k + 1 < len(res) else {}
        for a, b, step, ideal in BONDS:
            other = after if step else atoms
            if a in atoms and b in other and abs(math.dist(atoms[a], other[b]) - ideal) > 0.1:
                out.append(f"{a}-{b} bond of residue {number} {math.dist(atoms[a], other[b]):.2f} A long")
        if all(x in atoms for x in ("CA", "C")) and all(x in after for x in ("N", "CA")):
            w = abs(dihedral(atoms["CA"], atoms["C"], after["N"], after["CA"]))
            if 30.0 < w < 150.0:
                out.append(f"peptide {number}-{res[k + 1][0]} twisted (omega {w:.0f})")
    return out


def taken_residues(message):
    """The target residues a run-log line says are taken out ("target
    residue N" or "target residues N to M")."""
    m = re.match(r"target residues? (\d+)(?: to (\d+))? taken out", message)
    if not m:
        return set()
    return set(range(int(m.group(1)), int(m.group(2) or m.group(1)) + 1))


def check(program, root, name, path, gap, why, which, alone, unknown=None):
    """The failures of one case."""
    atoms = read_chain(os.path.join(root, "tests", "data", path))
    seq = sequence(atoms)
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    if isinstance(gap[1], str):
        target, template = seq[:gap[0]] + gap[1] + seq[gap[0]:], seq[:gap[0]] + "-" * len(gap[1]) + seq[gap[0]:]
    else:
        target, template = seq[:gap[0]] + "-" * (gap[1] - gap[0]) + seq[gap[1]:], seq
    if unknown is not None:
        at = [c for c, x in enumerate(target) if x != "-"][unknown - 1]
        target = target[:at] + "X" + target[at + 1:]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_gap_") as work:
        with open(os.path.join(work, "t1.pdb"), "w") as f:
            f.writelines(line for line, _ in atoms)
            f.write("END\n")
        r = run_model(program, work, target, {"t1": template}, first, last)
        if r.returncode != 0:
            return [f"korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}"]
        taken = [x.split("] ", 1)[-1] for x in r.stderr.splitlines()
                 if "taken out of the columns of template t1" in x]
        if why is None and taken:
            failures.append("residues taken out of the template's columns: " + "; ".join(taken))
        elif why is not None and not any(why in x for x in taken):
            failures.append(f"no residue beside the gap taken out of the template's columns ('{why}')")
        if which is not None:
            (lo, hi), want = which
            named = {r for x in taken for r in taken_residues(x) if lo <= r <= hi}
            if named != want:
                failures.append(f"residues {sorted(named)} of {lo}-{hi} taken out of the template's columns, not "
                                f"{sorted(want)}: " + "; ".join(taken))
        if alone and (MENDS[alone] not in r.stderr or BUILT_WHOLE in r.stderr or r.stderr.count(BUILT) != 1):
            failures.append(f"the model is not {alone} at the insertion alone (built {r.stderr.count(BUILT)} times): " +
                            "; ".join(x.split("] ", 1)[-1] for x in r.stderr.splitlines()
                                      if any(m in x for m in MENDS.values()) or BUILT_WHOLE in x or "too close" in x)
                            [-1500:])
        untwisted = [x.split("] ", 1)[-1] for x in r.stderr.splitlines() if "the template's cis peptide bond" in x]
        if untwisted:
            failures.append("residues built again as after a copied cis bond: " + "; ".join(untwisted))
        if "left after" in r.stderr:
            failures.append("faults left in the model: " +
                            "; ".join(x for x in r.stderr.splitlines() if "left after" in x)[-1500:])
        if unknown is not None and f"target residue {unknown} (X) as " not in r.stderr:
            failures.append(f"the run log does not say what target residue {unknown} (X) is built as")
        found = geometry_faults(residues(os.path.join(work, "target.0001.pdb")))
        if found:
            failures.append("the model: " + "; ".join(found))
    if not failures:
        print(f"ok, {name}:", "; ".join(taken) or "no residue taken out")
    return [f"{name}: {f}" for f in failures]


def main():
    program, root = sys.argv[1], sys.argv[2]
    failures = [f for case in CASES for f in check(program, root, *case)]
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
