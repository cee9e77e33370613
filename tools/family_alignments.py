#!/usr/bin/env python3
"""Structure-based alignments of the chains of a family folder (one chain
per PDB file, as in the shared data's structures/ folders), for modelling a
member from the others.

Each chain is read the way the library's PDB reader reads it by default
(first model; ATOM records but waters; HETATM only for MSE, MEX and ABU,
read as MET and CYS; no hydrogens; per residue the first alternate location
it meets; a residue is a run of atoms with one residue number, insertion
code, name and chain), written alone as a clean file and aligned by TM-align
(Debian's tm-align package). TM-align leaves out residues without a C-alpha:
each is put back against a gap after the residue before it, so that every
row, ungapped, is the chain's sequence as the library reads it. The PIR
entries name the file's stem as the atom file code and the chain's first
and last residues as its range.
"""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from check_model_stereo import ONE, first_model_records  # noqa: E402

# Hetero residues read as amino acids, and what they are read as.
AS_AMINO = {"MSE": "MET", "MEX": "CYS", "ABU": "CYS"}
WATERS = ("HOH", "WAT", "DOD", "H2O")


class Chain:
    """One chain as the library reads it: code (the file's stem), chain
    identifier, residues [(residue name as in the file, read name, key of
    columns 23-27 stripped, atom lines)]."""

    def __init__(self, path):
        self.path = path
        base = os.path.basename(path)
        self.code = base[: -len(".pdb.gz")] if base.endswith(".pdb.gz") else os.path.splitext(base)[0]
        self.chain = None
        self.residues = []
        # The alternate location a residue keeps is the first non-blank one
        # of its records (rejected ones too); it is set again where the
        # residue number or chain differs from the last residue started, so
        # a residue number with two residue names in two locations keeps
        # the first's location for both.
        last_key, last_num, res_alt = None, None, None
        for line in first_model_records(path):
            name = line[17:20]
            atom = line[12:16]
            left = atom.lstrip()
            ok = (name not in WATERS and (line[:6] == "ATOM  " or name in AS_AMINO)
                  and not (left[:1] == "H" or (atom[:1].isdigit() and left[1:2] == "H"))
                  and atom[1] != "Q" and atom != " UNK")
            num = (line[22:27], line[21])
            if num != last_num:
                res_alt = None
            loc = line[16]
            if loc != " ":
                if res_alt is None:
                    res_alt = loc
                elif loc != res_alt:
                    ok = False
            if not ok:
                continue
            if self.chain is None:
                self.chain = line[21]
            if line[21] != self.chain:
                continue
            read = AS_AMINO.get(name, name)
            key = (line[22:27], read)
            if key != last_key:
                self.residues.append([name, read, line[22:27].strip(), []])
                last_key, last_num = key, num
            self.residues[-1][3].append(line)
        if not self.residues:
            raise ValueError(f"{path}: no residue read")

    def sequence(self):
        return "".join(ONE.get(r[1], "X") for r in self.residues)

    def has_ca(self, r):
        return any(line[12:16] == " CA " for line in r[3])

    def write_clean(self, path):
        """The chain alone, hetero residues read as amino acids written as
        ATOM records of the amino acid they are read as."""
        with open(path, "w") as f:
            for r in self.residues:
                for line in r[3]:
                    atom = line[12:16]
                    if r[0] == "MSE" and atom == "SE  ":
                        atom = " SD "
                    f.write("ATOM  " + line[6:12] + atom + " " + r[1] + line[20:].rstrip("\n") + "\n")
            f.write("END\n")

    def header(self):
        return (f"structureX:{self.code}:{self.residues[0][2]}:{self.chain}:{self.residues[-1][2]}:"
                f"{self.chain}::::")


def clean_path(chain, work):
    """The chain's clean file in the folder work, written the first time."""
    p = os.path.join(work, chain.code + ".clean.pdb")
    if not os.path.exists(p):
        chain.write_clean(p + ".part")
        os.replace(p + ".part", p)
    return p


def tmalign_rows(target, template, work):
    """The gapped rows of target and template (Chain objects) as TM-align
    aligns their structures, with the residues it leaves out put back (the
    clean files in work: write them with clean_path before aligning in
    parallel)."""
    paths = [clean_path(c, work) for c in (target, template)]
    out = subprocess.run(["TMalign", paths[0], paths[1]], capture_output=True, text=True).stdout.splitlines()
    k = next((i for i, line in enumerate(out) if line.startswith('(":" denotes')), None)
    if k is None or k + 3 >= len(out):
        raise RuntimeError(f"TMalign gave no alignment of {target.code} and {template.code}")
    rows = [out[k + 1].rstrip(), out[k + 3].rstrip()]
    n = max(len(rows[0]), len(rows[1]))
    rows = [r.ljust(n, "-") for r in rows]
    full = []
    for side, c in enumerate((target, template)):
        seq = c.sequence()
        with_ca = [i for i, r in enumerate(c.residues) if c.has_ca(r)]
        if "".join(seq[i] for i in with_ca) != rows[side].replace("-", ""):
            raise RuntimeError(f"TMalign's row of {c.code} is not its chain's residues")
        full.append(with_ca)
    # Columns as (target index or None, template index or None).
    cols, it, im = [], 0, 0
    for a, b in zip(*rows):
        ti = full[0][it] if a != "-" else None
        mi = full[1][im] if b != "-" else None
        it += a != "-"
        im += b != "-"
        cols.append((ti, mi))
    for side, c in enumerate((target, template)):
        present = {x[side] for x in cols if x[side] is not None}
        for i in range(len(c.residues)):
            if i in present:
                continue
            # After the column of the residue before it (at the start when none).
            at = 0
            for k2, x in enumerate(cols):
                if x[side] is not None and x[side] < i:
                    at = k2 + 1
            cols.insert(at, (i, None) if side == 0 else (None, i))
    tseq, mseq = target.sequence(), template.sequence()
    trow = "".join(tseq[a] if a is not None else "-" for a, _ in cols)
    mrow = "".join(mseq[b] if b is not None else "-" for _, b in cols)
    return trow, mrow


def identity(trow, mrow):
    pairs = [(a, b) for a, b in zip(trow, mrow) if a != "-" and b != "-"]
    return sum(a == b for a, b in pairs) / len(pairs) if pairs else 0.0


def write_pir(path, entries):
    """entries: [(Chain, gapped row)]."""
    with open(path + ".part", "w") as f:
        for k, (c, row) in enumerate(entries):
            f.write(("\n" if k else "") + f">P1;{c.code}\n{c.header()}\n")
            row += "*"
            for i in range(0, len(row), 75):
                f.write(row[i:i + 75] + "\n")
    os.replace(path + ".part", path)
