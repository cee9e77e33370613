"""Residues, patches and ideal geometry of the protein topology library.

Atom types, charges and connectivity come from the published CHARMM22
protein force field (ff_tables); atom names are renamed to the names of PDB
coordinate files; internal coordinates are computed here from ideal geometry:
every bond length and bond angle of an internal-coordinate line is the
equilibrium value of the parameter library, and every dihedral is either a
chosen conformation (extended backbone, the most common side-chain rotamers,
planar rings) or follows from the bond angles around a branch point.

Internal-coordinate specifications are (I, J, K, L, value): a "*" before K
marks an improper entry (K is the centre, L bonded to K, I bonded to K).
The value is a dihedral in degrees, "P" for a planar branch (180), or "+" /
"-" for a branch of a tetrahedral centre: L is placed so that both of its
angles (J-K-L and I-K-L) are their equilibrium values, on the side that gives
the improper dihedral I-J-K-L that sign. The signs reproduce the naming of
prochiral hydrogens and the chirality of the residues in PDB files."""
import math

import ff_tables

# ---------------------------------------------------------------------------
# Residues

# The residue names of the library, each with its building block in the
# force-field tables. HIS is the neutral histidine protonated on ND1.
RESIDUES = [
    ("ALA", "ALA"), ("CYS", "CYS"), ("ASP", "ASP"), ("GLU", "GLU"), ("PHE", "PHE"),
    ("GLY", "GLY"), ("HIS", "HSD"), ("ILE", "ILE"), ("LYS", "LYS"), ("LEU", "LEU"),
    ("MET", "MET"), ("ASN", "ASN"), ("PRO", "PRO"), ("GLN", "GLN"), ("ARG", "ARG"),
    ("SER", "SER"), ("THR", "THR"), ("VAL", "VAL"), ("TRP", "TRP"), ("TYR", "TYR"),
    ("HSD", "HSD"), ("HSE", "HSE"), ("HSP", "HSP"), ("TIP3", "TIP3"),
]
WATER = "TIP3"

# Renamings beyond the general rules (HN -> H; the two hydrogens X1, X2 of a
# methylene carbon -> X2, X3).
RENAME = {
    "ILE": {"CD": "CD1", "HD1": "HD11", "HD2": "HD12", "HD3": "HD13"},
    "CYS": {"HG1": "HG"},
    "SER": {"HG1": "HG"},
    "TIP3": {"OH2": "O"},
}
METHYLENE_TYPES = ("CT2", "CP2", "CP3")

# Rotamers of the side chains (the most common ones of high-resolution
# structures) and the conformation of the backbone (extended).
PHI, PSI, OMEGA = 180.0, 180.0, 180.0

BACKBONE_IC = [
    ("-C", "CA", "*N", "H", "P"),
    ("-C", "N", "CA", "C", PHI),
    ("N", "CA", "C", "+N", PSI),
    ("+N", "CA", "*C", "O", "P"),
    ("CA", "C", "+N", "+CA", OMEGA),
    ("N", "C", "*CA", "CB", "+"),
    ("N", "C", "*CA", "HA", "-"),
]

