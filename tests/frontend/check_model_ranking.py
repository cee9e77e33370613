#!/usr/bin/env python3
"""korvanel-model ranks the models of a run by objectives of one restraint
set, also where a model had restraints of its own: the target is the
template of tests/data/cispro/ (residues 2-60 of chain A of 3a5p) with
TYTHEV inserted between its 40th and 41st residues, ends that the template
places 3.8 A apart. With seed 8121 model 1 closes the loop there without a
fault and keeps the template's columns, model 2 tangles, has the ends taken
out of the columns and its restraints derived again. The objective of each
model on its line, in its file, in its energy report and in the tables is
that of the run's restraints: every energy report counts the same
restraints, and the tables rank by the objectives on the lines. The run's
restraints are derived once, in the parent, and model 2's own once: its
process gets the run's back without deriving them again.

usage: check_model_ranking.py PROGRAM ROOT"""
import os
import re
import sys
import tempfile

from chain_fixture import insertion_fixture, model_from_template

TAKEN_OUT = "taken out of the columns of template t1"


def blocks(log):
    """Per model of the run log: the number of restraints its energy report
    counts and its objective there."""
    out, cur = [], None
    for line in log.splitlines():
        if re.match(r"^>> Model \d+ of", line):
            cur = {}
            out.append(cur)
        elif cur is not None:
            m = re.match(r"^Number of all static, selected restraints\s*:\s*(\d+)", line)
            if m and "restraints" not in cur:
                cur["restraints"] = int(m.group(1))
            m = re.match(r"^Current energy\s*:\s*(\S+)", line)
            if m and "objective" not in cur:
                cur["objective"] = float(m.group(1))
    return out


def table(lines, title):
    at = lines.index(title)
    names = []
    for line in lines[at + 2:]:
        m = re.match(r"^\s+\d+\s+(\S+)\s+(\S+)", line)
        if not m:
            break
        names.append(m.group(1))
    return names


def main():
    program, root = sys.argv[1], sys.argv[2]
    atoms, target, template, first, last = insertion_fixture(root)
    failures = []
    with tempfile.TemporaryDirectory(prefix="korvanel_ranking_") as work:
        r = model_from_template(program, work, atoms, target, template, first, last,
                                ("--models", "2", "--seed", "8121"))
        if r.returncode != 0:
            print(f"FAIL: korvanel-model ended with status {r.returncode}: {r.stderr[-2000:]}")
            return 1
        taken = {int(m.group(1)) for m in re.finditer(r"model (\d+): target residues? .*" + TAKEN_OUT, r.stderr)}
        if taken != {2}:
            failures.append(f"the fixture no longer has model 2 alone with its ends taken out (models {sorted(taken)})")
        derived = r.stderr.count("] deriving the restraints")
        if derived != 2:
            failures.append(f"the restraints derived {derived} times, not twice (the run's and model 2's own)")
        with open(os.path.join(work, "target.log")) as f:
            reports = blocks(f.read())
        lines = r.stdout.splitlines()
        objective = {}
        for line in lines:
            m = re.match(r"^(target\.\d{4}\.pdb) objective=(\S+) ", line)
            if m:
                objective[m.group(1)] = float(m.group(2))
        names = sorted(objective)
        if len(reports) != 2 or len(names) != 2:
            print(f"FAIL: {len(reports)} energy reports and {len(names)} model lines, not 2")
            return 1
        counts = [b.get("restraints") for b in reports]
        if counts[0] != counts[1]:
            failures.append(f"the energy reports count {counts[0]} and {counts[1]} restraints: not one set")
        for name, b in zip(names, reports):
            with open(os.path.join(work, name)) as f:
                remark = [l for l in f if l.startswith("REMARK   6 KORVANEL OBJECTIVE FUNCTION:")]
            in_file = float(remark[0][39:]) if remark else None
            if in_file is None or abs(in_file - objective[name]) > 5e-4 or \
                    abs(b.get("objective", 0.0) - objective[name]) > 5e-4:
                failures.append(f"{name}: objective {objective[name]} on its line, {in_file} in its file, "
                                f"{b.get('objective')} in its energy report")
        by_objective = sorted(names, key=lambda n: objective[n])
        ranked = table(lines, "Models ranked by objective function (lowest first):")
        if ranked != by_objective:
            failures.append(f"the table ranks {ranked}, the objectives {by_objective}")
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print("ok: both models on", counts[0], "restraints;", ", ".join(f"{n} {objective[n]}" for n in names))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
