#!/usr/bin/env python3
"""korvanel-model runs that end before their time, on examples/, each over a
copy of a finished run's files (two models), asking for three models once
the first is written:

- a signal (SIGTERM, SIGHUP to the program alone, as `kill` sends it;
  SIGINT to the whole process group, as Ctrl-C sends it; one and two model
  processes): the run ends by that signal, its model processes with it, and
  the previous files stay byte-identical but the models the run completed
  before (each whole, of its seed), with no temporary left beside them or
  in TMPDIR;
- a model process killed outright (as by the kernel when memory runs out):
  status 1, a message naming the model, the models before it kept (each
  line printed once its file is there), the others as they were, and the
  run log beside the older one, which stays as it was;
- a run held up while a second run writes the same folder and then let go:
  in the end every model and the run log are of one run (its seed in each
  model, the objective of each model's line in the log that of its file).

usage: check_interrupted_runs.py PROGRAM ROOT"""
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TARGET = "1x25A"
failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def snapshot(d):
    return {n: hashlib.sha256(open(os.path.join(d, n), "rb").read()).hexdigest() for n in sorted(os.listdir(d))}


def start(prog, pir, out, seed, jobs, tmpdir):
    return subprocess.Popen([prog, pir, TARGET, "--fast", "--models", "3", "--jobs", str(jobs), "--seed", str(seed),
                             "--out-dir", out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            start_new_session=True, env=dict(os.environ, TMPDIR=tmpdir))


def wait_for(p, text):
    """Reads the progress lines of p up to the first that holds text."""
    seen = []
    for line in p.stderr:
        seen.append(line)
        if text in line:
            return True
    fail(f"the run ended (status {p.wait()}) before {text!r}:\n{''.join(seen[-20:])}")
    return False


def wait_for_group(pgid, seconds=600):
    """Until no process of the run's group is left (no model process goes on
    after its program)."""
    end = time.time() + seconds
    while time.time() < end:
        try:
            os.killpg(pgid, 0)
        except ProcessLookupError:
            return True
        time.sleep(0.2)
    fail("processes of an ended run are still running")
    os.killpg(pgid, signal.SIGKILL)
    return False


def children(pid):
    with open(f"/proc/{pid}/task/{pid}/children") as f:
        return [int(x) for x in f.read().split()]


def remark(path, label):
    for line in open(path):
        if line.startswith("REMARK   6 KORVANEL " + label):
            return line[46:].strip()
    return None


def main():
    prog, root = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pir = os.path.join(root, "examples", "1x25_A-3quw_A.pir")
    with tempfile.TemporaryDirectory() as tmp:
        ref = os.path.join(tmp, "ref")
        r = subprocess.run([prog, pir, TARGET, "--fast", "--models", "2", "--seed", "3", "--out-dir", ref],
                           capture_output=True, text=True)
        if r.returncode != 0:
            sys.exit(f"the first run: status {r.returncode}\n{r.stderr[-2000:]}")

        def over_copy(name):
            d = os.path.join(tmp, name)
            shutil.copytree(ref, d)
            scratch = os.path.join(tmp, name + ".tmp")
            os.makedirs(scratch)
            return d, scratch, snapshot(d)

        def same(name, d, scratch, before, seed, new_log=None):
            """The files as before but whole models of the seed (and the
            new run log new_log beside the older one)."""
            after = snapshot(d)
            for n in sorted(set(before) | set(after)):
                if before.get(n) == after.get(n) or n == new_log:
                    continue
                path = os.path.join(d, n)
                if not (re.fullmatch(rf"{TARGET}\.\d{{4}}\.pdb", n) and os.path.exists(path) and
                        open(path).read().rstrip().endswith("END") and
                        (remark(path, "RANDOM SEED:") or "").endswith(f"of seed {seed})")):
                    fail(f"{name}: {n} changed or left")
            if new_log and new_log not in after:
                fail(f"{name}: no run log {new_log} beside the older one")
            if os.listdir(scratch):
                fail(f"{name}: {os.listdir(scratch)} left in TMPDIR")

        # Signals.
        for sig, group, jobs in ((signal.SIGTERM, False, 1), (signal.SIGHUP, False, 2), (signal.SIGINT, True, 2)):
            name = f"{sig.name}-{'group' if group else 'program'}-jobs{jobs}"
            d, scratch, before = over_copy(name)
            p = start(prog, pir, d, 9, jobs, scratch)
            if wait_for(p, "model 1: writing"):
                (os.killpg if group else os.kill)(p.pid, sig)
            status = p.wait()
            p.stderr.close()
            p.stdout.close()
            wait_for_group(p.pid)
            if status != -sig:
                fail(f"{name}: status {status}, not the signal's")
            same(name, d, scratch, before, 9)

        # A model process killed outright.
        d, scratch, before = over_copy("model-killed")
        p = start(prog, pir, d, 9, 1, scratch)
        if wait_for(p, "model 2:"):
            for c in children(p.pid):
                os.kill(c, signal.SIGKILL)
        out, err = p.communicate()
        wait_for_group(p.pid)
        if p.returncode != 1 or "model 2: its process ended by signal 9" not in err:
            fail(f"a model process killed: status {p.returncode}, {err[-500:]!r}")
        log = TARGET + ".1.log"
        same("model-killed", d, scratch, before, 9, log)
        lines = [l for l in out.splitlines() if l.startswith(TARGET + ".")]
        if not os.path.exists(os.path.join(d, log)) or \
                f">> Model 1 of 3: {TARGET}.0001.pdb" not in open(os.path.join(d, log)).read():
            fail("a model process killed: the run log of the failed run does not hold model 1's part")
        if (remark(os.path.join(d, TARGET + ".0001.pdb"), "RANDOM SEED:") or "").endswith("of seed 9)") != \
                any(l.startswith(TARGET + ".0001.pdb ") for l in lines):
            fail(f"a model process killed: model 1 kept and its line printed disagree: {lines}")

        # A run held up while another writes the same folder.
        d, scratch, _ = over_copy("overtaken")
        a = start(prog, pir, d, 11, 1, scratch)
        if wait_for(a, "model 3: writing"):
            # The first run holds the folder from its first model on: the
            # second takes it once the first has ended.
            os.killpg(a.pid, signal.SIGSTOP)
            b = subprocess.Popen([prog, pir, TARGET, "--fast", "--models", "3", "--seed", "12", "--out-dir", d],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            time.sleep(5)
            os.killpg(a.pid, signal.SIGCONT)
            a.communicate()
            b_err = b.communicate()[1]
            if a.returncode != 0 or b.returncode != 0:
                fail(f"overtaken: status {a.returncode} and {b.returncode}\n{b_err[-1000:]}")
            log = open(os.path.join(d, TARGET + ".log")).read()
            seeds, mixed = set(), []
            for k in (1, 2, 3):
                model = os.path.join(d, f"{TARGET}.000{k}.pdb")
                seeds.add(re.sub(r".*of seed (\d+)\)", r"\1", remark(model, "RANDOM SEED:") or ""))
                line = re.search(rf">> {TARGET}\.000{k}\.pdb objective=(\S+)", log)
                if not line or abs(float(line.group(1)) - float(remark(model, "OBJECTIVE FUNCTION:"))) > 1e-3:
                    mixed.append(k)
            if len(seeds) != 1 or mixed:
                fail(f"overtaken: models of the seeds {sorted(seeds)}, models {mixed} not those of the run log")
        else:
            a.kill()
            a.wait()
        wait_for_group(a.pid)
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("OK: signals, a killed model process, a run overtaken in its folder")


if __name__ == "__main__":
    main()
