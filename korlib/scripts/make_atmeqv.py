#!/usr/bin/env python3
"""Writes korlib/atmeqv.lib, the equivalent heavy atoms of every pair of
the twenty standard residue types, from their side-chain topology.

Every residue type shares the main chain N, CA, C and O, and every type
but glycine has CB. Beyond CB an atom is named by its remoteness from CA
(G, D, E, Z, H for gamma to eta) and a branch digit; an atom without a
digit is on branch 1. Two atoms of different residue types are equivalent
when they have the same remoteness and branch and the atoms they hang from
(toward CA) are equivalent too: so Ser OG, Cys SG, Thr OG1, Val CG1,
Ile CG1 and Leu CG are equivalent, Thr CG2, Val CG2 and Ile CG2 are,
Asp OD1/OD2, Asn OD1/ND2 and Leu CD1/CD2 are, and in the aromatic rings
Phe CE1 matches His CE1 and Trp NE1, Phe CE2 matches His NE2 and Trp CE2.
Two exceptions: valine with isoleucine or threonine, whose branches about
CB stand crosswise (Val CG1 where Ile CG2 and Thr CG2 stand, Val CG2 where
Ile CG1 and Thr OG1 stand), matches them by their places; and a residue
with an aromatic ring (Phe, Tyr, Trp, His) shares no atom beyond CG with
one without (Leu CD1/CD2 are not Phe CD1/CD2).

Each pair (i, j), i < j in the order A C D E F G H I K L M N P Q R S T V W Y,
is one block of three lines: the two residue names and the number of
positions; the atoms of residue i; the atoms of residue j. Atoms at the
same position are equivalent; "-" marks an atom without an equivalent,
and such positions are dropped when the file is read."""
from korlib_common import ONE_LETTER, THREE_LETTER, write_text

MAIN_CHAIN = ["N", "CA", "C", "O"]

# Side-chain heavy atoms in topological order, each with the atom it hangs
# from on its way to CA (ring closures are left out).
SIDE_CHAINS = {
    "ALA": [("CB", "CA")],
    "CYS": [("CB", "CA"), ("SG", "CB")],
    "ASP": [("CB", "CA"), ("CG", "CB"), ("OD1", "CG"), ("OD2", "CG")],
    "GLU": [("CB", "CA"), ("CG", "CB"), ("CD", "CG"), ("OE1", "CD"), ("OE2", "CD")],
    "PHE": [("CB", "CA"), ("CG", "CB"), ("CD1", "CG"), ("CD2", "CG"), ("CE1", "CD1"),
            ("CE2", "CD2"), ("CZ", "CE1")],
    "GLY": [],
    "HIS": [("CB", "CA"), ("CG", "CB"), ("ND1", "CG"), ("CD2", "CG"), ("CE1", "ND1"),
            ("NE2", "CD2")],
    "ILE": [("CB", "CA"), ("CG1", "CB"), ("CG2", "CB"), ("CD1", "CG1")],
    "LYS": [("CB", "CA"), ("CG", "CB"), ("CD", "CG"), ("CE", "CD"), ("NZ", "CE")],
    "LEU": [("CB", "CA"), ("CG", "CB"), ("CD1", "CG"), ("CD2", "CG")],
    "MET": [("CB", "CA"), ("CG", "CB"), ("SD", "CG"), ("CE", "SD")],
    "ASN": [("CB", "CA"), ("CG", "CB"), ("OD1", "CG"), ("ND2", "CG")],
    "PRO": [("CB", "CA"), ("CG", "CB"), ("CD", "CG")],
    "GLN": [("CB", "CA"), ("CG", "CB"), ("CD", "CG"), ("OE1", "CD"), ("NE2", "CD")],
    "ARG": [("CB", "CA"), ("CG", "CB"), ("CD", "CG"), ("NE", "CD"), ("CZ", "NE"),
            ("NH1", "CZ"), ("NH2", "CZ")],
    "SER": [("CB", "CA"), ("OG", "CB")],
    "THR": [("CB", "CA"), ("OG1", "CB"), ("CG2", "CB")],
    "VAL": [("CB", "CA"), ("CG1", "CB"), ("CG2", "CB")],
    "TRP": [("CB", "CA"), ("CG", "CB"), ("CD1", "CG"), ("CD2", "CG"), ("NE1", "CD1"),
            ("CE2", "CD2"), ("CE3", "CD2"), ("CZ2", "CE2"), ("CZ3", "CE3"), ("CH2", "CZ2")],
    "TYR": [("CB", "CA"), ("CG", "CB"), ("CD1", "CG"), ("CD2", "CG"), ("CE1", "CD1"),
            ("CE2", "CD2"), ("CZ", "CE1"), ("OH", "CZ")],
}

