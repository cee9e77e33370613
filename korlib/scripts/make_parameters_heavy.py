#!/usr/bin/env python3
"""Writes korlib/parameters_heavy.lib, the parameter library of models of
heavy atoms: korlib/parameters.lib with the equilibrium bond lengths and bond
angles of real structures.

The force field's equilibrium values hold in a structure with its hydrogens,
whose own bond angles and non-bonded terms open the heavy-atom angles and
stretch the bonds: held to them without hydrogens, a main chain has N-CA and
CA-C bonds 0.03 A short and N-CA-C angles 2-3 degrees narrow, so that atoms
three bonds apart (the carbonyl carbons on either side of a C-alpha, a
side chain's gamma atom and the carbonyl carbon) come closer than in real
structures. Here every bond and angle entry that at least MIN_SAMPLE bonds
(angles) of the sample use gets their mean (the values within four scaled
median absolute deviations of the median), rounded as the file writes it;
force constants, dihedrals, impropers and non-bonded entries are those of
parameters.lib.

Sample: the first CHAINS chains of the shared structure sample
shared/data/pdb-nr70 that copy no other chain (pdb-nr70-pairs/chains.tsv),
leaving out every chain of a held-back pair (a pair whose name's CRC-32 is
divisible by 5), standard residues only, the first alternate location;
bonds and angles of each chain's topology (generated from its residue
names with the heavy-atom sub-model of korlib/topology.lib, as
tools/check_ff_data.py does), segment by segment (a segment ends where the
carbonyl C and the next N are more than 2.0 A apart).

Usage: make_parameters_heavy.py [output file]. Without the shared data the
script writes nothing and exits with status 77."""
import csv
import math
import os
import sys
import zlib

import pdb_angles
from korlib_common import KORLIB, THREE_LETTER, write_text

sys.path.insert(0, os.path.join(pdb_angles.project_root(), "tools"))
import check_ff_data as ff  # noqa: E402

CHAINS = 400
MIN_SAMPLE = 30
PEPTIDE_BOND = 2.0


def held_back_chains(data):
    """(entry, chain) of the targets and templates of the held-back pairs."""
    out = set()
    with open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv"), encoding="ascii") as f:
        for r in csv.DictReader(f, delimiter="\t"):
            if zlib.crc32(r["pair"].encode("ascii")) % 5 == 0:
                out.add((r["target"], r["target_chain"]))
                out.add((r["template"], r["template_chain"]))
    return out


def segments(residues):
    """The residues of one chain cut where the peptide bond is missing."""
    out = []
    for k, r in enumerate(residues):
        prev = residues[k - 1][3] if k else None
        if not out or "C" not in prev or "N" not in r[3] or math.dist(prev["C"], r[3]["N"]) > PEPTIDE_BOND:
            out.append([])
        out[-1].append(r)
    return out


def robust_mean(values):
    v = sorted(values)
    median = v[len(v) // 2]
    mad = sorted(abs(x - median) for x in v)[len(v) // 2] * 1.4826
    kept = [x for x in v if abs(x - median) <= 4.0 * mad] or v
    return math.fsum(kept) / len(kept)


def main():
    data = pdb_angles.shared_data()
    if data is None:
        print("make_parameters_heavy.py: no shared structure data; nothing written")
        return 77
    residues, patches, _, _, _, _ = ff.read_topology(os.path.join(KORLIB, "topology.lib"))
    ff.read_models(os.path.join(KORLIB, "models.lib"), residues, patches)
    residues, patches = ff.reduce_library(residues, patches, 2, next(iter(residues)))
    excluded = held_back_chains(data)
    by_entry, order = {}, []
    for entry, chain in pdb_angles.chains(data, "pdb-nr70"):
        if (entry, chain) in excluded:
            continue
        if entry not in by_entry:
            if sum(len(c) for c in by_entry.values()) >= CHAINS:
                break
            by_entry[entry] = set()
            order.append(entry)
        by_entry[entry].add(chain)
    bonds, angles = {}, {}
    for entry in order:
        path = os.path.join(data, "pdb-nr70", entry + ".pdb.gz")
        chains = {}
        for r in pdb_angles.read_residues(path, by_entry[entry]):
            chains.setdefault(r[0], []).append(r)
        for chain in chains.values():
            for seg in segments([r for r in chain if r[2] in THREE_LETTER]):
                m = ff.generate([r[2] for r in seg], residues, patches)
                xyz = [seg[a[1]][3].get(a[0].strip()) for a in m.atoms]
                for i, j in m.bonds:
                    if xyz[i] is not None and xyz[j] is not None:
                        t = (m.atoms[i][2], m.atoms[j][2])
                        bonds.setdefault(min(t, t[::-1]), []).append(math.dist(xyz[i], xyz[j]))
                for i, j, k in m.angles:
                    if xyz[i] is not None and xyz[j] is not None and xyz[k] is not None:
                        t = (m.atoms[i][2], m.atoms[j][2], m.atoms[k][2])
                        angles.setdefault(min(t, t[::-1]), []).append(ff.angle(xyz[i], xyz[j], xyz[k]))

    lines = [
        "* Parameter library of models of heavy atoms: korlib/parameters.lib with the",
        "* mean bond lengths and bond angles of real structures (the shared structure",
        "* sample) for the entries they use.",
        "* Generated by korlib/scripts/make_parameters_heavy.py; edit the script, not this file.",
        "*",
    ]
    section = None
    with open(os.path.join(KORLIB, "parameters.lib"), encoding="ascii") as f:
        shipped = f.read().split("\n")
    body = False
    for line in shipped:
        if not body:
            if line.startswith("*"):
                continue
            body = True
        words = line.split()
        if words and words[0] in ("BONDS", "ANGLES", "DIHEDRALS", "IMPROPER", "NONBONDED", "END"):
            section = words[0]
        elif words and not words[0].startswith("!") and section == "BONDS":
            t = (words[0], words[1])
            v = bonds.get(min(t, t[::-1]), [])
            if len(v) >= MIN_SAMPLE:
                line = f"{words[0]:<5}{words[1]:<5}{float(words[2]):10.3f}{robust_mean(v):10.4f}"
        elif words and not words[0].startswith("!") and section == "ANGLES":
            t = (words[0], words[1], words[2])
            v = angles.get(min(t, t[::-1]), [])
            if len(v) >= MIN_SAMPLE:
                rest = "".join(f"{float(words[5]):10.2f}{float(words[6]):10.5f}" if len(words) >= 7 else "")
                line = f"{words[0]:<5}{words[1]:<5}{words[2]:<5}{float(words[3]):10.3f}{robust_mean(v):10.2f}{rest}"
        lines.append(line)
    while lines and not lines[-1]:
        lines.pop()
    write_text("parameters_heavy.lib", lines)
    return 0


if __name__ == "__main__":
    sys.exit(main())
