#!/usr/bin/env python3
"""Structured mutations of real files run through the fuzz harnesses of tests/fuzz/.

Usage: fuzz_mutations.py HARNESS_DIR NAME [SEED ...] [--n N] [--out DIR] [--seed S]
                         [--stack K] [--timeout T] [--batch B]

Where coverage-guided fuzzing (libFuzzer, see docs/ARCHITECTURE.md) changes
bytes, this makes the damage that real files show: the file cut at any byte,
bytes flipped or set to line ends, NUL, ':' or '*', lines repeated or
dropped, numbers replaced by extremes (0, -1, 2^31, 1e308, 1e400, NaN, Inf,
400 digits, blanks) at their own width or not, overlong lines and fields,
blank fields, 32-bit header words set to sizes and offsets no file has (in
both byte orders), empty files, CR line ends. Each input keeps its seed's
first byte, the harness's mode selector (5 in 100 get another).

HARNESS_DIR holds the built harnesses fuzz_NAME (build/test/tests/fuzz);
the seeds are files or directories (default: tests/fuzz/corpus/NAME; add
real files, prefixed with the mode byte, to reach more of a reader). The
inputs run in batches, each batch in a child process (-timeout=T seconds
per input, a 1 GB cap on one allocation, 2 GB in all); the inputs of a
failing batch run again one by one (at three times the time limit), and
each one that fails (crash, sanitizer report, leak, check of the harness,
timeout, huge allocation) is copied to DIR with its output (.log). Exit
status 1 when an input failed.
"""
import argparse
import glob
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

SPECIAL_NUMS = [b"0", b"-1", b"-2147483648", b"2147483647", b"2147483648", b"4294967296", b"99999999999999999999",
                b"-99999999999999999999", b"1e308", b"-1e308", b"1e400", b"nan", b"NaN", b"inf", b"-inf", b"Infinity",
                b"-0", b"1e-400", b"0x10", b"+", b"-", b".", b"1.2.3", b"9" * 400, b"", b"    "]
SPECIAL_INTS = [0, 1, 2, 3, 4, 1024, 100000, 0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0x40000000, 0xFFFFFFF0,
                0xFFFFFFFF]
NUM_RE = re.compile(rb"[-+]?\d+(?:\.\d*)?(?:[eE][-+]?\d+)?")


def mutate(body, rng):
    """One mutation of the bytes: the new bytes and its name."""
    kind = rng.randrange(14)
    b = bytearray(body)
    if kind == 0 and b:  # truncate
        return bytes(b[:rng.randrange(len(b))]), "trunc"
    if kind == 1 and b:  # flip bytes
        for _ in range(rng.randint(1, 8)):
            i = rng.randrange(len(b))
            b[i] ^= 1 << rng.randrange(8)
        return bytes(b), "flip"
    if kind == 2 and b:  # random byte values
        for _ in range(rng.randint(1, 4)):
            b[rng.randrange(len(b))] = rng.choice([0, 0xFF, 0x0A, 0x0D, 0x20, 0x3A, 0x2A, 0x3E, 0x2D, 0x80, 0x09])
        return bytes(b), "set"
    lines = body.split(b"\n")
    if kind == 3 and lines:  # duplicate lines
        i = rng.randrange(len(lines))
        k = rng.randint(1, 3)
        lines[i:i] = lines[i:i + k] * rng.choice([1, 2, 50])
        return b"\n".join(lines), "dupline"
    if kind == 4 and len(lines) > 1:  # delete lines
        i = rng.randrange(len(lines))
        del lines[i:i + rng.randint(1, 3)]
        return b"\n".join(lines), "delline"
    if kind in (5, 6):  # numbers replaced
        ms = list(NUM_RE.finditer(body))
        if ms:
            for _ in range(rng.randint(1, 3)):
                m = rng.choice(ms)
                rep = rng.choice(SPECIAL_NUMS)
                # keep fixed-column width sometimes
                if rng.random() < 0.5 and len(rep) <= len(m.group()):
                    rep = rep.rjust(len(m.group()))
                body = body[:m.start()] + rep + body[m.end():]
                ms = list(NUM_RE.finditer(body))
                if not ms:
                    break
            return body, "num"
    if kind == 7:  # overlong line / field
        i = rng.randrange(len(lines)) if lines else 0
        fill = rng.choice([b"A", b"9", b" ", b"-", b":", b"X"]) * rng.choice([300, 5000, 70000])
        if lines:
            ln = lines[i]
            p = rng.randrange(len(ln) + 1)
            lines[i] = ln[:p] + fill + ln[p:]
            return b"\n".join(lines), "long"
        return fill, "long"
    if kind == 8 and lines:  # blank a field (split on : or spaces)
        i = rng.randrange(len(lines))
        ln = lines[i]
        sep = b":" if b":" in ln else b" "
        parts = ln.split(sep)
        j = rng.randrange(len(parts))
        parts[j] = b"" if rng.random() < 0.5 else b" " * len(parts[j])
        lines[i] = sep.join(parts)
        return b"\n".join(lines), "blankfield"
    if kind == 9 and len(b) >= 4:  # binary int overwrite (header-heavy)
        lim = min(len(b) - 4, 1100) if rng.random() < 0.8 else len(b) - 4
        off = rng.randrange(0, lim + 1) & ~3
        v = rng.choice(SPECIAL_INTS)
        le = rng.random() < 0.7
        b[off:off + 4] = v.to_bytes(4, "little" if le else "big")
        return bytes(b), "int32"
    if kind == 10:  # empty / tiny
        return rng.choice([b"", b"\n", b" ", b"\0", b"\n\n\n", b"*"]), "empty"
    if kind == 11 and lines:  # truncate a line in the middle
        i = rng.randrange(len(lines))
        lines[i] = lines[i][:rng.randrange(len(lines[i]) + 1)]
        return b"\n".join(lines), "cutline"
    if kind == 12 and len(lines) > 2:  # swap lines
        i, j = rng.randrange(len(lines)), rng.randrange(len(lines))
        lines[i], lines[j] = lines[j], lines[i]
        return b"\n".join(lines), "swap"
    if kind == 13 and b:  # CR endings / NUL insert
        if rng.random() < 0.5:
            return body.replace(b"\n", b"\r\n"), "crlf"
        p = rng.randrange(len(b))
        return bytes(b[:p]) + b"\0" + bytes(b[p:]), "nul"
    return bytes(b[:-1]) if b else b"", "trunc1"


