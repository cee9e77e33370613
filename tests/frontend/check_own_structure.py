#!/usr/bin/env python3
"""korvanel-model on a target's own structure (the project's example target,
chain A of 1x25, tests/data/1x25_A.pdb.gz, as its one template with the
same sequence): its template distances, at that identity held within
hundredths of an A, the dynamics of the default run break, and the final
minimization does not bring the model back. The default run's models
(two, from two seeds) end no higher in objective than those of --fast,
which leaves the dynamics out; the run log says which model was kept.

usage: check_own_structure.py PROGRAM ROOT"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

from chain_fixture import finish

SEQUENCE = ("SHMETVFTEKAPKPVGPYSQAIKVGNTLYVSGQIPIDPRTNEIVKGDIKVQTRQVLDNIKEIVKAAGFSLSDVAMAFVFLKDMNMFNDFNSVYAE"
            "YFKDKPPARVTVEVSRLPKDALIEIAVICSK")


def objectives(program, pir, out, options):
    """The models' objectives by name and the finished process of a run of
    two models in out."""
    r = subprocess.run([program, pir, "target", "--out-dir", out, "--models", "2", "--jobs", "2", *options],
                       capture_output=True, text=True, timeout=1800)
    found = dict(re.findall(r"^(target\.\d{4}\.pdb) objective=(\S+)", r.stdout, re.M))
    return {k: float(v) for k, v in found.items()}, r


def main():
    program, root = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_own_") as work:
        shutil.copy(os.path.join(root, "tests", "data", "1x25_A.pdb.gz"), os.path.join(work, "1x25.pdb.gz"))
        pir = os.path.join(work, "own.pir")
        with open(pir, "w") as f:
            f.write(f">P1;target\nsequence:target:-1:A:124:A::::\n{SEQUENCE}*\n\n"
                    f">P1;1x25A\nstructureX:1x25:-1:A:124:A::::\n{SEQUENCE}*\n")
        runs = {}
        for mode, options in (("default", []), ("--fast", ["--fast"])):
            runs[mode] = objectives(program, pir, os.path.join(work, mode), options)
            found, r = runs[mode]
            if r.returncode != 0 or len(found) != 2:
                failures.append(f"{mode}: status {r.returncode}, models {sorted(found)}: {r.stderr[-2000:]}")
        if not failures:
            for name in sorted(runs["default"][0]):
                default, fast = runs["default"][0][name], runs["--fast"][0][name]
                print(f"{name}: default {default:.2f}, --fast {fast:.2f}")
                if default > fast:
                    failures.append(f"{name}: the default run's objective {default:.2f} is above --fast's {fast:.2f}")
            if not re.search(r"the model (from before|after) the dynamics kept", runs["default"][1].stderr):
                failures.append("the default run does not say which model it kept about the dynamics")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
