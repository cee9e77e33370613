#!/usr/bin/env python3
"""korvanel-model with a model that stays torn: such a model is never a
success, and it is impossible to miss.

Fixture: the example pair (examples/1x25_A-3quw_A.pir, --fast) with the
module of tests/tools/tear_bond.c loaded first (LD_PRELOAD, its path in
$KOR_TEAR_BOND_LIB): the model of one random seed gets one more restraint,
which holds the C-alpha atoms of residue TORN and the next one 12 A apart,
so its main chain tears there whatever the protocol does.

Checked, three models of which the second is torn: the run succeeds; the
torn model was built again kTornRebuilds (2) times after its restart; its
line starts with the verdict "torn: N main-chain bonds over 2 A at residues
...", naming the residues of the torn bond, and holds at most LINE_FAULTS
faults, each of which its part of the run log names (a "fault left:" line
each, with the faults the line leaves out); the other lines have no
verdict; both ranking tables mark the torn model and place it after the
sound ones, though its combined z-score beats the third model's. One model,
torn: the run ends with status 3 and says that every model is torn, and the
model file and the run log are kept. Skipped (77) without the module.

usage: check_torn_models.py PROGRAM ROOT"""
import os
import re
import subprocess
import sys
import tempfile

from chain_fixture import finish

TORN = 60  # 0-based: residue 59:A of the target's numbering
LINE_FAULTS = 3
REBUILDS = 2


def model_seed(seed, k):
    """The random seed of model k of a run with --seed seed (as the program
    makes it)."""
    return -((abs(seed) + 7919 * (k - 1)) % 999999937 + 1)


def run(program, root, work, models, torn_model, lib):
    env = dict(os.environ, LD_PRELOAD=lib, KOR_TEAR_SEED=str(model_seed(1, torn_model)), KOR_TEAR_RESIDUE=str(TORN))
    asan = env.get("ASAN_OPTIONS", "")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    ex = os.path.join(root, "examples")
    return subprocess.run([program, os.path.join(ex, "1x25_A-3quw_A.pir"), "1x25A", "--atom-dir", ex, "--out-dir",
                           work, "--fast", "--seed", "1", "--models", str(models), "--jobs", str(models)],
                          capture_output=True, text=True, timeout=1800, env=env)


def table(lines, title):
    """(model, verdict mark) of the rows of a ranking table, in order."""
    rows = []
    for line in lines[lines.index(title) + 2:] if title in lines else []:
        m = re.match(r"^\s+\d+\s+(1x25A\.\d{4}\.pdb)\s+\S+\s+\S+\s+\S+\s*(\S*)$", line)
        if not m:
            break
        rows.append((m.group(1), m.group(2)))
    return rows


def check_mixed(program, root, lib, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_torn_") as work:
        r = run(program, root, work, 3, 2, lib)
        if r.returncode != 0:
            failures.append(f"three models: status {r.returncode}: {r.stderr[-2000:]}")
            return
        lines = r.stdout.splitlines()
        rebuilt = len(re.findall(r"model 2: torn: .* after its repair; building it again", r.stderr))
        if rebuilt != REBUILDS:
            failures.append(f"the torn model was built again {rebuilt} times, not {REBUILDS}")
        model = {}
        for line in lines:
            m = re.match(r"^(?:(torn: .*?) -- )?(1x25A\.\d{4}\.pdb) objective=(\S+) psz=\S+ z=(\S+) ", line)
            if m:
                model[m.group(2)] = (m.group(1), float(m.group(4)), line)
        names = sorted(model)
        if len(names) != 3:
            failures.append(f"model lines {lines}")
            return
        verdict = model["1x25A.0002.pdb"][0]
        if not verdict or not re.match(r"torn: \d+ main-chain bonds? over 2 A at residues? .*\b(59|60):A", verdict):
            failures.append(f"the torn model's line does not start with the verdict naming residue 59:A or 60:A: "
                            f"{model['1x25A.0002.pdb'][2]!r}")
        for n in ("1x25A.0001.pdb", "1x25A.0003.pdb"):
            if model[n][0]:
                failures.append(f"{n} is sound, yet its line starts with a verdict: {model[n][2]!r}")
        line = model["1x25A.0002.pdb"][2]
        shown = line.partition(" warning: ")[2]
        shown = re.sub(r" and \d+ more faults left \(the run log names them\)$", "", shown)
        faults = [f for f in shown.split("; ") if f]
        if len(faults) > LINE_FAULTS:
            failures.append(f"the torn model's line names {len(faults)} faults, more than {LINE_FAULTS}: {line!r}")
        log = open(os.path.join(work, "1x25A.log")).read()
        logged = re.findall(r"^>> 1x25A\.0002\.pdb: fault left: (.*)$", log, re.M)
        missing = [f for f in faults if f not in logged]
        if missing or len(logged) <= len(faults):
            failures.append(f"the run log names the faults {logged}, the line {faults}: it is to name them all, "
                            f"more than the line")
        if not re.search(r"^>> 1x25A\.0002\.pdb: torn: ", log, re.M):
            failures.append("the run log does not give the torn model's verdict")
        for title in ("Models ranked by objective function (lowest first):",
                      "Models ranked by combined z-score (lowest first):"):
            rows = table(lines, title)
            if len(rows) != 3 or rows[-1] != ("1x25A.0002.pdb", "torn") or any(mark for _, mark in rows[:2]):
                failures.append(f"{title} {rows}: the torn model is to be last and marked, the others not")
        if not model["1x25A.0002.pdb"][1] < model["1x25A.0003.pdb"][1]:
            print("the torn model's z-score no longer beats the third model's, so the z-score table does not show "
                  "that it is placed after the sound ones")
        print("three models:", "; ".join(f"{n}: {model[n][2][:120]}" for n in names))


def check_all_torn(program, root, lib, failures):
    with tempfile.TemporaryDirectory(prefix="korvanel_torn_") as work:
        r = run(program, root, work, 1, 1, lib)
        if r.returncode != 3 or "every model is torn" not in r.stderr:
            failures.append(f"one torn model: status {r.returncode} (not 3): {r.stderr[-1000:]}")
        if not r.stdout.startswith("torn: "):
            failures.append(f"one torn model: its line {r.stdout[:300]!r}")
        for name in ("1x25A.0001.pdb", "1x25A.log"):
            if not os.path.exists(os.path.join(work, name)):
                failures.append(f"one torn model: {name} is not kept")
        print("one model: status", r.returncode, r.stdout.splitlines()[0][:120] if r.stdout else "")


def main():
    program, root = sys.argv[1], sys.argv[2]
    lib = os.environ.get("KOR_TEAR_BOND_LIB")
    if not lib or not os.path.exists(lib):
        print("SKIPPED: no module that tears a model ($KOR_TEAR_BOND_LIB)")
        return 77
    failures = []
    check_mixed(program, root, lib, failures)
    check_all_torn(program, root, lib, failures)
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
