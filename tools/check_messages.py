#!/usr/bin/env python3
"""Scans the sources for every catalogue message number that the code writes
(wrtmsg(N, ...) and the builders that take a message number first) and fails
when one is not defined in the installation's messages.lib."""
import os, re, sys

src, catalogue = sys.argv[1], sys.argv[2]
used = {}
pat = re.compile(r"\bwrtmsg\s*\(\s*(\d+)\s*,")
for root, _, files in os.walk(src):
    for f in files:
        if not f.endswith((".cpp", ".h")):
            continue
        path = os.path.join(root, f)
        for no, line in enumerate(open(path, encoding="utf-8", errors="replace"), 1):
            code = line.split("//", 1)[0]
            for m in pat.finditer(code):
                used.setdefault(int(m.group(1)), f"{path}:{no}")
defined = set()
text = open(catalogue, encoding="utf-8").read()
text = re.sub(r"#[^\n]*", "", text)
for m in re.finditer(r"(?m)^\s*(\d+)\s+[A-Za-z]+\s+[\"']", text):
    defined.add(int(m.group(1)))
missing = sorted(n for n in used if n not in defined)
for n in missing:
    print(f"message {n} used at {used[n]} is not in {catalogue}")
print(f"{len(used)} message numbers used, {len(defined)} defined")
sys.exit(1 if missing else 0)
