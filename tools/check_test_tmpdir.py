#!/usr/bin/env python3
"""The temporary directory of the tests (their TMPDIR).

  check_test_tmpdir.py setup DIR   empties DIR (made when missing)
  check_test_tmpdir.py check DIR   exit status 1, listing them, when the tests left entries in DIR
"""
import os
import shutil
import sys


def main():
    what, d = sys.argv[1], sys.argv[2]
    if what == "setup":
        shutil.rmtree(d, ignore_errors=True)
        os.makedirs(d)
        return 0
    left = sorted(os.listdir(d)) if os.path.isdir(d) else []
    for name in left:
        print("left behind:", os.path.join(d, name))
    return 1 if left else 0


if __name__ == "__main__":
    sys.exit(main())
