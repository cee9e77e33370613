#!/usr/bin/env python3
"""Writes korlib/mdt/bins.lib, the bin library of the installation's feature
tables: for every built-in feature whose bins come from the file, a block

    FEATURE <number>
    <name>
    <number of bins, the last the undefined bin> <kind of definition>
    <the lines of the kind>

Kinds: 1 symbols only (column 21 on), for the features whose values are
class numbers; 2 one range per line (start and end in columns 1-20, symbol
from column 21), the undefined bin's line without numbers; 3 one line with
the start and width of equal bins. The residue-type, residue-group and
main-chain class features get their bins from the libraries when the file is
read, so they have no block.

The dihedral-class features have one bin per class of korlib/resdih.lib
(the same for every residue type) and the undefined bin; their symbols name
the class ranges. Angles are in degrees, as the structure data hold them;
accessibilities are percentages of the residue's reference area; distances
in angstrom."""
import os
import sys

from korlib_common import KORLIB


def ranges(bounds, symbols, undefined="U"):
    """Kind 2: consecutive ranges between the bounds."""
    lines = []
    for k in range(len(bounds) - 1):
        lines.append("%9.2f %9.2f %s" % (bounds[k], bounds[k + 1], symbols[k]))
    lines.append(" " * 20 + undefined)
    return len(bounds), 2, lines


def classes(symbols):
    """Kind 1: one symbol per class, then the undefined bin."""
    return len(symbols) + 1, 1, [" " * 20 + s for s in symbols + ["U"]]


def equal(x0, width, n):
    """Kind 3: n - 1 bins of the width from x0, then the undefined bin."""
    return n, 3, ["%9.3f %9.3f" % (x0, width)]


PHI = classes(["phi-180:0", "phi0:180"])
PSI = classes(["psi-125:50", "psi50:235"])
OMEGA = classes(["trans", "cis"])
CHI = classes(["chi0:120", "chi120:240", "chi240:360"])
ANGLE = equal(-180.0, 10.0, 37)
IDENTITY = ranges([0.0, 0.3, 0.4, 0.5, 0.7, 1.01], ["<30%", "30-40%", "40-50%", "50-70%", ">=70%"])
GAP = ranges([0.0, 1.0, 2.0, 3.0, 5.0, 10.0, 100000.0], ["gap", "1", "2", "3-4", "5-9", ">=10"])
ACCESSIBILITY = ranges([0.0, 5.0, 15.0, 30.0, 50.0, 10000.0], ["<5%", "5-15%", "15-30%", "30-50%", ">=50%"])
# The local sequence difference of a residue's neighbourhood (the mean of the
# residue-residue matrix over its structural neighbours) lies between 0 and 1:
# 15 equal bins over that range.
NGH_DIFF = equal(0.0, 1.0 / 15.0, 16)
BISO = ranges([0.0, 15.0, 30.0, 50.0, 80.0, 100000.0], ["<15", "15-30", "30-50", "50-80", ">=80"])
LENGTH = ranges([0.0, 100.0, 200.0, 300.0, 500.0, 100000.0], ["<100", "100-199", "200-299", "300-499", ">=500"])

