#!/usr/bin/env python3
"""Runs the cases of a GoogleTest program each in a process of its own, as
CTest runs the cases it discovers: a case that leaves state behind (the
library started, a log function set) cannot change the next one.

Usage: run_gtest_each.py PROGRAM SHARD SHARDS
Runs every SHARDS-th case from the SHARD-th (0-based) in list order, one
after another, and exits 1 when one of them failed."""
import subprocess
import sys


def cases(program):
    out = subprocess.run([program, "--gtest_list_tests"], capture_output=True, text=True, check=True).stdout
    names, suite = [], ""
    for line in out.splitlines():
        text = line.split("#")[0].rstrip()
        if not text:
            continue
        if not text.startswith(" "):
            suite = text.strip()
        else:
            names.append(suite + text.strip())
    return names


def main(argv):
    if len(argv) != 4:
        print(__doc__)
        return 2
    program, shard, shards = argv[1], int(argv[2]), int(argv[3])
    mine = cases(program)[shard::shards]
    failed = []
    for name in mine:
        r = subprocess.run([program, f"--gtest_filter={name}"], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                           text=True, errors="replace")
        if r.returncode != 0:
            failed.append(name)
            print(r.stdout)
        print(f"{'ok    ' if r.returncode == 0 else 'FAILED'} {name}", flush=True)
    print(f"{len(mine) - len(failed)} passed, {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
