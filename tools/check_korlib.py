#!/usr/bin/env python3
"""Runs every generator of korlib/scripts into a scratch directory and fails
when its output differs from the file shipped in korlib/."""
import filecmp, os, subprocess, sys, tempfile

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
scripts = os.path.join(root, "korlib", "scripts")
GENERATED = {"make_libs_lib.py": "libs.lib", "make_korprm.py": "korprm.lib", "make_mdt_lib.py": "mdt.lib",
             "make_atmeqv.py": "atmeqv.lib", "make_feats_lib.py": "feats.lib",
             "make_topology.py": "topology.lib", "make_topology_allh.py": "topology_allh.lib",
             "make_parameters.py": "parameters.lib", "make_models.py": "models.lib",
             "make_restyp_lib.py": "restyp.lib"}
bad = 0
with tempfile.TemporaryDirectory() as tmp:
    for script, name in sorted(GENERATED.items()):
        out = os.path.join(tmp, name)
        subprocess.run([sys.executable, os.path.join(scripts, script), out], check=True, cwd=scripts)
        shipped = os.path.join(root, "korlib", name)
        if not os.path.exists(shipped) or not filecmp.cmp(out, shipped, shallow=False):
            print(f"korlib/{name} differs from the output of korlib/scripts/{script}")
            bad += 1
print(f"{len(GENERATED) - bad} of {len(GENERATED)} generated library files reproduced")
sys.exit(1 if bad else 0)