# (number, name as registered, bins)
FEATURES = [
    (3, "CHI1 OF A (3)", ANGLE), (4, "CHI1 OF B (4)", ANGLE),
    (5, "CHI2 OF A (5)", ANGLE), (6, "CHI2 OF B (6)", ANGLE),
    (7, "PHI OF A (7)", ANGLE), (8, "PHI OF B (8)", ANGLE),
    (9, "PSI OF A (9)", ANGLE), (10, "PSI OF B (10)", ANGLE),
    (13, "RESIDUE ACCESSIBILITY IN A (13)", ACCESSIBILITY),
    (14, "RESIDUE NGH DIFF A-B (14)", NGH_DIFF),
    (15, "OVERALL FRACTIONAL SEQUENCE IDENTITY A-B (15)", IDENTITY),
    (16, "DISTANCE IN A (16)", equal(0.0, 1.0, 31)), (17, "DISTANCE IN B (17)", equal(0.0, 1.0, 31)),
    (18, "CHI1 CLASS IN A (18)", CHI), (19, "CHI1 CLASS IN B (19)", CHI),
    (20, "CHI2 CLASS IN A (20)", CHI), (21, "CHI2 CLASS IN B (21)", CHI),
    (22, "CHI3 CLASS IN A (22)", CHI), (23, "CHI3 CLASS IN B (23)", CHI),
    (24, "AVERAGE RES NGH DIFF A-B (24)", NGH_DIFF),
    (25, "AVERAGE RES NGH DIFF A-C (25)", NGH_DIFF),
    (26, "CHI4 CLASS IN A (26)", CHI), (27, "CHI4 CLASS IN B (27)", CHI),
    (28, "OMEGA IN A (28)", ANGLE), (29, "OMEGA IN A (29)", ANGLE),
    (30, "ALPHA CONTENT OF A (30)", equal(0.0, 0.1, 12)),
    (31, "RESIDUE NGH DIFF A-C (31)", NGH_DIFF),
    (32, "RESIDUE ACCESSIBILITY IN B (32)", ACCESSIBILITY),
    (33, "AVERAGE SIDECHAIN Biso IN A (33)", BISO), (34, "AVERAGE SIDECHAIN Biso IN B (34)", BISO),
    (39, "AVERAGE ACCESSIBILITY OF RES PAIR IN A (39)", ACCESSIBILITY),
    (40, "DISTANCE DIFF B-A (40)", equal(-15.0, 1.0, 31)),
    (41, "PHI DIFF B-A (41)", ANGLE), (42, "PSI DIFF B-A (42)", ANGLE),
    (47, "DISTANCE FROM A GAP A-B (47)", GAP), (48, "AVERAGE DISTANCE FROM A GAP A-B (48)", GAP),
    (49, "DISTANCE IN C (49)", equal(0.0, 1.0, 31)),
    (50, "OVERALL FRACTIONAL SEQUENCE IDENTITY A-C (50)", IDENTITY),
    (51, "RESIDUE INDEX DIFFERENCE A (51)", equal(-50.5, 1.0, 102)),
    (52, "RESIDUE INDEX DIFFERENCE B (52)", equal(-50.5, 1.0, 102)),
    (53, "CHI3 IN A (53)", ANGLE), (54, "CHI3 IN B (54)", ANGLE),
    (55, "CHI4 IN A (55)", ANGLE), (56, "CHI4 IN B (56)", ANGLE),
    (57, "OMEGA DIFFERENCE B-A (57)", ANGLE),
    (58, "PHI CLASS IN A (58)", PHI), (59, "PHI CLASS IN B (59)", PHI),
    (60, "PSI CLASS IN A (60)", PSI), (61, "PSI CLASS IN B (61)", PSI),
    (62, "OMEGA CLASS IN A (62)", OMEGA), (63, "OMEGA CLASS IN B (63)", OMEGA),
    (64, "CHI5 CLASS IN A (64)", CHI), (65, "CHI5 CLASS IN B (65)", CHI),
    (70, "SEQUENCE LENGTH OF A (70)", LENGTH),
    (75, "PRECEDING OMEGA CLASS IN A (75)", OMEGA), (76, "PRECEDING OMEGA CLASS IN B (76)", OMEGA),
    (88, "ALPHA DIHEDRAL IN A (88)", ANGLE),
]


def bins_lines():
    lines = [
        "# The bin library of the installation's feature tables.",
        "# Generated by korlib/scripts/make_mdt_bins.py; edit the script, not this file.",
        "# Per feature: FEATURE and its number, its name, the number of bins (the last",
        "# is the undefined bin) and the kind of definition (1 symbols, 2 ranges,",
        "# 3 equal bins from a start and a width), then the lines of the kind.",
        "# Residue types (features 1, 2, 66-69), residue groups (71, 72) and",
        "# main-chain classes (43, 44) take their bins from the libraries.",
    ]
    for number, name, (n, kind, body) in FEATURES:
        lines.append("FEATURE %4d" % number)
        lines.append(name)
        lines.append("%5d %4d" % (n, kind))
        lines.extend(body)
    lines.append("END")
    return lines


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(KORLIB, "mdt", "bins.lib")
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for line in bins_lines():
            f.write(line.rstrip() + "\n")


if __name__ == "__main__":
    main()
