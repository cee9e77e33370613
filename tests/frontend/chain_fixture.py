"""The chain of a test structure as atom lines and the rigid moves that the
front-end checks make templates of it with."""
import gzip
import math
import os
import re
import subprocess

THREE = {"ALA": "A", "ARG": "R", "ASN": "N", "ASP": "D", "CYS": "C", "GLN": "Q", "GLU": "E", "GLY": "G",
         "HIS": "H", "ILE": "I", "LEU": "L", "LYS": "K", "MET": "M", "PHE": "F", "PRO": "P", "SER": "S",
         "THR": "T", "TRP": "W", "TYR": "Y", "VAL": "V"}
MAIN = ("N", "CA", "C", "O", "CB", "OXT")


def read_chain(path):
    """[(ATOM line, residue index from 0)] of chain A's atoms."""
    out, key, k = [], None, -1
    with gzip.open(path, "rt") as f:
        for line in f:
            if line.startswith("ENDMDL"):
                break
            if not line.startswith("ATOM") or line[21] != "A":
                continue
            if line[22:27] != key:
                key, k = line[22:27], k + 1
            out.append((line, k))
    return out


def sequence(atoms):
    """The one-letter sequence of read_chain's atoms."""
    names = {}
    for line, k in atoms:
        names.setdefault(k, line[17:20])
    return "".join(THREE[names[k]] for k in sorted(names))


def write_template(path, atoms, move, cut):
    """read_chain's atoms moved (move(xyz, residue index, atom name)) to
    path, the residues in cut made alanines (main-chain atoms and CB kept);
    their C-alpha atoms by residue index."""
    ca = {}
    with open(path, "w") as f:
        for line, k in atoms:
            name = line[12:16].strip()
            if k in cut and name not in MAIN:
                continue
            xyz = move([float(line[c:c + 8]) for c in (30, 38, 46)], k, name)
            if name == "CA":
                ca[k] = xyz
            head = line[:17] + "ALA" + line[20:30] if k in cut else line[:30]
            f.write(head + "".join("%8.3f" % v for v in xyz) + line[54:])
        f.write("END\n")
    return ca


def read_ca(path):
    """The C-alpha atoms of a model's chain by residue index from 0."""
    ca, k, key = {}, -1, None
    with open(path) as f:
        for line in f:
            if not line.startswith("ATOM"):
                continue
            if line[22:27] != key:
                key, k = line[22:27], k + 1
            if line[12:16] == " CA ":
                ca[k] = [float(line[c:c + 8]) for c in (30, 38, 46)]
    return ca


def follows_first(work, ca, length, measure, what, failures):
    """Whether the model in work (target.0001.pdb, length residues) lies
    nearer template t1 than a quarter of t1's distance from t2 (C-alpha
    atoms in ca), by measure(a, b, reference) in A; what names the measure.
    Failures are added to failures."""
    model = read_ca(os.path.join(work, "target.0001.pdb"))
    if len(model) != length:
        failures.append(f"the model has {len(model)} C-alpha atoms, the target {length}")
        return
    to1, to2 = measure(model, ca["t1"], ca["t1"]), measure(model, ca["t2"], ca["t1"])
    apart = measure(ca["t1"], ca["t2"], ca["t1"])
    print(f"{what}: model - t1 {to1:.2f} A, model - t2 {to2:.2f} A, t1 - t2 {apart:.2f} A")
    if not to1 < 0.25 * apart:
        failures.append(f"{what}: the model is {to1:.2f} A from t1 (t1 and t2 {apart:.2f} A apart)")


def finish(failures, line=None):
    """Prints the failures, or ok (and the run's line that the check read,
    when given); the exit status."""
    for f in failures:
        print("FAIL:", f)
    if not failures:
        print(f"ok: {line.split('] ', 1)[-1]}" if line is not None else "ok")
    return 1 if failures else 0