SIDE_IC = {
    "ALA": [("N", "CA", "CB", "HB1", 180.0), ("HB1", "CA", "*CB", "HB2", "+"),
            ("HB1", "CA", "*CB", "HB3", "-")],
    "ARG": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD", 180.0),
            ("CD", "CB", "*CG", "HG2", "+"), ("CD", "CB", "*CG", "HG3", "-"),
            ("CB", "CG", "CD", "NE", 180.0), ("NE", "CG", "*CD", "HD2", "+"),
            ("NE", "CG", "*CD", "HD3", "-"), ("CG", "CD", "NE", "CZ", 180.0),
            ("CZ", "CD", "*NE", "HE", "P"), ("CD", "NE", "CZ", "NH1", 0.0),
            ("NH1", "NE", "*CZ", "NH2", "P"), ("NE", "CZ", "NH1", "HH11", 0.0),
            ("HH11", "CZ", "*NH1", "HH12", "P"), ("NE", "CZ", "NH2", "HH21", 0.0),
            ("HH21", "CZ", "*NH2", "HH22", "P")],
    "ASN": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "OD1", -20.0),
            ("OD1", "CB", "*CG", "ND2", "P"), ("CB", "CG", "ND2", "HD21", 0.0),
            ("HD21", "CG", "*ND2", "HD22", "P")],
    "ASP": [("N", "CA", "CB", "CG", -70.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "OD1", -15.0),
            ("OD1", "CB", "*CG", "OD2", "P")],
    "CYS": [("N", "CA", "CB", "SG", -65.0), ("SG", "CA", "*CB", "HB2", "+"),
            ("SG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "SG", "HG", 180.0)],
    "GLN": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD", 180.0),
            ("CD", "CB", "*CG", "HG2", "+"), ("CD", "CB", "*CG", "HG3", "-"),
            ("CB", "CG", "CD", "OE1", -25.0), ("OE1", "CG", "*CD", "NE2", "P"),
            ("CG", "CD", "NE2", "HE21", 0.0), ("HE21", "CD", "*NE2", "HE22", "P")],
    "GLU": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD", 180.0),
            ("CD", "CB", "*CG", "HG2", "+"), ("CD", "CB", "*CG", "HG3", "-"),
            ("CB", "CG", "CD", "OE1", -10.0), ("OE1", "CG", "*CD", "OE2", "P")],
    "GLY": [],
    "HSD": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "ND1", -70.0),
            ("CB", "ND1", "*CG", "CD2", "P"), ("CB", "CG", "ND1", "CE1", 180.0),
            ("CB", "CG", "CD2", "NE2", 180.0), ("CE1", "CG", "*ND1", "HD1", "P"),
            ("NE2", "CG", "*CD2", "HD2", "P"), ("NE2", "ND1", "*CE1", "HE1", "P")],
    "ILE": [("N", "CA", "CB", "CG1", -65.0), ("CG1", "CA", "*CB", "CG2", "-"),
            ("CG1", "CA", "*CB", "HB", "+"), ("CA", "CB", "CG1", "CD1", 170.0),
            ("CD1", "CB", "*CG1", "HG12", "+"), ("CD1", "CB", "*CG1", "HG13", "-"),
            ("CA", "CB", "CG2", "HG21", 180.0), ("HG21", "CB", "*CG2", "HG22", "+"),
            ("HG21", "CB", "*CG2", "HG23", "-"), ("CB", "CG1", "CD1", "HD11", 180.0),
            ("HD11", "CG1", "*CD1", "HD12", "+"), ("HD11", "CG1", "*CD1", "HD13", "-")],
    "LEU": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD1", 175.0),
            ("CD1", "CB", "*CG", "CD2", "+"), ("CD1", "CB", "*CG", "HG", "-"),
            ("CB", "CG", "CD1", "HD11", 180.0), ("HD11", "CG", "*CD1", "HD12", "+"),
            ("HD11", "CG", "*CD1", "HD13", "-"), ("CB", "CG", "CD2", "HD21", 180.0),
            ("HD21", "CG", "*CD2", "HD22", "+"), ("HD21", "CG", "*CD2", "HD23", "-")],
    "LYS": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD", 180.0),
            ("CD", "CB", "*CG", "HG2", "+"), ("CD", "CB", "*CG", "HG3", "-"),
            ("CB", "CG", "CD", "CE", 180.0), ("CE", "CG", "*CD", "HD2", "+"),
            ("CE", "CG", "*CD", "HD3", "-"), ("CG", "CD", "CE", "NZ", 180.0),
            ("NZ", "CD", "*CE", "HE2", "+"), ("NZ", "CD", "*CE", "HE3", "-"),
            ("CD", "CE", "NZ", "HZ1", 180.0), ("HZ1", "CE", "*NZ", "HZ2", "+"),
            ("HZ1", "CE", "*NZ", "HZ3", "-")],
    "MET": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "SD", 180.0),
            ("SD", "CB", "*CG", "HG2", "+"), ("SD", "CB", "*CG", "HG3", "-"),
            ("CB", "CG", "SD", "CE", -70.0), ("CG", "SD", "CE", "HE1", 180.0),
            ("HE1", "SD", "*CE", "HE2", "+"), ("HE1", "SD", "*CE", "HE3", "-")],
    "PHE": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD1", -85.0),
            ("CB", "CD1", "*CG", "CD2", "P"), ("CB", "CG", "CD1", "CE1", 180.0),
            ("CB", "CG", "CD2", "CE2", 180.0), ("CG", "CD1", "CE1", "CZ", 0.0),
            ("CE1", "CG", "*CD1", "HD1", "P"), ("CE2", "CG", "*CD2", "HD2", "P"),
            ("CZ", "CD1", "*CE1", "HE1", "P"), ("CZ", "CD2", "*CE2", "HE2", "P"),
            ("CD1", "CE1", "CZ", "HZ", 180.0)],
    # The proline ring: chi1 is the C-gamma endo pucker; chi2 is solved so
    # that the ring closes with its equilibrium CD-N bond (see ring_closure).
    "PRO": [("N", "CA", "CB", "CG", "RING"), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD", "RING"),
            ("CD", "CB", "*CG", "HG2", "+"), ("CD", "CB", "*CG", "HG3", "-"),
            ("N", "CG", "*CD", "HD2", "+"), ("N", "CG", "*CD", "HD3", "-")],
    "SER": [("N", "CA", "CB", "OG", 65.0), ("OG", "CA", "*CB", "HB2", "+"),
            ("OG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "OG", "HG", 180.0)],
    "THR": [("N", "CA", "CB", "OG1", 62.0), ("OG1", "CA", "*CB", "CG2", "-"),
            ("OG1", "CA", "*CB", "HB", "+"), ("CA", "CB", "OG1", "HG1", 180.0),
            ("CA", "CB", "CG2", "HG21", 180.0), ("HG21", "CB", "*CG2", "HG22", "+"),
            ("HG21", "CB", "*CG2", "HG23", "-")],
    "TRP": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD1", 95.0),
            ("CB", "CD1", "*CG", "CD2", "P"), ("CB", "CG", "CD1", "NE1", 180.0),
            ("CB", "CG", "CD2", "CE2", 180.0), ("CG", "CE2", "*CD2", "CE3", "P"),
            ("CG", "CD2", "CE2", "CZ2", 180.0), ("CG", "CD2", "CE3", "CZ3", 180.0),
            ("CD2", "CE2", "CZ2", "CH2", 0.0), ("NE1", "CG", "*CD1", "HD1", "P"),
            ("CE2", "CD1", "*NE1", "HE1", "P"), ("CZ3", "CD2", "*CE3", "HE3", "P"),
            ("CH2", "CE2", "*CZ2", "HZ2", "P"), ("CH2", "CE3", "*CZ3", "HZ3", "P"),
            ("CZ3", "CZ2", "*CH2", "HH2", "P")],
    "TYR": [("N", "CA", "CB", "CG", -65.0), ("CG", "CA", "*CB", "HB2", "+"),
            ("CG", "CA", "*CB", "HB3", "-"), ("CA", "CB", "CG", "CD1", -85.0),
            ("CB", "CD1", "*CG", "CD2", "P"), ("CB", "CG", "CD1", "CE1", 180.0),
            ("CB", "CG", "CD2", "CE2", 180.0), ("CG", "CD1", "CE1", "CZ", 0.0),
            ("CE1", "CG", "*CD1", "HD1", "P"), ("CE2", "CG", "*CD2", "HD2", "P"),
            ("CZ", "CD1", "*CE1", "HE1", "P"), ("CZ", "CD2", "*CE2", "HE2", "P"),
            ("CD1", "CE1", "CZ", "OH", 180.0), ("CE1", "CZ", "OH", "HH", 180.0)],
    "VAL": [("N", "CA", "CB", "CG1", 175.0), ("CG1", "CA", "*CB", "CG2", "+"),
            ("CG1", "CA", "*CB", "HB", "-"), ("CA", "CB", "CG1", "HG11", 180.0),
            ("HG11", "CB", "*CG1", "HG12", "+"), ("HG11", "CB", "*CG1", "HG13", "-"),
            ("CA", "CB", "CG2", "HG21", 180.0), ("HG21", "CB", "*CG2", "HG22", "+"),
            ("HG21", "CB", "*CG2", "HG23", "-")],
    "TIP3": [],
}
SIDE_IC["HSE"] = [e for e in SIDE_IC["HSD"] if e[3] != "HD1"] + [
    ("CE1", "CD2", "*NE2", "HE2", "P")]
