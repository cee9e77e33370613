#!/usr/bin/env python3
"""Runs every generator of korlib/scripts into a scratch directory and fails
when its output differs from the file shipped in korlib/.

A generator that writes one file gets that file's path as its argument; one
that writes several gets a directory. A generator that derives its file from
the shared structure data exits with status 77 when the data are not beside
the project; its files are then reported as not checked."""
import filecmp, gzip, os, subprocess, sys, tempfile

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
scripts = os.path.join(root, "korlib", "scripts")
GENERATED = {"make_libs_lib.py": "libs.lib", "make_korprm.py": "korprm.lib", "make_mdt_lib.py": "mdt.lib",
             "make_atmeqv.py": "atmeqv.lib", "make_feats_lib.py": "feats.lib",
             "make_topology.py": "topology.lib", "make_topology_allh.py": "topology_allh.lib",
             "make_parameters.py": "parameters.lib", "make_models.py": "models.lib",
             "make_restyp_lib.py": "restyp.lib", "make_resgrp.py": "resgrp.lib", "make_rr_mat.py": "rr_mat.lib",
             "make_sim_mats.py": ["rq1.sim.mat", "gonnet.sim.mat"],
             "make_sstruc.py": "sstruc.lib", "make_dnr_accpt.py": "dnr_accpt.lib",
             "make_mnchdef.py": "mnchdef.lib", "make_sched_lib.py": "sched.lib",
             "make_radii.py": ["radii.lib", "radii14.lib"],
             "make_solvation.py": "solv.lib",
             "make_dihedral_stats.py": ["resdih.lib", "mnch.lib", "mnch1.lib", "mnch2.lib", "mnch3.lib"],
             "make_psz_libs.py": ["pair.lib.gz", "surf.lib"],
             "make_psz_calibration.py": "psz.lib",
             "make_mdt_bins.py": "mdt/bins.lib",
             "make_mdt_tables.py": ["mdt/" + t + ".mdt" for t in (
                 "phi_dihedral", "psi_dihedral", "omega_dihedral", "chi1_dihedral", "chi2_dihedral",
                 "chi3_dihedral", "chi4_dihedral", "chi5_dihedral", "phi_psi_binormal")]}


def same(made, shipped):
    """Byte for byte; a compressed file by its contents (the compressed bytes
    may differ between zlib versions)."""
    if not os.path.exists(shipped):
        return False
    if made.endswith(".gz"):
        with gzip.open(made, "rb") as a, gzip.open(shipped, "rb") as b:
            return a.read() == b.read()
    return filecmp.cmp(made, shipped, shallow=False)


bad = checked = skipped = 0
with tempfile.TemporaryDirectory() as tmp:
    for script, names in sorted(GENERATED.items()):
        several = isinstance(names, list)
        names = names if several else [names]
        out = tmp if several else os.path.join(tmp, names[0])
        run = subprocess.run([sys.executable, os.path.join(scripts, script), out], cwd=scripts)
        if run.returncode == 77:
            print(f"korlib/scripts/{script}: its data are absent; not checked: {' '.join(names)}")
            skipped += len(names)
            continue
        if run.returncode != 0:
            print(f"korlib/scripts/{script} failed with status {run.returncode}")
            bad += len(names)
            continue
        for name in names:
            checked += 1
            shipped = os.path.join(root, "korlib", name)
            if not same(os.path.join(tmp, name), shipped):
                print(f"korlib/{name} differs from the output of korlib/scripts/{script}")
                bad += 1
print(f"{checked - bad} of {checked} generated library files reproduced" + (f", {skipped} not checked" if skipped else ""))
sys.exit(1 if bad else 0)
