#!/usr/bin/env python3
"""A model file whose data the device loses (its fsync fails, through the
preloaded kor_fail_fsync) never takes its name: the writing fails, the file
at the name keeps what it held and nothing is left beside it. A plain name
and a compressed one (written through a temporary copy) alike; the same
writes without the failure replace the file.

usage: check_lost_flush.py STRUCTURE_TOOL ROOT   (exit 0 passed, 1 failed,
77 skipped: KOR_FAIL_FSYNC_LIB not set)
"""
import os
import subprocess
import sys
import tempfile


def main():
    tool, root = sys.argv[1], sys.argv[2]
    lib = os.environ.get("KOR_FAIL_FSYNC_LIB")
    if not lib:
        print("check_lost_flush: KOR_FAIL_FSYNC_LIB is not set; skipped")
        return 77
    model = os.path.join(root, "tests", "data", "peptide5.pdb")
    failures = []
    with tempfile.TemporaryDirectory() as tmp:
        for name in ("model.pdb", "model.pdb.gz"):
            out = os.path.join(tmp, name)
            with open(out, "w") as f:
                f.write("an earlier model\n")
            asan = os.environ.get("ASAN_OPTIONS", "")
            env = dict(os.environ, KORINSTALL3v0=root, LD_PRELOAD=lib, KOR_FAIL_FSYNC_NAME="model.pdb",
                       ASAN_OPTIONS=(asan + ":" if asan else "") + "verify_asan_link_order=0")
            r = subprocess.run([tool, "write", "0", "0", "0", "PDB", model, out], env=env, capture_output=True,
                               text=True, timeout=600)
            kept = open(out, "rb").read() == b"an earlier model\n"
            left = sorted(os.listdir(tmp))
            if r.returncode != 1 or not kept or left != sorted([n for n in ("model.pdb", "model.pdb.gz")
                                                                if os.path.exists(os.path.join(tmp, n))]):
                failures.append(f"{name}, its flush failing: status {r.returncode}, the earlier file "
                                f"{'kept' if kept else 'replaced'}, files {left}; {r.stdout!r} {r.stderr[-500:]!r}")
            else:
                print(f"{name}: the lost flush leaves the earlier file")
            env.pop("LD_PRELOAD")
            r = subprocess.run([tool, "write", "0", "0", "0", "PDB", model, out], env=env, capture_output=True,
                               text=True, timeout=600)
            if r.returncode != 0 or open(out, "rb").read() == b"an earlier model\n":
                failures.append(f"{name}, written without the failure: status {r.returncode}; {r.stderr[-500:]!r}")
    for f in failures:
        print("FAIL:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
