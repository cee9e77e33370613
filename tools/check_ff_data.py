#!/usr/bin/env python3
"""Checks the installation's residue topology library (korlib/topology.lib),
its parameter library (korlib/parameters.lib) and its sub-model file
(korlib/models.lib) against each other, reading each file the way the
library's readers do:

- every keyword of the topology file is one the reader knows, RESI/PRES lines
  have three words, no list passes the per-residue limits;
- every atom type has a mass and non-bonded parameters;
- every residue's and patch's charges add up to its total charge, and every
  residue of a generated chain (terminal patches, disulfides) carries an
  integral charge, in the full library and in each reduced sub-model;
- every bond, angle, dihedral and improper that generation makes in chains
  of every pair of residues has parameters (bonds and angles an exact entry,
  dihedrals and impropers an exact or a wildcard one);
- building a chain from its internal coordinates, seeded with N, CA and C
  of its first residue, places every atom, and the placed bond lengths agree
  with the parameters (ring closures within 0.25 A) and the chiral centres
  have the handedness of the L amino acids.

Usage: check_ff_data.py [project root]"""
import math
import os
import sys

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
KORLIB = os.path.join(ROOT, "korlib")
problems = []


def problem(text):
    if len(problems) < 60:
        print("ERROR:", text)
    problems.append(text)


# ---------------------------------------------------------------------------
# Readers

KEYWORDS = [["MASS"], ["DECL"], ["DEFA"], ["AUTO"], ["RESI"], ["GROU"], ["ATOM"], ["BOND"],
            ["ANGL", "THET"], ["DIHE", "PHI"], ["IMPR", "IMPH"], ["DONO"], ["ACCE"],
            ["IC", "BILD"], ["PATC"], ["PRES"], ["DELE"], ["END"]]


class Res:
    def __init__(self, name, charge, patches):
        self.name, self.charge, self.patches = name, charge, list(patches)
        self.atoms, self.bnd, self.ang, self.dih, self.imp, self.ic = [], [], [], [], [], []
        self.delatm, self.delbnd, self.delang, self.deldih, self.delimp = [], [], [], [], []
        self.submod = []


def read_topology(path):
    residues, patches, masses = {}, {}, {}
    order = []
    defaults = ["NONE", "NONE"]
    cur = None
    submodel = None
    auto = (False, False)
    for raw in open(path, encoding="ascii"):
        line = raw.rstrip("\n")
        if line[:30] == "* KORVANEL topology.submodel =":
            submodel = round(float(line[30:]))
            continue
        if line.startswith("*"):
            continue
        line = line.split("!")[0].rstrip()
        words = [w[:20] for w in line.split()[:50]]
        if not words:
            continue
        key = words[0][:4]
        entry = next((k for k, names in enumerate(KEYWORDS) if key in names), None)
        if entry is None:
            problem(f"topology: unknown keyword {words[0]}")
            continue
        if key == "END":
            break
        if key == "MASS":
            masses[words[2][:7]] = float(words[3])
        elif key == "DEFA" or key == "PATC":
            target = defaults if key == "DEFA" else cur.patches
            for k, w in enumerate(words[:-1]):
                if "FIRS" in w:
                    target[0] = words[k + 1][:4]
                if "LAST" in w:
                    target[1] = words[k + 1][:4]
        elif key == "AUTO":
            auto = (any(w[:4] in "ANGL THET    " for w in words[1:3]),
                    any(w[:4] in "DIHE PHI     " for w in words[1:3]))
        elif key in ("RESI", "PRES"):
            if len(words) != 3:
                problem(f"topology: {line} has not three words")
            cur = Res(words[1][:4], float(words[2]), defaults)
            table = residues if key == "RESI" else patches
            if cur.name in table:
                problem(f"topology: {cur.name} defined twice")
            table[cur.name] = cur
            order.append((key, cur.name))
        elif key == "ATOM":
            cur.atoms.append([words[1][:6], words[2][:4], float(words[3])])
        elif key in ("BOND", "ANGL", "THET", "DIHE", "PHI", "IMPR", "IMPH"):
            n = {"BOND": 2, "ANGL": 3, "THET": 3}.get(key, 4)
            names = [w[:7] for w in words[1:]]
            if len(names) % n:
                problem(f"topology: {cur.name}: incomplete entry in {line}")
            lst = {2: cur.bnd, 3: cur.ang}.get(n, cur.dih if key in ("DIHE", "PHI") else cur.imp)
            lst += [tuple(names[k:k + n]) for k in range(0, len(names) - n + 1, n)]
        elif key in ("IC", "BILD"):
            cur.ic.append((tuple(w[:7] for w in words[1:5]), [float(w) for w in words[5:10]]))
        elif key == "DELE":
            item = words[1][:4]
            if item == "ATOM":
                cur.delatm.append(words[2])
            elif item in ("BOND", "ANGL", "THET", "DIHE", "PHI", "IMPR"):
                n = {"BOND": 2, "ANGL": 3, "THET": 3}.get(item, 4)
                lst = {"BOND": cur.delbnd, "ANGL": cur.delang, "THET": cur.delang,
                       "DIHE": cur.deldih, "PHI": cur.deldih, "IMPR": cur.delimp}[item]
                lst += [tuple(words[k:k + n]) for k in range(2, len(words) - n + 1, n)]
    for r in list(residues.values()) + list(patches.values()):
        if len(r.atoms) > 100 or max(len(r.bnd), len(r.ang), len(r.dih), len(r.imp), len(r.ic)) > 200:
            problem(f"topology: {r.name} passes a per-residue limit")
    return residues, patches, masses, submodel, auto, order