SIDE_IC["HSP"] = SIDE_IC["HSD"] + [("CE1", "CD2", "*NE2", "HE2", "P")]
SIDE_IC["HIS"] = SIDE_IC["HSD"]

# Glycine has two alpha hydrogens in place of CB and HA.
GLY_ALPHA_IC = [("N", "C", "*CA", "HA2", "-"), ("N", "C", "*CA", "HA3", "+")]

# Atom types of the neighbouring residues that backbone entries name.
NEIGHBOUR_TYPES = {"-C": "C", "-O": "O", "-CA": "CT1", "+N": "NH1", "+CA": "CT1", "+H": "H"}

# Centres whose substituents lie in one plane; a planar branch sits at 180.
PLANAR_TYPES = {"C", "CA", "CC", "CPH1", "CPH2", "CPT", "CY", "NC2", "NH1", "NH2",
                "NR1", "NR2", "NR3", "NY", "N"}

# Chirality impropers (all heavy atoms, so that they survive in every
# sub-model): the centre first, then three of its substituents; the
# equilibrium value is that of the ideal geometry, the force constant stiff
# enough to keep the handedness.
CHIRAL_FORCE = 55.0
CHIRAL_IMPR = {"ILE": [("CB", "CA", "CG1", "CG2")], "THR": [("CB", "CA", "OG1", "CG2")]}

# Patches: (name, atoms [(name, type, charge)] with charges from the
# force field's terminus tables, deleted atoms, bonds, impropers, internal
# coordinates). Patch atoms that exist in the patched residue are updated in
# place; each patch carries every hydrogen bonded to an atom whose charge it
# changes, so that the total charge is kept in every sub-model.
DISULFIDE_CHI = (-90.0, -90.0, -90.0)   # CA-CB-SG-SG', CB-SG-SG'-CB', SG-SG'-CB'-CA'


# ---------------------------------------------------------------------------
# Geometry

def sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def add(a, b):
    return (a[0] + b[0], a[1] + b[1], a[2] + b[2])


def scale(a, s):
    return (a[0] * s, a[1] * s, a[2] * s)


def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def norm(a):
    return math.sqrt(dot(a, a))


def unit(a):
    return scale(a, 1.0 / norm(a))


def distance(a, b):
    return norm(sub(a, b))


def angle(a, b, c):
    """Angle a-b-c in degrees."""
    u, v = unit(sub(a, b)), unit(sub(c, b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot(u, v)))))


def dihedral(a, b, c, d):
    """Dihedral a-b-c-d in degrees, IUPAC sign convention."""
    b1, b2, b3 = sub(b, a), sub(c, b), sub(d, c)
    n1, n2 = cross(b1, b2), cross(b2, b3)
    y = norm(b2) * dot(b1, n2)
    x = dot(n1, n2)
    return math.degrees(math.atan2(y, x))


