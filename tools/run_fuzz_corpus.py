#!/usr/bin/env python3
"""Runs every fuzz harness once over each file of its seed corpus and of its reproducers.

Usage: run_fuzz_corpus.py FUZZ_BUILD_DIR FUZZ_SOURCE_DIR

The harnesses are the executables fuzz_<name> in FUZZ_BUILD_DIR, one per
FUZZ_SOURCE_DIR/fuzz_<name>.cpp; the inputs are FUZZ_SOURCE_DIR/corpus/<name>/
(which must hold at least one file) and FUZZ_SOURCE_DIR/repro/<name>/ (inputs
that once broke the code). Exit status 1 when a harness is missing, has no
corpus, or fails on an input (crash, sanitizer report, leak, exit, timeout).
"""
import glob
import os
import subprocess
import sys


def inputs(d):
    if not os.path.isdir(d):
        return []
    return sorted(p for p in glob.glob(os.path.join(d, "*")) if os.path.isfile(p))


def main():
    build, source = sys.argv[1], sys.argv[2]
    harnesses = sorted(os.path.basename(p)[len("fuzz_"):-len(".cpp")]
                       for p in glob.glob(os.path.join(source, "fuzz_*.cpp")))
    failed = []
    for name in harnesses:
        exe = os.path.join(build, "fuzz_" + name)
        corpus = inputs(os.path.join(source, "corpus", name))
        repro = inputs(os.path.join(source, "repro", name))
        if not os.access(exe, os.X_OK):
            failed.append(f"{name}: harness not built ({exe})")
            continue
        if not corpus:
            failed.append(f"{name}: no seed corpus in corpus/{name}/")
            continue
        cmd = [exe, "-timeout=60", "-rss_limit_mb=2048"] + corpus + repro
        # The sanitizer options are the harness's own (fuzz_support.h), so a
        # harness run by hand behaves as here.
        r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        print(f"{name}: {len(corpus)} seeds, {len(repro)} reproducers: "
              f"{'ok' if r.returncode == 0 else 'FAILED'}")
        if r.returncode != 0:
            print(r.stdout[-20000:])
            failed.append(f"{name}: exit status {r.returncode}")
    for f in failed:
        print("FAIL", f)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