def read_parameters(path):
    """Sections as the parameter reader keys them (first four characters of
    the first word); header lines ending in '-' skip up to three lines."""
    sections = [["BOND"], ["ANGL", "THET"], ["DIHE", "PHI"], ["IMPR", "IMPH"], ["NBON", "NONB"],
                ["MRFP"], ["MODE"], ["NBFI"], ["HBON"], ["END"]]
    prm = {"bond": [], "angle": [], "dihedral": [], "improper": [], "nonbonded": {}}
    section = None
    lines = open(path, encoding="ascii").read().split("\n")
    k = 0
    while k < len(lines):
        line = lines[k].split("!")[0]
        k += 1
        words = line.split()
        if not words or words[0] == "*":
            continue
        key = words[0][:20][:4]
        hit = next((n for n, s in enumerate(sections) if key in s), None)
        if hit is not None:
            section = hit
            if words[0] == "END":
                break
            skipped = 0
            while line.rstrip().endswith("-") and skipped < 3 and k < len(lines):
                line = lines[k]
                k += 1
                skipped += 1
            continue
        if section is None:
            problem(f"parameters: data line outside a section: {line}")
            continue
        if section == 0:
            prm["bond"].append((tuple(w[:4] for w in words[:2]), float(words[2]), float(words[3])))
        elif section == 1:
            prm["angle"].append((tuple(w[:4] for w in words[:3]), float(words[3]), float(words[4])))
        elif section in (2, 3):
            n = int(words[5])
            if str(n) != words[5]:
                problem(f"parameters: multiplicity {words[5]} is not an integer")
            if section == 2 and not 1 <= n <= 6 or section == 3 and n != 0:
                problem(f"parameters: bad periodicity in {line}")
            kind = "dihedral" if section == 2 else "improper"
            prm[kind].append((tuple(w[:4] for w in words[:4]), float(words[4]), n, float(words[6])))
        elif section == 4:
            if len(words) == 5:
                problem(f"parameters: non-bonded line with five words: {line}")
            prm["nonbonded"][words[0][:4]] = tuple(float(w) for w in words[2:4])
    return prm


def read_models(path, residues, patches):
    cur = None
    nsub = 0
    for line in open(path, encoding="ascii"):
        head = line[:4]
        if head in ("RESI", "PRES"):
            name = line[5:9].rstrip()
            cur = (residues if head == "RESI" else patches).get(name)
            if cur is None:
                problem(f"models: {head} {name} is not in the topology library")
        elif head == "ATOM":
            vals = [w[:4] for w in line[4:].split()[:11]]
            nsub = max(nsub, len(vals))
            cur.submod.append(vals)
    for r in list(residues.values()) + list(patches.values()):
        if len(r.submod) != len(r.atoms):
            problem(f"models: {r.name} has {len(r.submod)} ATOM lines for {len(r.atoms)} atoms")
    return nsub