def residues(path):
    """[(residue number, {atom name: xyz})] of the ATOM records, in order."""
    out = []
    for line in open(path):
        if not line.startswith("ATOM"):
            continue
        number = int(line[22:26])
        if not out or out[-1][0] != number:
            out.append((number, {}))
        out[-1][1][line[12:16].strip()] = [float(line[c:c + 8]) for c in (30, 38, 46)]
    return out


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def chirality(atoms):
    """(N - CA) . ((C - CA) x (CB - CA)): positive for an L residue."""
    ca = atoms["CA"]
    u, v, w = sub(atoms["N"], ca), sub(atoms["C"], ca), sub(atoms["CB"], ca)
    return u[0] * (v[1] * w[2] - v[2] * w[1]) + u[1] * (v[2] * w[0] - v[0] * w[2]) + u[2] * (v[0] * w[1] - v[1] * w[0])


def chain_faults(res):
    """The faults of a model's chain (residues' list): N-CA, CA-C and C-N
    bonds longer than 2 A, inverted C-alpha atoms."""
    out = []
    for i, (n, atoms) in enumerate(res):
        for a, b in (("N", "CA"), ("CA", "C")):
            if a in atoms and b in atoms and math.dist(atoms[a], atoms[b]) > 2.0:
                out.append(f"bond {a}-{b} of residue {n} {math.dist(atoms[a], atoms[b]):.2f} A")
        if i + 1 < len(res) and "C" in atoms and "N" in res[i + 1][1]:
            d = math.dist(atoms["C"], res[i + 1][1]["N"])
            if d > 2.0:
                out.append(f"peptide bond {n}-{res[i + 1][0]} {d:.2f} A")
        if all(a in atoms for a in ("N", "CA", "C", "CB")) and chirality(atoms) < 0.0:
            out.append(f"inverted C-alpha of residue {n}")
    return out


def dihedral(p0, p1, p2, p3):
    """The dihedral angle (degrees) of four points."""
    b0, b1, b2 = ([p[i] - q[i] for i in range(3)] for p, q in ((p0, p1), (p2, p1), (p3, p2)))
    n = math.sqrt(sum(c * c for c in b1))
    b1 = [c / n for c in b1]
    v = [b0[i] - sum(b0[j] * b1[j] for j in range(3)) * b1[i] for i in range(3)]
    w = [b2[i] - sum(b2[j] * b1[j] for j in range(3)) * b1[i] for i in range(3)]
    c = [b1[1] * v[2] - b1[2] * v[1], b1[2] * v[0] - b1[0] * v[2], b1[0] * v[1] - b1[1] * v[0]]
    return math.degrees(math.atan2(sum(c[i] * w[i] for i in range(3)), sum(v[i] * w[i] for i in range(3))))