def place(i, j, k, r, theta, phi):
    """Position of l with |k-l| = r, angle j-k-l = theta, dihedral i-j-k-l = phi."""
    th, ph = math.radians(theta), math.radians(phi)
    u = unit(sub(j, k))
    n = unit(cross(sub(i, j), u))
    m = cross(u, n)
    return add(k, add(scale(u, r * math.cos(th)),
                      add(scale(m, r * math.sin(th) * math.cos(ph)),
                          scale(n, r * math.sin(th) * math.sin(ph)))))


def branch_dihedral(i, j, k, theta_jkl, theta_ikl, sign):
    """Dihedral i-j-k-l, of the sign given, of the bond k-l whose angles to
    k-j and to k-i are theta_jkl and theta_ikl; 180 (planar) when the two
    angles cannot both be met."""
    g, f = unit(sub(j, k)), unit(sub(i, k))
    c1, c2 = math.cos(math.radians(theta_jkl)), math.cos(math.radians(theta_ikl))
    kk = dot(g, f)
    a = (c1 - kk * c2) / (1 - kk * kk)
    b = (c2 - kk * c1) / (1 - kk * kk)
    h = cross(g, f)
    rest = 1 - a * a - b * b - 2 * a * b * kk
    if rest <= 0:
        return 180.0
    for c in (math.sqrt(rest) / norm(h), -math.sqrt(rest) / norm(h)):
        l = add(k, add(scale(g, a), add(scale(f, b), scale(h, c))))
        phi = dihedral(i, j, k, l)
        if (phi > 0) == (sign > 0):
            return phi
    raise AssertionError("no branch of the sign asked for")


# ---------------------------------------------------------------------------
# Parameters

def rounded(x, n=4):
    v = round(x, n)
    return 0.0 if v == 0 else v


class Parameters:
    """The CHARMM22 tables restricted to the atom types of the library."""

    def __init__(self, types):
        bonds, angles, dihedrals, impropers = ff_tables.read_bonded()
        ok = lambda ts: all(t in types or t == "X" for t in ts)
        self.bonds = [(ts, rounded(k), rounded(b)) for ts, k, b in bonds if ok(ts)]
        self.angles = [(ts, rounded(k), rounded(a), rounded(ku), rounded(s))
                       for ts, k, a, ku, s in angles if ok(ts)]
        self.dihedrals = [(ts, rounded(k), n, rounded(p, 2)) for ts, k, n, p in dihedrals if ok(ts)]
        self.impropers = [(ts, rounded(k), n, rounded(p, 2)) for ts, k, n, p in impropers if ok(ts)]
        nb = ff_tables.read_nonbonded()
        self.nonbonded = {t: tuple(None if v is None else rounded(v) for v in nb[t])
                          for t in sorted(types)}
        masses = ff_tables.read_masses()
        self.masses = {t: masses[t] for t in types}

    def bond(self, t1, t2):
        for ts, _, b in self.bonds:
            if ts == (t1, t2) or ts == (t2, t1):
                return b
        raise KeyError(f"no bond parameters for {t1}-{t2}")

    def angle(self, t1, t2, t3):
        for ts, _, a, _, _ in self.angles:
            if ts == (t1, t2, t3) or ts == (t3, t2, t1):
                return a
        raise KeyError(f"no angle parameters for {t1}-{t2}-{t3}")


# ---------------------------------------------------------------------------
# Residues and patches of the library

class Entry:
    """A residue or patch of the library."""

    def __init__(self, name, charge):
        self.name = name
        self.charge = charge
        self.atoms = []          # (name, type, charge)
        self.bonds = []
        self.impropers = []
        self.ics = []            # (I, J, K, L, [b1, a1, dih, a2, b2])
        self.delete_atoms = []
        self.patches = ("NONE", "NONE")

    def angle(self, prm, names, t):
        """Equilibrium angle of three atoms: the parameter value unless the
        entry's ring geometry overrides it."""
        a, b, c = names
        over = getattr(self, "angle_override", {})
        if (a, b, c) in over:
            return over[(a, b, c)]
        if (c, b, a) in over:
            return over[(c, b, a)]
        return prm.angle(t(a), t(b), t(c))

    def bond(self, prm, a, b, t):
        """Equilibrium length of a bond: the parameter value unless the entry
        overrides it."""
        over = getattr(self, "bond_override", {})
        if (a, b) in over:
            return over[(a, b)]
        if (b, a) in over:
            return over[(b, a)]
        return prm.bond(t(a), t(b))

    def type_of(self, name):
        for a, t, _ in self.atoms:
            if a == name:
                return t
        return None


def rename_block(resname, block):
    """Atom list, bonds and impropers of a building block under PDB names."""
    table = {"HN": "H"}
    table.update(RENAME.get(resname, {}))
    types = {a: t for a, t, _ in block["atoms"]}
    hyd = {}
    for a, b in block["bonds"]:
        for x, y in ((a, b), (b, a)):
            if y in types and x in types and types[y] in METHYLENE_TYPES and x.startswith("H"):
                hyd.setdefault(y, []).append(x)
    for heavy, hs in hyd.items():
        if len(hs) == 2:
            hs = sorted(hs)
            stem = hs[0][:-1]
            if hs == [stem + "1", stem + "2"]:
                table.setdefault(hs[0], stem + "2")
                table.setdefault(hs[1], stem + "3")

    def ren(n):
        prefix = n[0] if n[0] in "+-" else ""
        base = n[len(prefix):]
        return prefix + table.get(base, base)

    atoms = [(ren(a), t, q) for a, t, q in block["atoms"]]
    bonds = [(ren(a), ren(b)) for a, b in block["bonds"]]
    imprs = [tuple(ren(x) for x in i) for i in block["impropers"]]
    return atoms, bonds, imprs


