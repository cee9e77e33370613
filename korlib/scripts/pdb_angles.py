"""Main-chain and side-chain dihedral angles of the protein chains of the
public structure sample in shared/data (pdb-nr70 for deriving statistics,
pdb-nr70-extra held back for checking them).

The chains are those of pdb-nr70-pairs/chains.tsv that are no copy of another
chain (its identical_to column empty). Coordinate records are read as the
library's reader reads them: the first model only, alternate location blank
or "A", ATOM records, and HETATM records of selenomethionine (MSE) read as
methionine (SE as SD). Residues of the twenty amino acids only.

Angles are in degrees, IUPAC sign convention, None where an atom is missing
or the chain is broken (a C-N peptide bond longer than 2.0 A, or for the
alpha dihedral a C-alpha to C-alpha distance above 4.2 A). Omega of a
residue is the peptide bond after it (its own CA and C, N and CA of the next
residue), as the library's dihedral definitions have it, so the last residue
of a chain has none; alpha is the C-alpha dihedral of the residue before, the residue
and the two after it.
"""
import gzip
import math
import os

AMINO = ["ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
         "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"]

# Side-chain dihedrals chi1..chi5 of each amino acid (IUPAC atom names).
CHI = {
    "ARG": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "NE"),
            ("CG", "CD", "NE", "CZ"), ("CD", "NE", "CZ", "NH1")],
    "ASN": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "OD1")],
    "ASP": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "OD1")],
    "CYS": [("N", "CA", "CB", "SG")],
    "GLN": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "OE1")],
    "GLU": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "OE1")],
    "HIS": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "ND1")],
    "ILE": [("N", "CA", "CB", "CG1"), ("CA", "CB", "CG1", "CD1")],
    "LEU": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "LYS": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD"), ("CB", "CG", "CD", "CE"),
            ("CG", "CD", "CE", "NZ")],
    "MET": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "SD"), ("CB", "CG", "SD", "CE")],
    "PHE": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "PRO": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD")],
    "SER": [("N", "CA", "CB", "OG")],
    "THR": [("N", "CA", "CB", "OG1")],
    "TRP": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "TYR": [("N", "CA", "CB", "CG"), ("CA", "CB", "CG", "CD1")],
    "VAL": [("N", "CA", "CB", "CG1")],
}

# Dihedral types in the library's order: alpha, phi, psi, omega, chi1..chi5.
NAMES = ["ALPH", "PHI", "PSI", "OMEG", "CHI1", "CHI2", "CHI3", "CHI4", "CHI5"]


def project_root():
    return os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def shared_data():
    """The shared data folder beside the project (or beside the folder of its
    worktrees); None when there is none."""
    root = project_root()
    for up in (os.path.join(root, os.pardir), os.path.join(root, os.pardir, os.pardir)):
        d = os.path.normpath(os.path.join(up, "shared", "data"))
        if os.path.isfile(os.path.join(d, "pdb-nr70-pairs", "chains.tsv")):
            return d
    return None


def chains(data, folder):
    """(entry, chain) of the chains of the folder that copy no other chain,
    in the order of the chain table."""
    out = []
    with open(os.path.join(data, "pdb-nr70-pairs", "chains.tsv"), encoding="ascii") as f:
        head = f.readline().rstrip("\n").split("\t")
        ie, ic, ii, ifo = head.index("entry"), head.index("chain"), head.index("identical_to"), head.index("folder")
        for line in f:
            w = line.rstrip("\n").split("\t")
            if w[ifo] == folder and not w[ii]:
                out.append((w[ie], w[ic]))
    return out


def read_residues(path, want):
    """The residues of the chains in want (a set of chain identifiers), in
    file order: (chain, number text, name, {atom: (x, y, z)})."""
    residues = []
    index = {}
    with gzip.open(path, "rt", encoding="ascii", errors="replace") as f:
        for line in f:
            rec = line[:6]
            if rec == "ENDMDL":
                break
            if rec != "ATOM  " and rec != "HETATM":
                continue
            name = line[17:20]
            atom = line[12:16].strip()
            if rec == "HETATM":
                if name != "MSE":
                    continue
                name = "MET"
                if atom == "SE":
                    atom = "SD"
            if name not in CHI and name not in ("ALA", "GLY"):
                continue
            chain = line[21]
            if chain not in want or line[16] not in " A":
                continue
            key = (chain, line[22:27])
            r = index.get(key)
            if r is None:
                r = len(residues)
                index[key] = r
                residues.append((chain, line[22:27].strip(), name, {}))
            elif residues[r][2] != name:
                continue
            try:
                xyz = (float(line[30:38]), float(line[38:46]), float(line[46:54]))
            except ValueError:
                continue
            residues[r][3].setdefault(atom, xyz)
    return residues


