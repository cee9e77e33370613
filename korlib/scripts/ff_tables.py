"""The published CHARMM22 protein force field, read from the plain-data tables
that Debian's gromacs-data package ships (/usr/share/gromacs/top/charmm27.ff),
and the residue, patch and geometry definitions that the topology, parameter
and sub-model library generators share.

Those tables hold the force field in another program's units and conventions;
this module converts them back to the CHARMM ones the library files use:
energies in kcal/mol (1 kcal = 4.184 kJ), lengths in angstrom, angles in
degrees, force constants without the factor 1/2 (E = K (x - x0)^2), and
non-bonded parameters as well depth (negative) and half the distance of the
energy minimum (Rmin/2 = sigma * 2^(1/6) / 2).

Atom names are the ones PDB coordinate files use (the names the structure
reader keeps), not the force field's own names; the renaming is explicit in
RENAME below."""
import math
import os
import re
import sys

FF_DIR = os.environ.get("KOR_CHARMM_FF_DIR", "/usr/share/gromacs/top/charmm27.ff")

KJ = 4.184                       # kJ per kcal
RMIN_PER_SIGMA = 2.0 ** (1.0 / 6.0)


def ff_path(name):
    path = os.path.join(FF_DIR, name)
    if not os.path.exists(path):
        sys.exit(f"{path} is missing: install the Debian package gromacs-data "
                 "(scripts/setup does it)")
    return path


def data_lines(name):
    """(section, words) for every data line of a table; ';' starts a comment."""
    section = None
    with open(ff_path(name), encoding="ascii", errors="replace") as f:
        for raw in f:
            line = raw.split(";")[0].strip()
            if not line or line.startswith("#") or line.startswith("*"):
                continue
            m = re.match(r"\[\s*([^\]]*?)\s*\]", line)
            if m:
                section = m.group(1)
                continue
            yield section, line.split()


# ---------------------------------------------------------------------------
# Force-field tables

def read_rtp():
    """Residue building blocks: name -> {atoms: [(name, type, charge)],
    bonds: [(a, b)], impropers: [(a, b, c, d)]}."""
    blocks = {}
    current = None
    sub = None
    with open(ff_path("aminoacids.rtp"), encoding="ascii") as f:
        for raw in f:
            line = raw.split(";")[0].strip()
            if not line:
                continue
            m = re.match(r"\[\s*(\S+)\s*\]", line)
            if m:
                word = m.group(1)
                if word in ("atoms", "bonds", "impropers", "cmap", "bondedtypes"):
                    sub = word
                else:
                    current = {"atoms": [], "bonds": [], "impropers": []}
                    blocks[word] = current
                    sub = None
                continue
            if current is None or sub is None:
                continue
            w = line.split()
            if sub == "atoms":
                current["atoms"].append((w[0], w[1], float(w[2])))
            elif sub == "bonds":
                current["bonds"].append((w[0], w[1]))
            elif sub == "impropers":
                current["impropers"].append(tuple(w[:4]))
    return blocks


def read_termini(name):
    """Terminus entries of a .tdb table: name -> {replace: {atom: (type,
    charge)}, add: [(type, charge)], delete: [atom]}."""
    entries = {}
    current = None
    sub = None
    with open(ff_path(name), encoding="ascii") as f:
        for raw in f:
            line = raw.split(";")[0].strip()
            if not line:
                continue
            m = re.match(r"\[\s*(\S+)\s*\]", line)
            if m:
                word = m.group(1)
                if word.lower() in ("replace", "add", "delete", "impropers"):
                    sub = word.lower()
                else:
                    current = {"replace": {}, "add": [], "delete": []}
                    entries[word] = current
                    sub = None
                continue
            w = line.split()
            if sub == "replace":
                # old name, [new name,] type, mass, charge
                if len(w) == 5:
                    current["replace"][w[0]] = (w[1], w[2], float(w[4]))
                else:
                    current["replace"][w[0]] = (w[0], w[1], float(w[3]))
            elif sub == "add":
                if w[0].isdigit():
                    current["add"].append({"count": int(w[0]), "name": w[2]})
                else:
                    current["add"][-1]["type"] = w[0]
                    current["add"][-1]["charge"] = float(w[2])
            elif sub == "delete":
                current["delete"].append(w[0])
    return entries


def read_masses():
    masses = {}
    for _, w in data_lines("atomtypes.atp"):
        masses[w[0]] = float(w[1])
    return masses


def read_bonded():
    """Bond, angle, dihedral and improper tables in CHARMM units."""
    bonds, angles, dihedrals, impropers = [], [], [], []
    section_count = 0
    with open(ff_path("ffbonded.itp"), encoding="ascii") as f:
        section = None
        for raw in f:
            line = raw.split(";")[0].strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r"\[\s*(\S+)\s*\]", line)
            if m:
                section = m.group(1)
                section_count += 1
                continue
            w = line.split()
            if section == "bondtypes":
                b0, kb = float(w[3]), float(w[4])
                bonds.append(((w[0], w[1]), kb / (2 * KJ * 100), b0 * 10))
            elif section == "angletypes":
                th0, kth, ub0, kub = float(w[4]), float(w[5]), float(w[6]), float(w[7])
                angles.append(((w[0], w[1], w[2]), kth / (2 * KJ), th0,
                               kub / (2 * KJ * 100), ub0 * 10))
            elif section == "dihedraltypes" and w[4] == "9":
                dihedrals.append((tuple(w[:4]), float(w[6]) / KJ, int(w[7]), float(w[5])))
            elif section == "dihedraltypes" and w[4] == "2":
                impropers.append((tuple(w[:4]), float(w[6]) / (2 * KJ), 0, float(w[5])))
    return bonds, angles, dihedrals, impropers


def read_nonbonded():
    """type -> (emin, rmin/2, emin14, rmin14/2); the 1-4 pair is None when the
    type has no special 1-4 values."""
    normal = {}
    for section, w in data_lines("ffnonbonded.itp"):
        if section == "atomtypes":
            sigma, eps = float(w[5]), float(w[6])
            normal[w[0]] = (-eps / KJ, sigma * 10 * RMIN_PER_SIGMA / 2)
    special = {}
    for section, w in data_lines("ffnonbonded.itp"):
        if section == "pairtypes" and w[0] == w[1]:
            sigma, eps = float(w[3]), float(w[4])
            special[w[0]] = (-eps / KJ, sigma * 10 * RMIN_PER_SIGMA / 2)
    table = {}
    for t, (e, r) in normal.items():
        s = special.get(t)
        if s is not None and (abs(s[0] - e) > 1e-9 or abs(s[1] - r) > 1e-9):
            table[t] = (e, r, s[0], s[1])
        else:
            table[t] = (e, r, None, None)
    return table