def entry_type(entry, name, host=None):
    """Atom type of a name of an entry's lists, neighbours included."""
    plain = name.lstrip("*")
    if plain[:1].isdigit() and plain[1:2] == ":":
        plain = plain[2:]
    elif plain[:1].isdigit():
        plain = plain[1:]
    t = entry.type_of(plain)
    if t is None and host is not None:
        t = host.type_of(plain)
    if t is None:
        t = NEIGHBOUR_TYPES.get(plain)
    if t is None:
        raise KeyError(f"{entry.name}: no type for {name}")
    return t


def ic_values(entry, spec, coords, prm, host=None):
    """The five values of one internal-coordinate line, measured on the
    entry's built geometry, so that every line of a residue describes the
    same structure (its bonds and angles are the parameters' equilibrium
    values except where a ring or a branch cannot meet them all)."""
    i, j, k, l, _ = spec
    improper = k.startswith("*")
    k0 = k.lstrip("*")
    c = coords
    if improper:
        b1, a1 = distance(c[i], c[k0]), angle(c[i], c[k0], c[j])
    else:
        b1, a1 = distance(c[i], c[j]), angle(c[i], c[j], c[k0])
    a2, b2 = angle(c[j], c[k0], c[l]), distance(c[k0], c[l])
    d = dihedral(c[i], c[j], c[k0], c[l])
    return [round(b1, 4) + 0.0, round(a1, 2) + 0.0, round(d, 2) + 0.0, round(a2, 2) + 0.0,
            round(b2, 4) + 0.0]


def build_coordinates(entry, specs, prm, coords, host=None):
    """Places the atoms of the specifications in order, starting from the
    positions given; returns the positions."""
    t = lambda n: entry_type(entry, n, host)
    pending = list(specs)
    while pending:
        progress = False
        for spec in list(pending):
            i, j, k, l, v = spec
            k0 = k.lstrip("*")
            if all(n in coords for n in (i, j, k0, l)):
                pending.remove(spec)
                progress = True
                continue
            if all(n in coords for n in (i, j, k0)) and l not in coords:
                theta = entry.angle(prm, (j, k0, l), t)
                r = entry.bond(prm, k0, l, t)
                if v == "P":
                    phi = 180.0
                elif v in ("+", "-"):
                    phi = branch_dihedral(coords[i], coords[j], coords[k0], theta,
                                          entry.angle(prm, (i, k0, l), t), 1 if v == "+" else -1)
                elif v == "RING":
                    phi = ring_closure(entry, coords, spec, prm, host)
                else:
                    phi = v
                coords[l] = place(coords[i], coords[j], coords[k0], r, theta, phi)
            elif (not k.startswith("*") and all(n in coords for n in (j, k0, l))
                  and i not in coords and isinstance(v, float)):
                theta = entry.angle(prm, (i, j, k0), t)
                coords[i] = place(coords[l], coords[k0], coords[j], entry.bond(prm, i, j, t), theta, v)
            else:
                continue
            pending.remove(spec)
            progress = True
        if not progress:
            raise AssertionError(f"{entry.name}: cannot place {pending}")
    return coords


def ring_closure(entry, coords, spec, prm, host):
    """chi1 or chi2 of the proline ring, as solve_proline_ring found them."""
    return entry.ring_chi[spec[3]]


def dihedral_terms(prm, types):
    """(K, n, phase) of every dihedral entry that a tuple of four types gets:
    every entry that matches it exactly (in either direction), or, when none
    does, every entry that matches it with wildcards."""
    def match(ts, wild):
        eq = lambda a, b: a == b or (wild and a == "X")
        return all(eq(a, b) for a, b in zip(ts, types)) or \
            all(eq(a, b) for a, b in zip(ts, reversed(types)))
    exact = [(k, n, p) for ts, k, n, p in prm.dihedrals if match(ts, False)]
    if exact:
        return exact
    return [(k, n, p) for ts, k, n, p in prm.dihedrals if match(ts, True)]


PRO_CHI1 = 30.0


