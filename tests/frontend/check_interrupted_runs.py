#!/usr/bin/env python3
"""korvanel-model runs that end before their time, on examples/, each over a
copy of a finished run's files (two models), asking for three models once
the first is written:

- a signal (SIGTERM, SIGHUP to the program alone, as `kill` sends it;
  SIGINT to the whole process group, as Ctrl-C sends it; one and two model
  processes): the run ends by that signal, its model processes with it, and
  the previous files stay byte-identical but the models the run completed
  before (each whole, of its seed) and its run log, kept beside the older
  one (as at a failure) with the lines logged before the models and named on
  standard error, with no temporary left beside them or in TMPDIR;
- a model process killed outright (as by the kernel when memory runs out):
  status 1, a message naming the model, the models before it kept (each
  line printed once its file is there), the others as they were, and the
  run log beside the older one, which stays as it was;
- a second run into a folder that a run holds (by its name and through a
  link to it): refused at once (status 1, nothing done, a message naming
  the folder and the first run's process); the first run ends well and
  every model and the run log are of it (its seed in each model, the
  objective of each model's line in the log that of its file);
- the program killed outright (kill -9; its model processes end with it):
  it leaves no temporary of a model it had not begun, and the next run into
  the folder removes every temporary of the target's files that it left
  there and its scratch folders in TMPDIR (and those planted like them),
  names them, and keeps every other file (names close to those, another
  target's, another folder's);
- a failed run whose log cannot be kept (its fsync fails, through the
  preloaded KOR_FAIL_FSYNC_LIB; every name beside it taken): a line says so
  and why.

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


def hidden(d):
    return sorted(n for n in os.listdir(d) if n.startswith("."))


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
    """The value of a model's remark: what follows its label (the library's
    objective starts in column 40, the program's remarks in column 47)."""
    prefix = "REMARK   6 KORVANEL " + label
    for line in open(path):
        if line.startswith(prefix):
            return line[len(prefix):].strip()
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

        # Everything the run logs before its models (the same for every seed).
        before_models = open(os.path.join(ref, TARGET + ".log")).read()
        before_models = before_models[:before_models.index("\n>> Model 1 of")]

        # Signals.
        for sig, group, jobs in ((signal.SIGTERM, False, 1), (signal.SIGHUP, False, 2), (signal.SIGINT, True, 2)):
            name = f"{sig.name}-{'group' if group else 'program'}-jobs{jobs}"
            d, scratch, before = over_copy(name)
            p = start(prog, pir, d, 9, jobs, scratch)
            if wait_for(p, "model 1: writing"):
                (os.killpg if group else os.kill)(p.pid, sig)
            status = p.wait()
            err = p.stderr.read()
            p.stderr.close()
            p.stdout.close()
            wait_for_group(p.pid)
            if status != -sig:
                fail(f"{name}: status {status}, not the signal's")
            log = TARGET + ".1.log"
            same(name, d, scratch, before, 9, log)
            if f"the run log of the run ended by signal {int(sig)} is {os.path.join(d, log)}\n" not in err:
                fail(f"{name}: no line names the run log kept: {err[-500:]!r}")
            if os.path.exists(os.path.join(d, log)) and \
                    not open(os.path.join(d, log)).read().startswith(before_models):
                fail(f"{name}: the run log kept lacks what the run logged before its models")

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

        # A second run into a folder that a run holds, by its name and through
        # a link to it.
        d, scratch, _ = over_copy("held")
        os.symlink(d, d + ".link")
        a = start(prog, pir, d, 11, 1, scratch)
        if wait_for(a, "model 1:"):
            for out in (d, d + ".link"):
                t0 = time.time()
                b = subprocess.run([prog, pir, TARGET, "--fast", "--models", "2", "--seed", "12", "--out-dir", out],
                                   capture_output=True, text=True, timeout=600)
                words = " ".join(b.stderr.split())
                if b.returncode != 1 or b.stdout or f"output directory {out}: another run (process {a.pid})" \
                        not in words or "[" in b.stderr or time.time() - t0 > 30:
                    fail(f"a second run into {out}: status {b.returncode} after {time.time() - t0:.1f} s, "
                         f"{b.stderr[-1000:]!r}")
            a_err = a.communicate()[1]
            if a.returncode != 0:
                fail(f"the run holding its folder: status {a.returncode}\n{a_err[-1000:]}")
            log = open(os.path.join(d, TARGET + ".log")).read()
            seeds, mixed = set(), []
            for k in (1, 2, 3):
                model = os.path.join(d, f"{TARGET}.000{k}.pdb")
                seeds.add(re.sub(r".*of seed (\d+)\)", r"\1", remark(model, "RANDOM SEED:") or ""))
                line = re.search(rf">> {TARGET}\.000{k}\.pdb objective=(\S+)", log)
                if not line or abs(float(line.group(1)) - float(remark(model, "OBJECTIVE FUNCTION:"))) > 1e-3:
                    mixed.append(k)
            if seeds != {"11"} or mixed:
                fail(f"held: models of the seeds {sorted(seeds)}, models {mixed} not those of the run log")
            if hidden(d):
                fail(f"held: {hidden(d)} left")
        else:
            a.kill()
            a.wait()
        wait_for_group(a.pid)

        # The program killed outright, then the next run into its folder.
        d, scratch, before = over_copy("killed")
        p = start(prog, pir, d, 9, 1, scratch)
        if wait_for(p, "model 2: writing"):
            os.kill(p.pid, signal.SIGKILL)
        p.wait()
        p.stderr.close()
        p.stdout.close()
        wait_for_group(p.pid)
        left, left_scratch = hidden(d), sorted(os.listdir(scratch))
        if not any(re.fullmatch(rf"\.{TARGET}\.log\.\w{{6}}", n) for n in left) or not left_scratch:
            fail(f"killed: no run log's temporary or scratch folder to remove (the case checks nothing): "
                 f"{left} {left_scratch}")
        if [n for n in left if n.startswith(f".{TARGET}.0003.pdb.")]:
            fail(f"killed: a temporary of a model not begun: {left}")
        # Names like those the program leaves, which go, and names close to
        # them, which stay: in the folder, and scratch folders (named after
        # the target and the folder's device and inode) in TMPDIR.
        st = os.stat(d)
        own = f"korvanel-model-{TARGET}-{st.st_dev:x}-{st.st_ino:x}-"
        planted_gone = [f".{TARGET}.0007.pdb.Ab12Cd", f".{TARGET}.ali.Zz09xY", f".{TARGET}.ali.Zz09xY.0W0Y03",
                        f".{TARGET}.log.q1W2e3"]
        planted_kept = [f".{TARGET}.log.bak", f".{TARGET}.0007.pdb.Ab12C", f".{TARGET}.notes.Ab12Cd",
                        f"{TARGET}.log.ABCDEF", ".other.log.ABCDEF", f".{TARGET}.pdb.Ab12Cd", f".{TARGET}.log.Ab12Cd/file",
                        f".{TARGET}1.log.ABCDEF", f".{TARGET}.log.Ab12Cd.bak"]
        scratch_gone = [own + "Qq11Rr/run.rsr", own + "Qq11Rr/run.rsr.k3J9aa"]
        scratch_kept = [f"korvanel-model-{TARGET}-{st.st_dev:x}-{st.st_ino + 1:x}-Qq11Rr/run.rsr",
                        f"korvanel-model-other-{st.st_dev:x}-{st.st_ino:x}-Qq11Rr/run.rsr", own + "Qq11R/run.rsr",
                        own + "Qq11Rs"]
        for folder, names in ((d, planted_gone + planted_kept), (scratch, scratch_gone + scratch_kept)):
            for n in names:
                os.makedirs(os.path.dirname(os.path.join(folder, n)), exist_ok=True)
                with open(os.path.join(folder, n), "w") as f:
                    f.write("planted\n")
        r = subprocess.run([prog, pir, TARGET, "--fast", "--models", "1", "--seed", "9", "--out-dir", d],
                           capture_output=True, text=True, timeout=1800, env=dict(os.environ, TMPDIR=scratch))
        gone = sorted(set(left) | set(planted_gone)) + \
            [os.path.join(scratch, n) for n in sorted(set(left_scratch) | {n.split("/")[0] for n in scratch_gone})]
        if r.returncode != 0 or f"into {d}, ended outright, left: {', '.join(gone)}\n" not in r.stderr:
            fail(f"killed, the next run: status {r.returncode}, does not name {gone}: {r.stderr[-1000:]!r}")
        for folder, kept, now in ((d, planted_kept, hidden(d)), (scratch, scratch_kept, sorted(os.listdir(scratch)))):
            if now != sorted({n.split("/")[0] for n in kept if n.startswith(".") or folder == scratch}):
                fail(f"killed, the next run: left {now} in {folder}")
            for n in kept:
                if not os.path.isfile(os.path.join(folder, n)) or open(os.path.join(folder, n)).read() != "planted\n":
                    fail(f"killed, the next run: {n} changed")

        # A failed run (an fsync fails) whose run log cannot be kept.
        lib = os.environ.get("KOR_FAIL_FSYNC_LIB")
        if lib:
            asan = os.environ.get("ASAN_OPTIONS", "")
            for name, failing, prepare, why in (
                    ("log_not_on_disk", f".{TARGET}.", None, "Input/output error"),
                    ("every_log_name_taken", f".{TARGET}.0001.pdb.",
                     lambda d: [open(os.path.join(d, f"{TARGET}.{k}.log"), "w").close() for k in range(1, 1000)],
                     "it and the names beside it, up to .999.log, are all taken")):
                d, scratch, _ = over_copy(name)
                if prepare:
                    prepare(d)
                before = snapshot(d)
                r = subprocess.run([prog, pir, TARGET, "--fast", "--models", "1", "--out-dir", d],
                                   capture_output=True, text=True, timeout=1800,
                                   env=dict(os.environ, TMPDIR=scratch, LD_PRELOAD=lib, KOR_FAIL_FSYNC_NAME=failing,
                                            ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0"))
                said = f"error: the run log of the failed run, {os.path.join(d, TARGET + '.log')}, cannot be kept: " \
                       f"{why}\n"
                if r.returncode != 1 or said not in r.stderr:
                    fail(f"{name}: status {r.returncode}, no line that the run log cannot be kept: "
                         f"{r.stderr[-1000:]!r}")
                if snapshot(d) != before:
                    fail(f"{name}: the folder's files changed")
        else:
            print("run logs that cannot be kept: skipped (no KOR_FAIL_FSYNC_LIB)")
    if failures:
        sys.exit(f"{len(failures)} failures")
    print("OK: signals, a killed model process, a second run into a held folder, a killed run's leftovers, "
          "run logs that cannot be kept")


if __name__ == "__main__":
    main()
