#!/usr/bin/env python3
"""Runs every generator of korlib/scripts into a scratch directory and fails
when its output differs from the file shipped in korlib/.

A generator that writes one file gets that file's path as its argument; one
that writes several gets a directory. A generator that derives its file from
the shared structure data exits with status 77 when the data are not beside
the project; its files are then reported as not checked. The generators run
side by side (each in its own process and scratch directory), the longest
first, so that the check takes about as long as its longest generator."""
import concurrent.futures, filecmp, gzip, os, subprocess, sys, tempfile

root = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
scripts = os.path.join(root, "korlib", "scripts")
GENERATED = {"make_libs_lib.py": "libs.lib", "make_korprm.py": "korprm.lib", "make_mdt_lib.py": "mdt.lib",
             "make_atmeqv.py": "atmeqv.lib", "make_feats_lib.py": "feats.lib",
             "make_topology.py": "topology.lib", "make_topology_allh.py": "topology_allh.lib",
             "make_parameters.py": "parameters.lib", "make_parameters_heavy.py": "parameters_heavy.lib",
             "make_models.py": "models.lib",
             "make_restyp_lib.py": "restyp.lib", "make_resgrp.py": "resgrp.lib", "make_rr_mat.py": "rr_mat.lib",
             "make_sim_mats.py": ["rq1.sim.mat", "gonnet.sim.mat"],
             "make_sstruc.py": "sstruc.lib", "make_dnr_accpt.py": "dnr_accpt.lib",
             "make_mnchdef.py": "mnchdef.lib", "make_sched_lib.py": "sched.lib",
             "make_radii.py": ["radii.lib", "radii14.lib"],
             "make_solvation.py": "solv.lib",
             "make_dihedral_stats.py": ["resdih.lib", "mnch.lib", "mnch1.lib", "mnch2.lib", "mnch3.lib",
                                      "mnch4.lib"],
             "make_psz_libs.py": ["pair.lib.gz", "surf.lib"],
             "make_psz_calibration.py": "psz.lib",
             "make_mdt_bins.py": "mdt/bins.lib",
             "make_mdt_tables.py": ["mdt/" + t + ".mdt" for t in (
                 "phi_dihedral", "psi_dihedral", "omega_dihedral", "chi1_dihedral", "chi2_dihedral",
                 "chi3_dihedral", "chi4_dihedral", "chi5_dihedral", "phi_psi_binormal")]}
# The generators that derive statistics from the shared data take minutes:
# they start first.
LONG = ["make_psz_libs.py", "make_mdt_tables.py", "make_korprm.py", "make_dihedral_stats.py"]


def same(made, shipped):
    """Byte for byte; a compressed file by its contents (the compressed bytes
    may differ between zlib versions)."""
    if not os.path.exists(shipped):
        return False
    if made.endswith(".gz"):
        with gzip.open(made, "rb") as a, gzip.open(shipped, "rb") as b:
            return a.read() == b.read()
    return filecmp.cmp(made, shipped, shallow=False)


def run(script, names, tmp):
    several = isinstance(names, list)
    names = names if several else [names]
    work = os.path.join(tmp, script[:-3])
    os.makedirs(os.path.join(work, "mdt"), exist_ok=True)
    out = work if several else os.path.join(work, names[0])
    r = subprocess.run([sys.executable, os.path.join(scripts, script), out], cwd=scripts,
                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
    return script, names, work, r


order = [s for s in LONG if s in GENERATED] + sorted(s for s in GENERATED if s not in LONG)
bad = checked = skipped = 0
with tempfile.TemporaryDirectory() as tmp:
    workers = max(1, min(len(order), os.cpu_count() or 1, 8))
    with concurrent.futures.ThreadPoolExecutor(max_workers=workers) as pool:
        results = [pool.submit(run, s, GENERATED[s], tmp) for s in order]
        for fut in results:
            script, names, work, r = fut.result()
            if r.stdout.strip():
                print(r.stdout.rstrip())
            if r.returncode == 77:
                print(f"korlib/scripts/{script}: its data are absent; not checked: {' '.join(names)}")
                skipped += len(names)
                continue
            if r.returncode != 0:
                print(f"korlib/scripts/{script} failed with status {r.returncode}")
                bad += len(names)
                continue
            for name in names:
                checked += 1
                if not same(os.path.join(work, name), os.path.join(root, "korlib", name)):
                    print(f"korlib/{name} differs from the output of korlib/scripts/{script}")
                    bad += 1
print(f"{checked - bad} of {checked} generated library files reproduced" + (f", {skipped} not checked" if skipped else ""))
sys.exit(1 if bad else 0)