def solve_proline_ring(entry, prm):
    """The closed proline ring of least bond, angle and dihedral energy under
    the parameter library. Its equilibrium ring angles add up to more than
    the 540 degrees of a pentagon, so the three ring angles that the internal
    coordinates carry (N-CA-CB, CA-CB-CG, CB-CG-CD) take the values of that
    minimum instead of their equilibrium values. chi1 is held at the C-gamma
    endo pucker (the flat ring would be lower in energy); chi2 is solved."""
    t = entry.type_of
    base = seed(entry, prm)
    n, ca, c = base["N"], base["CA"], base["C"]
    ring = ["N", "CA", "CB", "CG", "CD"]
    names = [("N", "CA", "CB"), ("CA", "CB", "CG"), ("CB", "CG", "CD")]
    theta0 = [prm.angle(*(t(x) for x in a)) for a in names]
    angles = [((ring[k - 1], ring[k], ring[(k + 1) % 5]),) for k in range(5)]
    ktheta = {}
    for ts, k, a0, _, _ in prm.angles:
        ktheta[ts] = (k, a0)
        ktheta[ts[::-1]] = (k, a0)
    r = lambda a, b: prm.bond(t(a), t(b))
    kb = dict(((ts, k) for ts, k, _ in prm.bonds))
    kb.update(((ts[::-1], k) for ts, k, _ in prm.bonds))
    dterms = [(q, dihedral_terms(prm, tuple(t(x) for x in q)))
              for q in [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"),
                        ("CB", "CG", "CD", "N"), ("CG", "CD", "N", "CA"), ("CD", "N", "CA", "CB")]]
    th_c = prm.angle(t("C"), t("CA"), t("CB"))

    def geometry(x):
        th1, th2, th3, c1, c2 = x
        phi_cb = branch_dihedral(n, c, ca, th_c, th1, 1)
        cb = place(n, c, ca, r("CA", "CB"), th_c, phi_cb)
        cg = place(n, ca, cb, r("CB", "CG"), th2, c1)
        cd = place(ca, cb, cg, r("CG", "CD"), th3, c2)
        return {"N": n, "CA": ca, "CB": cb, "CG": cg, "CD": cd}

    def energy(x):
        g = geometry(x)
        e = kb[(t("CD"), t("N"))] * (distance(g["CD"], g["N"]) - r("CD", "N")) ** 2
        for (a, b, cc), in angles:
            k, a0 = ktheta[(t(a), t(b), t(cc))]
            e += k * math.radians(angle(g[a], g[b], g[cc]) - a0) ** 2
        for q, terms in dterms:
            phi = math.radians(dihedral(*(g[v] for v in q)))
            e += sum(k * (1 + math.cos(nn * phi - math.radians(p))) for k, nn, p in terms)
        return e

    x = theta0 + [PRO_CHI1, -35.0]
    step = 1.0
    while step > 1e-5:
        moved = False
        for d in (0, 1, 2, 4):          # chi1 stays at the endo pucker
            for s_ in (step, -step):
                y = list(x)
                y[d] += s_
                if energy(y) < energy(x):
                    x, moved = y, True
        if not moved:
            step /= 2
    x = [round(v, 2) for v in x]
    entry.angle_override = {a: v for a, v in zip(names, x[:3])}
    entry.ring_chi = {"CG": x[3], "CD": x[4]}


# The angles that place the atoms of the planar rings: the ring and the
# bond to CB cannot all take their equilibrium values (the angles about a
# ring atom and around a ring do not add up), so these angles take the
# values of the ring of least bond and angle energy instead.
RING_ANGLES = {
    "PHE": [("CB", "CG", "CD1"), ("CD1", "CG", "CD2"), ("CG", "CD1", "CE1"), ("CG", "CD2", "CE2"),
            ("CD1", "CE1", "CZ")],
    "TRP": [("CB", "CG", "CD1"), ("CD1", "CG", "CD2"), ("CG", "CD1", "NE1"), ("CG", "CD2", "CE2"),
            ("CE2", "CD2", "CE3"), ("CD2", "CE2", "CZ2"), ("CD2", "CE3", "CZ3"), ("CE2", "CZ2", "CH2")],
    "HSD": [("CB", "CG", "ND1"), ("ND1", "CG", "CD2"), ("CG", "ND1", "CE1"), ("CG", "CD2", "NE2")],
}
RING_ANGLES["TYR"] = RING_ANGLES["PHE"]
for _h in ("HIS", "HSE", "HSP"):
    RING_ANGLES[_h] = RING_ANGLES["HSD"]


def solve_planar_ring(entry, specs, prm):
    """Sets the entry's RING_ANGLES overrides to the ring geometry of least
    bond and angle energy over the side chain's heavy atoms."""
    names = RING_ANGLES[entry.name]
    t = lambda n: entry_type(entry, n)
    heavy_specs = [sp for sp in specs if not sp[3].startswith("H") and not sp[0].startswith("H")]
    side = {a for a, _, _ in entry.atoms if not a.startswith("H")} - {"N", "CA", "C", "O"}
    bonds = [(a, b) for a, b in entry.bonds if a in side and b in side]
    partners = {}
    for a, b in bonds:
        partners.setdefault(a, []).append(b)
        partners.setdefault(b, []).append(a)
    angles = sorted({(min(i, l), j, max(i, l)) for j in partners for i in partners[j] for l in partners[j]
                     if i != l})
    kb = {}
    for ts, k, b0 in prm.bonds:
        kb[ts] = kb[ts[::-1]] = (k, b0)
    ka = {}
    for ts, k, a0, _, _ in prm.angles:
        ka[ts] = ka[ts[::-1]] = (k, a0)
    bond_terms = [(a, b) + kb[(t(a), t(b))] for a, b in bonds]
    angle_terms = [(i, j, l) + ka[(t(i), t(j), t(l))] for i, j, l in angles]

    def energy(x):
        entry.angle_override = dict(zip(names, x))
        c = build_coordinates(entry, heavy_specs, prm, seed(entry, prm))
        e = sum(k * (distance(c[a], c[b]) - b0) ** 2 for a, b, k, b0 in bond_terms)
        e += sum(k * math.radians(angle(c[i], c[j], c[l]) - a0) ** 2 for i, j, l, k, a0 in angle_terms)
        return e

    x = [prm.angle(*(t(n) for n in a)) for a in names]
    best = energy(x)
    step = 1.0
    while step > 1e-3:
        moved = False
        for d in range(len(x)):
            for s_ in (step, -step):
                y = list(x)
                y[d] += s_
                ey = energy(y)
                if ey < best:
                    x, best, moved = y, ey, True
        if not moved:
            step /= 2
    entry.angle_override = dict(zip(names, (round(v, 2) for v in x)))