# ---------------------------------------------------------------------------
# Parameter look-ups (first exact match; dihedrals and impropers fall back to
# wildcard X entries, which match only on the parameter side)

def matches(ts, q, wild):
    eq = lambda a, b: a == b or (wild and a == "X")
    return all(map(eq, ts, q)) or all(map(eq, ts, reversed(q)))


_found = {}


def find(prm, kind, q):
    key = (id(prm), kind, q)
    if key not in _found:
        _found[key] = _find(prm, kind, q)
    return _found[key]


def _find(prm, kind, q):
    table = prm[kind]
    exact = [e for e in table if matches(e[0], q, False)]
    if exact or kind in ("bond", "angle"):
        return exact
    return [e for e in table if matches(e[0], q, True)]


# ---------------------------------------------------------------------------
# Sub-model reduction, as the library reduces itself

def plain(name):
    if ":" in name:
        name = name.split(":", 1)[1]
    return name.lstrip("-+#*")


def reduce_entry(r, col, first_kept, is_patch):
    keep = [vals[col] != "####" if col < len(vals) else True for vals in r.submod] + \
           [True] * (len(r.atoms) - len(r.submod))
    atoms = [list(a) for a in r.atoms]
    for i, a in enumerate(atoms):
        if keep[i]:
            continue
        receivers, marks, stack = [], set(), [i]
        while stack:
            x = stack.pop()
            for b, (p, q) in enumerate(r.bnd):
                if b in marks:
                    continue
                other = q if p == atoms[x][0] else p if q == atoms[x][0] else None
                if other is None:
                    continue
                marks.add(b)
                j = next((n for n, aa in enumerate(atoms) if aa[0] == other), None)
                if j is None:
                    continue
                if keep[j]:
                    if j not in receivers:
                        receivers.append(j)
                else:
                    stack.append(j)
        if receivers:
            for j in receivers:
                atoms[j][2] += a[2] / len(receivers)
            a[2] = 0.0
    kept = [a for i, a in enumerate(atoms) if keep[i]]
    total = sum(a[2] for a in kept)
    mags = sum(abs(a[2]) for a in kept)
    if mags > 1e-6:
        s = (r.charge - total) / mags
        for a in kept:
            a[2] += s * abs(a[2])
    names = [plain(a[0]) for a in kept]
    ok = lambda e: all(plain(n) in names or (is_patch and plain(n) in first_kept) for n in e)
    out = Res(r.name, r.charge, r.patches)
    out.atoms = kept
    out.bnd, out.ang = [e for e in r.bnd if ok(e)], [e for e in r.ang if ok(e)]
    out.dih, out.imp = [e for e in r.dih if ok(e)], [e for e in r.imp if ok(e)]
    out.ic = [e for e in r.ic if ok(e[0])]
    out.delatm = r.delatm
    out.delbnd = [e for e in r.delbnd if ok(e)]
    return out, names


def reduce_library(residues, patches, col, first):
    first_red, first_kept = reduce_entry(residues[first], col, [], False)
    red = {n: reduce_entry(r, col, [], False)[0] for n, r in residues.items()}
    red[first] = first_red
    pat = {n: reduce_entry(p, col, first_kept, True)[0] for n, p in patches.items()}
    return red, pat


# ---------------------------------------------------------------------------
# Generation of a chain, as topology generation and patching make it

class Model:
    def __init__(self):
        self.atoms = []     # [name, residue index, type, charge]
        self.bonds, self.imps, self.ics = [], [], []
        self.ic_patch = []  # per entry: None, or (patch name, atoms the patch added)


def resolve(model, reslist, name):
    n = name
    idx = 0
    if ":" in n:
        k, n = n.split(":", 1)
        idx = int(k) - 1
    shift = {"-": -1, "+": 1, "#": 2}.get(n[:1], 0)
    n = n.lstrip("-+#*")
    res = reslist[idx] + shift
    for i, a in enumerate(model.atoms):
        if a[1] == res and a[0] == n[:4]:
            return i
    return None


def add_lists(model, reslist, r):
    for lst, dest in ((r.bnd, model.bonds), (r.imp, model.imps)):
        for e in lst:
            ids = [resolve(model, reslist, n) for n in e]
            if None not in ids:
                dest.append(ids)


