#!/usr/bin/env python3
"""The checks over the shared data say that they were skipped when the data
are not beside the project: exit status 77, which CTest shows as skipped,
never a pass."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "project")  # no shared/ beside it, nor one level up
        os.mkdir(root)
        for script, args in (("check_derived_large.py", [root, "/bin/true"]),
                             ("check_profile_search.py", ["/bin/true", root])):
            r = subprocess.run([sys.executable, os.path.join(HERE, script), *args], capture_output=True, text=True)
            if r.returncode != 77 or "skipped" not in r.stdout:
                print(f"{script} without the shared data: status {r.returncode}, {r.stdout!r}")
                return 1
    print("the shared-data checks skip with status 77")
    return 0


if __name__ == "__main__":
    sys.exit(main())
