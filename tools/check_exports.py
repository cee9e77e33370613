#!/usr/bin/env python3
"""Checks that the shared library exports exactly the kor_* functions that
include/korvanel.h declares, no more and no fewer."""
import re, subprocess, sys

lib, header = sys.argv[1], sys.argv[2]
out = subprocess.run(["nm", "-D", "--defined-only", lib], capture_output=True,
                     text=True, check=True).stdout
exported = set()
for line in out.splitlines():
    parts = line.split()
    if len(parts) >= 3 and parts[1] in "TtWwDdBbRr" and parts[1].isupper():
        exported.add(parts[2].split("@")[0])
text = open(header).read()
text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
declared = set(re.findall(r"\b(kor_[A-Za-z0-9_]+)\s*\(", text))
declared -= set(re.findall(r"\(\s*\*\s*(kor_[A-Za-z0-9_]+)\s*\)", text))
missing = sorted(declared - exported)
extra = sorted(exported - declared)
for name in missing:
    print("declared but not exported:", name)
for name in extra:
    print("exported but not declared:", name)
print(f"{len(exported)} exported, {len(declared)} declared")
sys.exit(1 if missing or extra else 0)