def _sub(a, b):
    return (a[0] - b[0], a[1] - b[1], a[2] - b[2])


def _cross(a, b):
    return (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])


def _dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]


def dihedral(p1, p2, p3, p4):
    """The dihedral angle in degrees (-180..180], None for degenerate atoms."""
    b1, b2, b3 = _sub(p2, p1), _sub(p3, p2), _sub(p4, p3)
    n1, n2 = _cross(b1, b2), _cross(b2, b3)
    m = _cross(n1, n2)
    x = _dot(n1, n2)
    lb2 = math.sqrt(_dot(b2, b2))
    if lb2 == 0.0:
        return None
    y = _dot(m, b2) / lb2
    if x == 0.0 and y == 0.0:
        return None
    return math.degrees(math.atan2(y, x))


def _dist(a, b):
    d = _sub(a, b)
    return math.sqrt(_dot(d, d))


def chain_angles(residues):
    """Per residue: (name, [alpha, phi, psi, omega, chi1..chi5]) with None for
    what cannot be computed (and for the chis a residue type lacks)."""
    out = []
    n = len(residues)

    def linked(i, j):
        # Residue j follows residue i in the same chain across a peptide bond.
        if j < 0 or j >= n or i < 0 or i >= n or residues[i][0] != residues[j][0]:
            return False
        c, nn = residues[i][3].get("C"), residues[j][3].get("N")
        return c is not None and nn is not None and _dist(c, nn) <= 2.0

    def ca_linked(i, j):
        if j < 0 or j >= n or i < 0 or i >= n or residues[i][0] != residues[j][0]:
            return False
        a, b = residues[i][3].get("CA"), residues[j][3].get("CA")
        return a is not None and b is not None and _dist(a, b) <= 4.2

    def angle(atoms):
        if any(a is None for a in atoms):
            return None
        return dihedral(*atoms)

    for i, (_, _, name, at) in enumerate(residues):
        v = [None] * 9
        if ca_linked(i - 1, i) and ca_linked(i, i + 1) and ca_linked(i + 1, i + 2):
            v[0] = angle([residues[i - 1][3]["CA"], at["CA"], residues[i + 1][3]["CA"], residues[i + 2][3]["CA"]])
        if linked(i - 1, i):
            v[1] = angle([residues[i - 1][3].get("C"), at.get("N"), at.get("CA"), at.get("C")])
        if linked(i, i + 1):
            nxt = residues[i + 1][3]
            v[3] = angle([at.get("CA"), at.get("C"), nxt.get("N"), nxt.get("CA")])
        if linked(i, i + 1):
            v[2] = angle([at.get("N"), at.get("CA"), at.get("C"), residues[i + 1][3].get("N")])
        for k, atoms in enumerate(CHI.get(name, [])):
            v[4 + k] = angle([at.get(a) for a in atoms])
        out.append((name, v))
    return out


def sample(folder, limit=None):
    """Every residue of the folder's chains: (name, angles, previous residue
    name or None, next residue name or None); None when the data are absent."""
    data = shared_data()
    if data is None:
        return None
    by_entry = {}
    order = []
    for entry, chain in chains(data, folder):
        if entry not in by_entry:
            by_entry[entry] = set()
            order.append(entry)
        by_entry[entry].add(chain)
    if limit is not None:
        order = order[:limit]
    out = []
    for entry in order:
        residues = read_residues(os.path.join(data, folder, entry + ".pdb.gz"), by_entry[entry])
        angles = chain_angles(residues)
        for i, (name, v) in enumerate(angles):
            prev = angles[i - 1][0] if i > 0 and residues[i - 1][0] == residues[i][0] else None
            nxt = angles[i + 1][0] if i + 1 < len(angles) and residues[i + 1][0] == residues[i][0] else None
            out.append((name, v, prev, nxt))
    return out
