#!/usr/bin/env python3
"""korvanel-model derives each restraint set of a run once: the target is the
template of tests/data/cispro/ (residues 2-60 of chain A of 3a5p) with
TYTHEV inserted between its 40th and 41st residues, ends that the template
places 3.8 A apart. With seed 8121 and three models, models 2 and 3 tangle
there and have those ends taken out of the template's columns: the parent
derives the run's restraints, model 2's process the restraints without the
ends, which model 3's process reads from it, and both get the run's back
without deriving them again. Where no scratch file can be kept (the
temporary directory unusable) every model's process derives them itself,
and the models are the same, byte for byte but for the time of writing.

usage: check_shared_restraints.py PROGRAM ROOT"""
import os
import re
import sys
import tempfile

from chain_fixture import blocked_temporary_directory, finish, insertion_fixture, model_from_template, model_lines

TAKEN_OUT = "taken out of the columns of template t1"
DERIVING = "] deriving the restraints"


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms, target, template, first, last = insertion_fixture(root)
    options = ("--models", "3", "--seed", "8121", "--jobs", "1")
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_shared_") as work:
        shared, alone = os.path.join(work, "shared"), os.path.join(work, "alone")
        os.makedirs(shared)
        os.makedirs(alone)
        r = model_from_template(program, shared, atoms, target, template, first, last, options)
        kept = dict(os.environ)
        os.environ.update(blocked_temporary_directory(work))
        try:
            r2 = model_from_template(program, alone, atoms, target, template, first, last, options)
        finally:
            os.environ.clear()
            os.environ.update(kept)
        for what, p in (("", r), (" without a usable temporary directory", r2)):
            if p.returncode != 0:
                print(f"FAIL: korvanel-model{what} ended with status {p.returncode}: {p.stderr[-2000:]}")
                return 1
        taken = {int(m.group(1)) for m in re.finditer(r"model (\d+): target residues? .*" + TAKEN_OUT, r.stderr)}
        if taken != {2, 3}:
            failures.append(f"the fixture no longer has models 2 and 3 with their ends taken out (models {sorted(taken)})")
        if r.stderr.count(DERIVING) != 2:
            failures.append(f"the restraints derived {r.stderr.count(DERIVING)} times, not twice (the run's and those "
                            "without the ends, once)")
        if r2.stderr.count(DERIVING) != 5:
            failures.append(f"without a usable temporary directory the restraints derived {r2.stderr.count(DERIVING)} "
                            "times, not 5 (the run's, and each tangled model's own and the run's again)")
        for k in (1, 2, 3):
            name = f"target.{k:04d}.pdb"
            if model_lines(os.path.join(shared, name)) != model_lines(os.path.join(alone, name)):
                failures.append(f"{name} differs where the restraints were derived in every model's process")
    return finish(failures, "the restraints derived twice (5 times without scratch files), the same three models")


if __name__ == "__main__":
    sys.exit(main())
