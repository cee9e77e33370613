#!/usr/bin/env bash
# Regenerates every generated library file of korlib/ in place.
set -euo pipefail
cd "$(dirname "$0")"
for s in make_libs_lib make_korprm make_mdt_lib make_atmeqv make_feats_lib \
         make_topology make_topology_allh make_parameters make_models \
         make_restyp_lib; do
  python3 "$s.py"
done