def harness_env(source):
    return dict(os.environ, ASAN_OPTIONS="allocator_may_return_null=1:fast_unwind_on_malloc=0",
                LSAN_OPTIONS="suppressions=" + os.path.join(source, "lsan.supp"))


def run(exe, files, timeout, env):
    cmd = [exe, f"-timeout={timeout}", "-rss_limit_mb=2048", "-malloc_limit_mb=1024"] + files
    try:
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, env=env,
                           timeout=timeout * len(files) + 60)
        return r.returncode, r.stdout
    except subprocess.TimeoutExpired as e:
        return -1, (e.stdout or b"") + b"\nTIMEOUT"


def main():
    source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fuzz")
    ap = argparse.ArgumentParser(formatter_class=argparse.RawDescriptionHelpFormatter, description=__doc__)
    ap.add_argument("harness_dir")
    ap.add_argument("name", help="the harness: fuzz_NAME in HARNESS_DIR")
    ap.add_argument("seeds", nargs="*", help="seed files or directories")
    ap.add_argument("--n", type=int, default=2000, help="inputs to make (default 2000)")
    ap.add_argument("--out", default="fuzz-failures", help="where failing inputs go (default fuzz-failures)")
    ap.add_argument("--seed", type=int, default=1, help="random seed (default 1)")
    ap.add_argument("--stack", type=int, default=3, help="mutations stacked on one input, at most (default 3)")
    ap.add_argument("--timeout", type=int, default=10, help="seconds per input (default 10)")
    ap.add_argument("--batch", type=int, default=40, help="inputs per child process (default 40)")
    a = ap.parse_args()
    exe = os.path.join(a.harness_dir, "fuzz_" + a.name)
    if not os.access(exe, os.X_OK):
        sys.exit(f"no harness {exe}")
    seeds = []
    for s in a.seeds or [os.path.join(source, "corpus", a.name)]:
        for p in sorted(glob.glob(os.path.join(s, "*"))) if os.path.isdir(s) else [s]:
            if os.path.isfile(p):
                with open(p, "rb") as f:
                    seeds.append(f.read())
    seeds = [s for s in seeds if s]
    if not seeds:
        sys.exit("no seeds")
    rng = random.Random(a.seed)
    env = harness_env(source)
    os.makedirs(a.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="fuzz_mutations_")
    found = done = 0
    start = time.time()
    try:
        while done < a.n:
            files = []
            for k in range(min(a.batch, a.n - done)):
                s = rng.choice(seeds)
                mode, body = s[:1], s[1:]
                tags = []
                for _ in range(rng.randint(1, a.stack)):
                    body, tag = mutate(body, rng)
                    tags.append(tag)
                if rng.random() < 0.05:
                    mode = bytes([rng.randrange(256)])
                p = os.path.join(work, f"in{k:03d}")
                with open(p, "wb") as f:
                    f.write(mode + body)
                files.append((p, "+".join(tags)))
            done += len(files)
            if run(exe, [p for p, _ in files], a.timeout, env)[0] == 0:
                continue
            for p, tag in files:
                rc, out = run(exe, [p], a.timeout * 3, env)
                if rc == 0:
                    continue
                found += 1
                dst = os.path.join(a.out, f"{a.name}_{found:03d}_{tag}")
                shutil.copy(p, dst)
                with open(dst + ".log", "wb") as f:
                    f.write(out[-20000:])
                lines = [ln for ln in out.decode("latin1").splitlines()
                         if "ERROR" in ln or "runtime error" in ln or "SUMMARY" in ln or "TIMEOUT" in ln]
                print(f"failed: {dst} (exit status {rc}) {' | '.join(lines[:2])}", flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print(f"{a.name}: {done} inputs, {found} failing, {time.time() - start:.0f} s", flush=True)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