def add_ics(model, reslist, r, added=None):
    """added: for a patch, the model atoms that it added (the values of its
    entries that involve none of them restate its residues' own geometry)."""
    for names, vals in r.ic:
        ids = [resolve(model, reslist, n) for n in names]
        imp = "*" in names[2]
        first = ids[0] is not None and (ids[2] if imp else ids[1]) is not None
        last = ids[2] is not None and ids[3] is not None
        if first or last:
            model.ics.append((ids, vals, imp))
            model.ic_patch.append((r.name, set(added or ())) if added is not None else None)


def apply_patch(model, reslist, p):
    added = set()
    for name, t, q in p.atoms:
        i = resolve(model, reslist, name)
        if i is None:
            idx = int(name.split(":", 1)[0]) - 1 if ":" in name else 0
            model.atoms.append([plain(name)[:4], reslist[idx], t, q])
            added.add(len(model.atoms) - 1)
        else:
            model.atoms[i][2:] = [t, q]
    add_ics(model, reslist, p, added)
    add_lists(model, reslist, p)
    dead = {resolve(model, reslist, n) for n in p.delatm} - {None}
    for e in p.delbnd:
        ids = [resolve(model, reslist, n) for n in e]
        for lst in (model.bonds,):
            for b in lst:
                if b == ids or b == ids[::-1]:
                    lst.remove(b)
                    break
    keep = [i for i in range(len(model.atoms)) if i not in dead]
    new = {old: k for k, old in enumerate(keep)}
    model.atoms = [model.atoms[i] for i in keep]
    model.bonds = [[new[i] for i in b] for b in model.bonds if not set(b) & dead]
    model.imps = [[new[i] for i in b] for b in model.imps if not set(b) & dead]
    model.ics = [([new.get(i) if i is not None else None for i in ids], v, imp)
                 for ids, v, imp in model.ics]
    model.ic_patch = [None if o is None else (o[0], {new[i] for i in o[1] if i in new})
                      for o in model.ic_patch]


def generate(seq, residues, patches, disulfides=()):
    m = Model()
    for k, name in enumerate(seq):
        for a, t, q in residues[name].atoms:
            m.atoms.append([a[:4], k, t, q])
    for k, name in enumerate(seq):
        add_lists(m, [k], residues[name])
    for k, name in enumerate(seq):
        add_ics(m, [k], residues[name])
    for k in (0, len(seq) - 1):
        pname = residues[seq[k]].patches[0 if k == 0 else 1]
        if pname != "NONE":
            apply_patch(m, [k], patches[pname])
        if len(seq) == 1:
            pname = residues[seq[0]].patches[1]
            if pname != "NONE":
                apply_patch(m, [0], patches[pname])
            break
    for i, j in disulfides:
        apply_patch(m, [i, j], patches["DISU"])
    partners = [[] for _ in m.atoms]
    for i, j in m.bonds:
        partners[i].append(j)
        partners[j].append(i)
    m.angles = [(i, j, l) for j in range(len(m.atoms)) for i in partners[j] for l in partners[j] if i < l]
    m.dihedrals = [(i, j, k, l) for j, k in m.bonds for i in partners[j] for l in partners[k]
                   if i != l and i != k and l != j]
    m.partners = partners
    return m


# ---------------------------------------------------------------------------
# Building from internal coordinates

def sub(a, b):
    return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(x * y for x, y in zip(a, b))


def unit(a):
    n = math.sqrt(dot(a, a))
    return [x / n for x in a]


def place(i, j, k, r, theta, phi):
    th, ph = math.radians(theta), math.radians(phi)
    u = unit(sub(j, k))
    n = unit(cross(sub(i, j), u))
    mm = cross(u, n)
    return [k[c] + r * math.cos(th) * u[c] + r * math.sin(th) * math.cos(ph) * mm[c]
            + r * math.sin(th) * math.sin(ph) * n[c] for c in range(3)]


def distance(a, b):
    return math.sqrt(dot(sub(a, b), sub(a, b)))


def angle(a, b, c):
    u, w = sub(a, b), sub(c, b)
    cosv = dot(u, w) / math.sqrt(dot(u, u) * dot(w, w))
    return math.degrees(math.acos(max(-1.0, min(1.0, cosv))))


