"""Shared helpers of the scripts that generate the installation's library
files in korlib/. Each script writes its file to the path given as its
first argument, or to its place in korlib/ when called without one; the
output depends on nothing but the script, so running it again reproduces
the shipped file byte for byte."""
import os
import sys

KORLIB = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# The twenty standard residue types in the order of the residue-type table.
ONE_LETTER = "ACDEFGHIKLMNPQRSTVWY"
THREE_LETTER = ["ALA", "CYS", "ASP", "GLU", "PHE", "GLY", "HIS", "ILE", "LYS", "LEU",
                "MET", "ASN", "PRO", "GLN", "ARG", "SER", "THR", "VAL", "TRP", "TYR"]


def output_path(default_name):
    if len(sys.argv) > 1:
        return sys.argv[1]
    return os.path.join(KORLIB, default_name)


def write_text(default_name, lines):
    path = output_path(default_name)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        for line in lines:
            f.write(line.rstrip() + "\n" if line.strip() else line + "\n")
    return path


def read_score_matrix(path):
    """The scores of a substitution-matrix file as Debian's ncbi-data and
    Biopython ship them: a header line of letters, then one line per letter
    (the letter and its row); lines starting with # are comments.
    scores[a][b] is a float."""
    rows, cols = {}, None
    with open(path, encoding="ascii") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            w = line.split()
            if cols is None:
                cols = w
                continue
            rows[w[0]] = dict(zip(cols, (float(x) for x in w[1:])))
    return rows
