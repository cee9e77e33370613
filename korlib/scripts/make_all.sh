#!/usr/bin/env bash
# Regenerates every generated library file of korlib/ in place.
set -euo pipefail
cd "$(dirname "$0")"
for s in make_libs_lib make_korprm make_mdt_lib make_atmeqv make_feats_lib \
         make_topology make_topology_allh make_parameters make_models make_parameters_heavy \
         make_restyp_lib make_resgrp make_rr_mat make_sim_mats make_sstruc make_dnr_accpt make_mnchdef \
         make_radii make_solvation make_dihedral_stats make_sched_lib make_psz_libs make_psz_calibration make_mdt_bins \
         make_mdt_tables; do
  status=0
  python3 "$s.py" || status=$?
  # 77: the shared structure data are absent; the derived files stay as shipped.
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then exit "$status"; fi
done