def dihedral(a, b, c, d):
    b1, b2, b3 = sub(b, a), sub(c, b), sub(d, c)
    y = math.sqrt(dot(b2, b2)) * dot(b1, cross(b2, b3))
    return math.degrees(math.atan2(y, dot(cross(b1, b2), cross(b2, b3))))


def build(m):
    """Coordinates from the internal coordinates, seeded with N, CA, C of
    the first residue; None for atoms that cannot be placed."""
    xyz = [None] * len(m.atoms)
    idx = {a[0]: i for i, a in enumerate(m.atoms) if a[1] == 0}
    if not all(n in idx for n in ("N", "CA", "C")):
        return xyz
    ic = {}
    for ids, v, imp in m.ics:
        if None in ids:
            continue
        i, j, k, l = ids
        ic[frozenset((i, k) if imp else (i, j))] = v[0]
        ic[frozenset((k, l))] = v[4]
    n, ca, c = idx["N"], idx["CA"], idx["C"]
    angle_nca_c = next((v[3] for ids, v, imp in m.ics if ids[1:] == [n, ca, c] and not imp), 109.5)
    r1, r2 = ic.get(frozenset((n, ca)), 1.45), ic.get(frozenset((ca, c)), 1.52)
    xyz[n], xyz[ca] = [0.0, 0.0, 0.0], [r1, 0.0, 0.0]
    th = math.radians(angle_nca_c)
    xyz[c] = [r1 - r2 * math.cos(th), r2 * math.sin(th), 0.0]
    changed = True
    while changed:
        changed = False
        for ids, v, imp in m.ics:
            if None in ids:
                continue
            i, j, k, l = ids
            if xyz[l] is None and None not in (xyz[i], xyz[j], xyz[k]) and v[4] > 1e-3 and v[3] > 1e-3:
                xyz[l] = place(xyz[i], xyz[j], xyz[k], v[4], v[3], v[2])
                changed = True
            if xyz[i] is None and None not in (xyz[j], xyz[k], xyz[l]) and v[0] > 1e-3 and v[1] > 1e-3:
                if imp:
                    xyz[i] = place(xyz[l], xyz[j], xyz[k], v[0], v[1], -v[2])
                else:
                    xyz[i] = place(xyz[l], xyz[k], xyz[j], v[0], v[1], v[2])
                changed = True
    return xyz


# ---------------------------------------------------------------------------

