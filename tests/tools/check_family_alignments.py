#!/usr/bin/env python3
"""tools/family_alignments.py writes structure alignments that korvanel-model
reads against its own reading of the chains.

Fixtures: tests/data/2v6m_B.pdb.gz (the target) and tests/data/1o6z_A.pdb.gz
(the template: alternate locations, ligands and waters), the template's
copy changed where the reading rule matters: a methionine written as a
HETATM MSE (its SD as SE), the C-alpha taken out of its first residue and
of a residue inside the chain (TM-align leaves both out), a hydrogen, a
HETATM ligand residue numbered inside the chain, and a residue in two
alternate locations with two residue names (the program reads the first
location's residue alone). The rows must be the
chains' whole sequences as read, each residue without a C-alpha against a
gap right after the residue before it, and a --fast model must come from
the alignment (the program refuses a row that is not its template's
residues).

usage: check_family_alignments.py PROGRAM ROOT"""
import gzip
import os
import shutil
import subprocess
import sys
import tempfile


def main():
    program, root = sys.argv[1], sys.argv[2]
    if not shutil.which("TMalign"):
        print("SKIPPED: TMalign (Debian package tm-align) is not installed")
        return 77
    sys.path.insert(0, os.path.join(root, "tools"))
    import family_alignments as fa

    work = tempfile.mkdtemp(prefix="kor_family_aln_")
    failures = []
    try:
        with gzip.open(os.path.join(root, "tests", "data", "1o6z_A.pdb.gz"), "rt") as f:
            lines = f.read().splitlines()
        atoms = [i for i, line in enumerate(lines) if line.startswith("ATOM")]
        keys = list(dict.fromkeys(lines[i][22:27] for i in atoms))
        first, inner, mixed = keys[0], keys[40], keys[60]
        met = next(k for k in keys[5:] if any(lines[i][22:27] == k and lines[i][17:20] == "MET" for i in atoms))
        out = []
        for line in lines:
            if line.startswith("ATOM") and line[22:27] in (first, inner) and line[12:16] == " CA ":
                continue
            if line.startswith("ATOM") and line[22:27] == met:
                atom = " SE " if line[12:16] == " SD " else line[12:16]
                line = "HETATM" + line[6:12] + atom + line[16:17] + "MSE" + line[20:]
            if line.startswith("ATOM") and line[22:27] == mixed:
                line = line[:16] + "A" + line[17:]
            out.append(line)
            if line.startswith("ATOM") and line[22:27] == mixed and line[12:16] in (" N  ", " CA ", " C  ", " O  "):
                other = "GLY" if line[17:20] != "GLY" else "ALA"
                out.append(line[:16] + "B" + other + line[20:])
            if line.startswith("ATOM") and line[22:27] == inner and line[12:16] == " N  ":
                out.append(line[:12] + " H  " + line[16:76] + " H")
        out.insert(atoms[0], "HETATM99999  C1  LIG A 100      0.000   0.000   0.000  1.00  0.00           C")
        tdir = os.path.join(work, "templates")
        os.makedirs(tdir)
        with open(os.path.join(tdir, "1o6z_A.pdb"), "w") as f:
            f.write("\n".join(out) + "\n")
        shutil.copy(os.path.join(root, "tests", "data", "2v6m_B.pdb.gz"), tdir)

        target = fa.Chain(os.path.join(tdir, "2v6m_B.pdb.gz"))
        template = fa.Chain(os.path.join(tdir, "1o6z_A.pdb"))
        seq = template.sequence()
        if len(template.residues) != len(keys) or "X" in seq:
            failures.append(f"template read as {len(template.residues)} residues ({seq.count('X')} X), "
                            f"the file has {len(keys)}")
        trow, mrow = fa.tmalign_rows(target, template, work)
        if trow.replace("-", "") != target.sequence() or mrow.replace("-", "") != seq:
            failures.append("a row is not its chain's sequence")
        # The residues without a C-alpha face gaps, each right after the
        # residue before it.
        cols = [k for k, c in enumerate(mrow) if c != "-"]
        for idx in (0, 40):
            if trow[cols[idx]] != "-":
                failures.append(f"template residue {idx + 1} (no C-alpha) is aligned to a target residue")
            if idx and cols[idx] != cols[idx - 1] + 1:
                failures.append(f"template residue {idx + 1} is not right after the residue before it")
        if fa.identity(trow, mrow) < 0.2:
            failures.append(f"identity {fa.identity(trow, mrow):.2f}: the structures were not aligned")
        pir = os.path.join(work, "pair.pir")
        fa.write_pir(pir, [(target, trow), (template, mrow)])
        r = subprocess.run([program, pir, target.code, "--out-dir", os.path.join(work, "out"), "--atom-dir", tdir,
                            "--fast"], capture_output=True, text=True)
        if r.returncode != 0:
            failures.append("korvanel-model refused the alignment: " + (r.stderr.strip().splitlines() or ["?"])[-1])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAIL:", f)
    print("ok" if not failures else f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
