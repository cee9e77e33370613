#!/usr/bin/env python3
"""korvanel-model --fast where mending a tangled insertion after the final
minimization leaves its fault: the target 5fwoA (tests/data/insertion_mend/,
chain A of 5fwo and chain B of 5niv, waters left out) has insertions whose
ends template 5nivB places too close for a loop. After the final
minimization the N-CA-C angle of residue 81 is folded, the ends of every
such insertion are taken out of the template's columns and built again
with the residues around them, and the angle is still folded there. The
model then goes on as it is (the run log says so): it is not built again
from its seed, which would repeat the variable-target optimization and the
final minimization; the repair of the finished model mends the fault, so
the model's line names no fault, and the run's restraints are derived once
in the parent and the model's own once, the run's read back for its
objective. Where the model's process can keep no file of the run's
restraints (the temporary directory unusable) it derives them again
instead, and the model is the same.

usage: check_fast_mend.py PROGRAM ROOT"""
import os
import subprocess
import sys
import tempfile

from chain_fixture import blocked_temporary_directory, finish, model_lines

LEFT = "model 1: atoms N and C of residue 81:A"
GOES_ON = "the model goes on as it was, its faults left to the repair of the finished model"
BUILT = "model 1: copying coordinates from the templates"


def run(program, data, out, env=None):
    return subprocess.run([program, os.path.join(data, "5fwo_A-5niv_B.pir"), "5fwoA", "--atom-dir", data,
                           "--out-dir", out, "--fast"], capture_output=True, text=True, env=env)


def main():
    program, root = sys.argv[1], sys.argv[2]
    data = os.path.join(root, "tests", "data", "insertion_mend")
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_mend_") as work:
        r = run(program, data, work)
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        lines = [x.split("] ", 1)[-1] for x in r.stderr.splitlines()]
        if not any(x.startswith(LEFT) and x.endswith(GOES_ON) for x in lines):
            failures.append("the fixture no longer has the mend leave the fault at residue 81 with the model going "
                            "on: " + "; ".join(x for x in lines if "left" in x or "too close" in x)[-1500:])
        built = sum(x.startswith(BUILT) for x in lines)
        if built != 1:
            failures.append(f"the model is built {built} times, not once")
        derived = sum(x == "deriving the restraints" for x in lines)
        if derived != 2:
            failures.append(f"the restraints derived {derived} times, not twice (the run's and the model's own)")
        model = [x for x in r.stdout.splitlines() if x.startswith("5fwoA.0001.pdb ")]
        if len(model) != 1 or " warning: " in model[0]:
            failures.append(f"the model's line: {model}")
        if "left after" in r.stderr:
            failures.append("faults left in the model: " + "; ".join(x for x in lines if "left after" in x)[-1500:])
        again = os.path.join(work, "again")
        r2 = run(program, data, again, blocked_temporary_directory(work))
        if r2.returncode != 0:
            failures.append(f"without a usable temporary directory korvanel-model ended with status "
                            f"{r2.returncode}: {r2.stderr[-2000:]}")
        else:
            derived = r2.stderr.count("] deriving the restraints")
            if derived != 3:
                failures.append(f"without a usable temporary directory the restraints derived {derived} times, not 3")
            if model_lines(os.path.join(again, "5fwoA.0001.pdb")) != model_lines(os.path.join(work, "5fwoA.0001.pdb")):
                failures.append("without a usable temporary directory the model differs")
    return finish(failures, "the mend left the fault at residue 81, the model went on, built once, no fault left")


if __name__ == "__main__":
    sys.exit(main())