def check(residues, patches, prm, label, water, chiral_ok=True):
    names = [n for n in residues if n != water]
    seqs = [[a] for a in names] + [[a, b] for a in names for b in names] + \
           [["ALA", a, "ALA"] for a in names]
    chains = [(s, ()) for s in seqs] + [(["CYS", "GLY", "CYS"], ((0, 2),)),
                                        (["GLY", "CYS", "CYS", "PRO"], ((1, 2),)),
                                        ([water], ())]
    missing = set()
    for seq, ss in chains:
        m = generate(seq, residues, patches, ss)
        types = [a[2] for a in m.atoms]
        for kind, lst in (("bond", m.bonds), ("angle", m.angles), ("dihedral", m.dihedrals),
                          ("improper", m.imps)):
            for e in lst:
                q = tuple(types[i] for i in e)
                if q not in missing and not find(prm, kind, q):
                    missing.add(q)
                    problem(f"{label}: no {kind} parameters for {'-'.join(q)} ({'-'.join(seq)})")
        for k in range(len(seq)):
            q = sum(a[3] for a in m.atoms if a[1] == k)
            if abs(q - round(q)) > 1e-4:
                problem(f"{label}: residue {k + 1} of {'-'.join(seq)} {ss} has charge {q:.5f}")
        if seq == [water]:
            continue
        xyz = build(m)
        lost = [m.atoms[i][0] + str(m.atoms[i][1] + 1) for i, x in enumerate(xyz) if x is None]
        if lost:
            problem(f"{label}: {'-'.join(seq)} {ss}: internal coordinates do not place {lost}")
            continue
        for i, j in m.bonds:
            if m.atoms[i][1] != m.atoms[j][1] and {m.atoms[i][0], m.atoms[j][0]} != {"C", "N"}:
                continue        # a bridge closes a loop that the chain builder cannot close
            d = math.sqrt(dot(sub(xyz[i], xyz[j]), sub(xyz[i], xyz[j])))
            b0 = find(prm, "bond", (types[i], types[j]))
            if b0 and abs(d - b0[0][2]) > 0.25:
                problem(f"{label}: {'-'.join(seq)}: bond {m.atoms[i][0]}-{m.atoms[j][0]} "
                        f"built {d:.3f}, equilibrium {b0[0][2]:.3f}")
        # Every internal coordinate agrees with the structure built from
        # them: the entries of a residue describe one geometry, and so do
        # those of neighbouring residues and of a patch where they meet. A
        # patch's values among atoms that it did not add restate its
        # residue's geometry for every residue type it serves and are not
        # compared; the disulfide closes a loop the chain builder cannot.
        for (ids, v, imp), owner in zip(m.ics, m.ic_patch):
            if None in ids or (owner is not None and owner[0] == "DISU"):
                continue
            i, j, k, l = ids
            first = (i, k) if imp else (i, j)
            built = [distance(xyz[first[0]], xyz[first[1]]),
                     angle(xyz[i], xyz[k], xyz[j]) if imp else angle(xyz[i], xyz[j], xyz[k]),
                     dihedral(xyz[i], xyz[j], xyz[k], xyz[l]), angle(xyz[j], xyz[k], xyz[l]),
                     distance(xyz[k], xyz[l])]
            spans = [first, (i, j, k), (i, j, k, l), (j, k, l), (k, l)]
            limits = (0.01, 0.5, 1.0, 0.5, 0.01)
            for n_, (a, b, lim) in enumerate(zip(v, built, limits)):
                if owner is not None and not set(spans[n_]) & owner[1]:
                    continue
                diff = abs(a - b) if n_ != 2 else abs((a - b + 180.0) % 360.0 - 180.0)
                if diff > lim:
                    problem(f"{label}: {'-'.join(seq)} {ss}: internal coordinate "
                            f"{'-'.join(m.atoms[x][0] + str(m.atoms[x][1] + 1) for x in ids)} value {n_ + 1} "
                            f"states {a:.3f}, built {b:.3f}")
                    break
        if chiral_ok:
            for k in range(len(seq)):
                at = {a[0]: i for i, a in enumerate(m.atoms) if a[1] == k}
                if "CB" in at:
                    v = dihedral(*(xyz[at[n]] for n in ("CA", "N", "C", "CB")))
                    if not 20 < v < 50:
                        problem(f"{label}: {'-'.join(seq)} residue {k + 1} is not L ({v:.1f})")
    return len(chains)


def main():
    residues, patches, masses, submodel, auto, _ = read_topology(os.path.join(KORLIB, "topology.lib"))
    prm = read_parameters(os.path.join(KORLIB, "parameters.lib"))
    nsub = read_models(os.path.join(KORLIB, "models.lib"), residues, patches)
    if not auto[0] or not auto[1]:
        problem("topology: AUTO ANGLES DIHE missing")
    water = "TIP3"
    for r in list(residues.values()) + list(patches.values()):
        q = sum(a[2] for a in r.atoms)
        if abs(q - r.charge) > 1e-4:
            problem(f"{r.name}: atom charges add up to {q:.4f}, total charge {r.charge:.4f}")
        if r.name in residues and abs(r.charge - round(r.charge)) > 1e-4:
            problem(f"{r.name}: total charge {r.charge} is not integral")
        for a in r.atoms:
            if a[1] not in masses:
                problem(f"{r.name}: atom type {a[1]} has no MASS line")
            if a[1] not in prm["nonbonded"]:
                problem(f"{r.name}: atom type {a[1]} has no non-bonded parameters")
    first = next(iter(residues))
    n = check(residues, patches, prm, "full library", water)
    for col, what in ((1, "polar-hydrogen sub-model"), (2, "heavy-atom sub-model")):
        if col < nsub:
            red, pat = reduce_library(residues, patches, col, first)
            for r in red.values():
                q = sum(a[2] for a in r.atoms)
                if abs(q - r.charge) > 1e-4:
                    problem(f"{what}: {r.name} keeps charge {q:.5f} of {r.charge}")
            check(red, pat, prm, what, water)
    if nsub != 3:
        problem(f"models: {nsub} sub-models, the radii library has 3 radius sets")
    print(f"{len(residues)} residues, {len(patches)} patches, {n} chains per library checked; "
          f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