def seed(entry, prm):
    tn, tca, tc = (entry.type_of(n) for n in ("N", "CA", "C"))
    n = (0.0, 0.0, 0.0)
    ca = (prm.bond(tn, tca), 0.0, 0.0)
    th = math.radians(prm.angle(tn, tca, tc))
    r = prm.bond(tca, tc)
    c = (ca[0] - r * math.cos(th), r * math.sin(th), 0.0)
    return {"N": n, "CA": ca, "C": c}


def backbone_specs(name):
    specs = list(BACKBONE_IC)
    if name == "GLY":
        specs = specs[:5] + GLY_ALPHA_IC
    if name == "PRO":
        specs = [s for s in specs if s[3] != "H"]
    return specs


def residue_entries(blocks):
    out = []
    for name, block in RESIDUES:
        atoms, bonds, imprs = rename_block(block, blocks[block])
        e = Entry(name, round(sum(q for _, _, q in atoms), 4) + 0.0)
        e.atoms, e.bonds, e.impropers = atoms, bonds, imprs
        if name == WATER:
            e.bonds = [b for b in bonds if not (b[0].startswith("H") and b[1].startswith("H"))]
        if name == "GLY":
            e.patches = ("GLYP", "CTER")
        elif name == "PRO":
            e.patches = ("PROP", "CTER")
        elif name == WATER:
            e.patches = ("NONE", "NONE")
        else:
            e.patches = ("NTER", "CTER")
        out.append(e)
    return out


def chiral_impropers(e):
    if e.name in (WATER, "GLY"):
        return []
    return [("CA", "N", "C", "CB")] + CHIRAL_IMPR.get(e.name, [])


def patch_entries(blocks, residues=None):
    """The terminal, N-terminal glycine and proline, and disulfide patches,
    with charges and types from the force field's terminus tables."""
    nterm = ff_tables.read_termini("aminoacids.n.tdb")
    cterm = ff_tables.read_termini("aminoacids.c.tdb")
    res = {e.name: e for e in (residues or residue_entries(blocks))}
    patches = []

    def nter(pname, tdb, host, hnames, ref):
        t = nterm[tdb]
        add = t["add"][0]
        p = Entry(pname, 0.0)
        hostres = res[host]
        atoms = []
        for a, ty, q in hostres.atoms:
            if a in t["replace"]:
                _, nt, nq = t["replace"][a]
                atoms.append((a, nt, nq))
                if a == "N":
                    atoms += [(h, add["type"], add["charge"]) for h in hnames]
        # hydrogens bonded to a changed atom go with it
        changed = {a for a, _, _ in atoms}
        for a, b in hostres.bonds:
            for x, y in ((a, b), (b, a)):
                if x in changed and y.startswith("H") and y not in changed and y != "H":
                    atoms.append((y, hostres.type_of(y), dict((n, q) for n, _, q in hostres.atoms)[y]))
                    changed.add(y)
        order = [a for a, _, _ in hostres.atoms]
        atoms.sort(key=lambda x: (order.index(x[0]) if x[0] in order else order.index("N") + 0.5,
                                  hnames.index(x[0]) if x[0] in hnames else 0))
        p.atoms = atoms
        if "H" in [a for a, _, _ in hostres.atoms]:
            p.delete_atoms = ["H"]
        p.bonds = [(h, "N") for h in hnames]
        first = hnames[0]
        if ref is None:
            p.spec = [(first, "N", "CA", "C", 180.0)] + [
                (first, "CA", "*N", h, s) for h, s in zip(hnames[1:], ("+", "-"))]
        else:
            p.spec = [(ref, "CA", "*N", h, s) for h, s in zip(hnames, ("+", "-"))]
        p.host = hostres
        p.charge = round(sum(q for _, _, q in p.atoms), 4) + 0.0
        return p

    patches.append(nter("NTER", "NH3+", "ALA", ["H1", "H2", "H3"], None))
    patches.append(nter("GLYP", "GLY-NH3+", "GLY", ["H1", "H2", "H3"], None))
    patches.append(nter("PROP", "PRO-NH2+", "PRO", ["H2", "H3"], "CD"))

    c = cterm["COO-"]["replace"]
    p = Entry("CTER", 0.0)
    p.atoms = [("C", c["C"][1], c["C"][2]), ("O", c["O"][1], c["O"][2]),
               ("OXT", c["OXT"][1], c["OXT"][2])]
    p.bonds = [("C", "OXT")]
    p.impropers = [("C", "CA", "OXT", "O")]
    p.spec = [("N", "CA", "C", "OXT", PSI), ("OXT", "CA", "*C", "O", "P")]
    p.host = res["ALA"]
    p.charge = round(sum(q for _, _, q in p.atoms), 4) + 0.0
    patches.append(p)

    # The disulfide bridge: the two sulfurs lose their hydrogens and take
    # the bridged type; each sulfur keeps the charge of its old thiol group,
    # so both residues keep their total charge.
    cys = res["CYS"]
    q = {a: qq for a, _, qq in cys.atoms}
    sm = [t for a, t, _ in blocks["CYS2"]["atoms"] if a == "SG"][0]
    p = Entry("DISU", 0.0)
    qs = round(q["SG"] + q["HG"], 4) + 0.0
    p.atoms = [("1:SG", sm, qs), ("2:SG", sm, qs)]
    p.delete_atoms = ["1:HG", "2:HG"]
    p.bonds = [("1:SG", "2:SG")]
    p.host = cys
    p.spec = None
    p.charge = round(2 * qs, 4) + 0.0
    patches.append(p)
    return patches