def rotation(axis, degrees):
    x, y, z = (c / math.sqrt(sum(a * a for a in axis)) for c in axis)
    c, s = math.cos(math.radians(degrees)), math.sin(math.radians(degrees))
    t = 1 - c
    return [[t * x * x + c, t * x * y - s * z, t * x * z + s * y],
            [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
            [t * x * z - s * y, t * y * z + s * x, t * z * z + c]]


def apply(m, v):
    return [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]


def hinged(ca, hinge, degrees):
    """A move that turns the residues from hinge on (1-based, with the C and
    O of the residue before) by degrees about the axis through the C-alpha
    atom before them, along the chain there; ca: C-alpha by residue index."""
    pivot = ca[hinge - 1]
    m = rotation([ca[hinge][i] - ca[hinge - 2][i] for i in range(3)], degrees)

    def move(v, k, name):
        if k < hinge - 1 or (k == hinge - 1 and name not in ("C", "O")):
            return v
        return [p + d for p, d in zip(pivot, apply(m, [a - b for a, b in zip(v, pivot)]))]
    return move


def run_model(program, work, target_row, rows, first, last, options=()):
    """korvanel-model --fast (and options) on an alignment of the target's
    row and the templates' (name: row, each in work/NAME.pdb) of chain A
    from residue first to last: the finished process."""
    text = f">P1;target\nsequence:target:{first}:A:{last}:A::::\n{target_row}*\n"
    for name, row in rows.items():
        text += f"\n>P1;{name}\nstructureX:{name}:{first}:A:{last}:A::::\n{row}*\n"
    pir = os.path.join(work, "templates.pir")
    with open(pir, "w") as f:
        f.write(text)
    return subprocess.run([program, pir, "target", "--atom-dir", work, "--out-dir", work, "--fast", *options],
                          capture_output=True, text=True, timeout=1200)


def model_from_templates(program, work, atoms, target_row, templates, first, last, options=()):
    """Writes each template (name, move, cut, row) of templates as
    work/NAME.pdb (write_template of atoms) and runs run_model on them (with
    options): the templates' C-alpha atoms by name and the finished
    process."""
    ca, rows = {}, {}
    for name, move, cut, row in templates:
        ca[name] = write_template(os.path.join(work, name + ".pdb"), atoms, move, cut)
        rows[name] = row
    return ca, run_model(program, work, target_row, rows, first, last, options)


def model_from_template(program, work, atoms, target_row, template_row, first, last, options=()):
    """model_from_templates of atoms as they are, as the one template t1:
    the finished process."""
    return model_from_templates(program, work, atoms, target_row, [("t1", lambda xyz, k, name: xyz, set(),
                                                                    template_row)], first, last, options)[1]


def superposed_rms(p, q):
    """The RMS deviation (A) of point lists p and q after the best rigid fit
    (Horn's quaternion method, by power iteration on the shifted key matrix)."""
    n = len(p)
    cp = [sum(x[i] for x in p) / n for i in range(3)]
    cq = [sum(x[i] for x in q) / n for i in range(3)]
    a = [[x[i] - cp[i] for i in range(3)] for x in p]
    b = [[x[i] - cq[i] for i in range(3)] for x in q]
    s = [[sum(u[i] * v[j] for u, v in zip(a, b)) for j in range(3)] for i in range(3)]
    (xx, xy, xz), (yx, yy, yz), (zx, zy, zz) = s
    k = [[xx + yy + zz, yz - zy, zx - xz, xy - yx],
         [yz - zy, xx - yy - zz, xy + yx, zx + xz],
         [zx - xz, xy + yx, -xx + yy - zz, yz + zy],
         [xy - yx, zx + xz, yz + zy, -xx - yy + zz]]
    shift = sum(abs(v) for row in k for v in row)
    vec = [1.0, 0.0, 0.0, 0.0]
    for _ in range(2000):
        w = [sum(k[i][j] * vec[j] for j in range(4)) + shift * vec[i] for i in range(4)]
        norm = math.sqrt(sum(c * c for c in w))
        vec = [c / norm for c in w]
    top = sum(vec[i] * sum(k[i][j] * vec[j] for j in range(4)) for i in range(4))
    e = sum(sum(c * c for c in u) for u in a) + sum(sum(c * c for c in v) for v in b) - 2.0 * top
    return math.sqrt(max(e, 0.0) / n)


def insertion_fixture(root):
    """The chain of tests/data/cispro/ (residues 2-60 of chain A of 3a5p)
    and the rows of a target with TYTHEV inserted between its 40th and 41st
    residues, ends that the template places 3.8 A apart, and of the
    template: (atoms, target row, template row, first, last residue)."""
    atoms = read_chain(os.path.join(root, "tests", "data", "cispro", "3a5p_A.pdb.gz"))
    seq = sequence(atoms)
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    return atoms, seq[:40] + "TYTHEV" + seq[40:], seq[:40] + "-" * 6 + seq[40:], first, last


def model_report(work, code, k=1):
    """What the run log (work/CODE.log) says of model k beside the
    library's reports: its lines ">> CODE.000k.pdb: ..." (the faults
    repaired and left, the repair's notes, the segments that no template
    covers), joined by "; "."""
    head = f">> {code}.{k:04d}.pdb: "
    path = os.path.join(work, code + ".log")
    if not os.path.exists(path):
        return ""
    with open(path) as f:
        return "; ".join(line[len(head):].rstrip("\n") for line in f if line.startswith(head))


def model_lines(path):
    """A model file's lines but those with the time of writing."""
    with open(path) as f:
        return [x for x in f.read().splitlines()
                if not x.startswith(("HEADER", "EXPDTA")) and not re.match(r"REMARK   6 KORVANEL \S+ \d{4}/", x)]


def blocked_temporary_directory(work):
    """An environment whose temporary directory is a file of work: no
    scratch directory can be made there."""
    blocked = os.path.join(work, "blocked")
    open(blocked, "w").close()
    return dict(os.environ, TMPDIR=blocked)