REMOTENESS = "BGDEZH"

# The two branches of valine about CB are named the other way round from
# those of isoleucine and threonine: looking down CB-CA, valine's CG2 stands
# where isoleucine's CG1 and threonine's OG1 stand (the side of the branch
# with the digit 1 in those), so these pairs match valine's branches
# crosswise.
CROSSED = {("ILE", "VAL"), ("THR", "VAL")}
VALINE_CROSS = {"CG1": "CG2", "CG2": "CG1"}

# The ring of an aromatic side chain stands across its CB-CG bond, the
# atoms beyond CG of the other side chains along staggered bonds: an
# aromatic residue and one without a ring share no atom beyond CG (a ring
# laid on them stands eclipsed against CA-CB, a CD atom close to CA).
RINGS = {"PHE", "TYR", "TRP", "HIS"}


def position(name):
    """(remoteness, branch) of a side-chain atom name such as OG1 or CD."""
    letter = name[1]
    assert letter in REMOTENESS, name
    branch = int(name[2:]) if len(name) > 2 else 1
    return REMOTENESS.index(letter), branch


def path(res, name):
    """Positions from the atom back to CB, the atom's place in the tree."""
    parent = dict(SIDE_CHAINS[res])
    out = []
    while name != "CA":
        out.append(position(name))
        name = parent[name]
    return tuple(out)


def atoms(res):
    return MAIN_CHAIN + [a for a, _ in SIDE_CHAINS[res]]


def block(ri, rj):
    key_j = {path(rj, a): a for a, _ in SIDE_CHAINS[rj]}
    if (ri, rj) in CROSSED:
        key_j = {k: VALINE_CROSS.get(a, a) for k, a in key_j.items()}
    left, right, used = [], [], set()
    for a in MAIN_CHAIN:
        left.append(a)
        right.append(a)
    apart = (ri in RINGS) != (rj in RINGS)
    for a, _ in SIDE_CHAINS[ri]:
        b = key_j.get(path(ri, a))
        if apart and position(a)[0] > 1:
            b = None
        left.append(a)
        right.append(b if b else "-")
        if b:
            used.add(b)
    for b, _ in SIDE_CHAINS[rj]:
        if b not in used:
            left.append("-")
            right.append(b)
    assert len(left) <= 30
    return left, right


def names_line(names):
    return "  " + "".join("%-4s " % n for n in names)


def main():
    assert sorted(SIDE_CHAINS) == sorted(THREE_LETTER)
    lines = ["# Equivalent atoms of the pairs of standard residue types (i < j, in the",
             "# order " + " ".join(ONE_LETTER) + ").",
             "# Generated by korlib/scripts/make_atmeqv.py; its header gives the rule.",
             "# Per pair: names of i and j and the count (columns 11-14), the atoms of i,",
             "# the atoms of j; '-' stands for an atom without an equivalent."]
    for i in range(20):
        for j in range(i + 1, 20):
            ri, rj = THREE_LETTER[i], THREE_LETTER[j]
            left, right = block(ri, rj)
            lines.append("%-4s %-4s %4d" % (ri, rj, len(left)))
            lines.append(names_line(left))
            lines.append(names_line(right))
    write_text("atmeqv.lib", lines)


if __name__ == "__main__":
    main()