def disulfide_ics(p, prm):
    """Internal coordinates of the bridge, from the equilibrium values."""
    t = {"1:CA": "CT1", "1:CB": "CT2", "1:SG": p.atoms[0][1], "2:SG": p.atoms[1][1],
         "2:CB": "CT2", "2:CA": "CT1"}
    chain = ["1:CA", "1:CB", "1:SG", "2:SG", "2:CB", "2:CA"]
    ics = []
    for n in range(3):
        i, j, k, l = chain[n:n + 4]
        ics.append((i, j, k, l, [prm.bond(t[i], t[j]), prm.angle(t[i], t[j], t[k]),
                                 DISULFIDE_CHI[n], prm.angle(t[j], t[k], t[l]),
                                 prm.bond(t[k], t[l])]))
    return ics


def library_types(blocks):
    types = set()
    for e in residue_entries(blocks) + patch_entries(blocks):
        types.update(t for _, t, _ in e.atoms)
    return types


def library():
    """(residues, patches, parameters) with every internal coordinate and
    chirality improper filled in."""
    blocks = ff_tables.read_rtp()
    types = library_types(blocks)
    prm = Parameters(types)
    residues = residue_entries(blocks)
    chiral = {}
    for e in residues:
        if e.name == WATER:
            continue
        specs = backbone_specs(e.name) + SIDE_IC[e.name]
        if e.name == "PRO":
            solve_proline_ring(e, prm)
            # The peptide bond to a proline is placed by the residue before
            # it, whose entries do not know what follows; the proline's own
            # entries state the same bond and angle at N.
            e.bond_override = {("-C", "N"): prm.bond("C", NEIGHBOUR_TYPES["+N"])}
            e.angle_override[("-C", "N", "CA")] = prm.angle("C", NEIGHBOUR_TYPES["+N"], NEIGHBOUR_TYPES["+CA"])
        if e.name in RING_ANGLES:
            solve_planar_ring(e, specs, prm)
        coords = build_coordinates(e, specs, prm, seed(e, prm))
        if e.name == "PRO":
            # The ring fixes phi: the preceding C lies in the plane of CA, N
            # and CD, opposite CD (trans), not where the extended chain puts it.
            phi = round(dihedral(coords["CD"], coords["N"], coords["CA"], coords["C"]) - 180.0, 2)
            phi = phi + 360.0 if phi < -180.0 else phi
            specs = [sp[:4] + (phi,) if sp[:4] == ("-C", "N", "CA", "C") else sp for sp in specs]
            coords = build_coordinates(e, specs, prm, seed(e, prm))
        e.coords = coords
        e.ics = [s[:4] + (ic_values(e, s, coords, prm),) for s in specs]
        for imp in chiral_impropers(e):
            value = round(dihedral(*(coords[n] for n in imp)), 2) + 0.0
            tuple_ = tuple(e.type_of(n) for n in imp)
            chiral.setdefault(tuple_, value)
            e.impropers.append(imp)
    patches = patch_entries(blocks, residues)
    for p in patches:
        if p.spec is None:
            p.ics = disulfide_ics(p, prm)
            continue
        coords = dict(p.host.coords)
        if p.name == "CTER":
            for n in ("O", "+N", "+CA"):
                coords.pop(n)
        coords = build_coordinates(p, p.spec, prm, coords, p.host)
        p.ics = [s[:4] + (ic_values(p, s, coords, prm, p.host),) for s in p.spec]
    # the chiral centres of terminal residues, retyped by their patches, keep
    # the residue's equilibrium value
    bypatch = {p.name: {a: t for a, t, _ in p.atoms} for p in patches}
    for e in residues:
        for imp in chiral_impropers(e):
            value = round(dihedral(*(e.coords[n] for n in imp)), 2) + 0.0
            for first in (None, e.patches[0]):
                for last in (None, e.patches[1]):
                    retype = {}
                    for pn in (first, last):
                        if pn not in (None, "NONE"):
                            retype.update(bypatch[pn])
                    ts = tuple(retype.get(n, e.type_of(n)) for n in imp)
                    chiral.setdefault(ts, value)
    prm.chiral = sorted((ts, CHIRAL_FORCE, 0, v) for ts, v in chiral.items())
    return residues, patches, prm


