#!/usr/bin/env python3
"""Two runs of scripts/model started together build the release tree one
after the other, never side by side (two builds of one tree break each
other's), and both run the program.

scripts/model runs here in a copy of the project of its own: a set-up that
does nothing, a cmake on the path whose build fails when another build is
under way, and a program that prints its arguments."""
import os
import shutil
import stat
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

FAKE_CMAKE = """#!/bin/sh
case " $* " in
*" --build "*)
  mkdir "$KOR_BUILD_MARK" 2>/dev/null || { echo "another build of the tree is under way"; exit 1; }
  sleep 1
  rmdir "$KOR_BUILD_MARK";;
esac
exit 0
"""


def script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        project, tools = os.path.join(tmp, "project"), os.path.join(tmp, "tools")
        for d in ("scripts", "build/release/bin"):
            os.makedirs(os.path.join(project, d))
        os.makedirs(tools)
        shutil.copy(os.path.join(ROOT, "scripts", "model"), os.path.join(project, "scripts", "model"))
        script(os.path.join(project, "scripts", "setup"), "#!/bin/sh\nexit 0\n")
        script(os.path.join(project, "build", "release", "bin", "korvanel-model"), '#!/bin/sh\necho "ran $*"\n')
        script(os.path.join(tools, "cmake"), FAKE_CMAKE)
        env = dict(os.environ, PATH=tools + os.pathsep + os.environ.get("PATH", ""),
                   KOR_BUILD_MARK=os.path.join(tmp, "building"))
        runs = [subprocess.Popen(["bash", os.path.join(project, "scripts", "model"), "run", str(k)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
                for k in (1, 2)]
        failed = 0
        for k, p in enumerate(runs, 1):
            out, err = p.communicate(timeout=120)
            if p.returncode != 0 or out != f"ran run {k}\n":
                print(f"run {k}: status {p.returncode}, output {out!r}, errors {err!r}")
                failed = 1
    if not failed:
        print("two runs of scripts/model started together built one after the other and ran the program")
    return failed


if __name__ == "__main__":
    sys.exit(main())
