#!/usr/bin/env python3
"""The checks over the shared data say that they were skipped when the data
are not beside the project, and the check against gemmi when gemmi cannot be
imported (an interpreter without its site packages): exit status 77, which
CTest shows as skipped, never a pass."""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        root = os.path.join(tmp, "project")  # no shared/ beside it, nor one level up
        os.mkdir(root)
        no_site = dict(os.environ, KOR_CHECK_REEXEC="1")  # not started again by the system's interpreter
        for script, args, flags, env in (("check_derived_large.py", [root, "/bin/true"], [], None),
                                         ("check_profile_search.py", ["/bin/true", root], [], None),
                                         ("check_structures.py", ["/bin/true", root], ["-S"], no_site)):
            r = subprocess.run([sys.executable, *flags, os.path.join(HERE, script), *args], capture_output=True,
                               text=True, env=env)
            if r.returncode != 77 or "skipped" not in r.stdout:
                print(f"{script} without its data or reader: status {r.returncode}, {r.stdout!r}")
                return 1
    print("the shared-data checks skip with status 77")
    return 0


if __name__ == "__main__":
    sys.exit(main())
