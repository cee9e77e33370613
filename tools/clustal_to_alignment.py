#!/usr/bin/env python3
"""Converts a Clustal multiple sequence alignment of structure files into
the PIR and FASTA alignment files that the library reads.

Each sequence is named after its structure file ("d1yeb__.pdb"): the PIR
entry's code and atom file are that name without its ".pdb" ending, its
type is structureX and its residue range the whole first model of the file
(FIRST in any chain to END), so that the structure is found through the
entry's atom file.

Usage: clustal_to_alignment.py ALIGNMENT.aln OUT.pir OUT.fasta
"""
import sys


def read_clustal(path):
    """The names in file order and the aligned text of each."""
    names, rows = [], {}
    with open(path, encoding="ascii") as f:
        lines = f.read().splitlines()
    if not lines or not lines[0].startswith("CLUSTAL"):
        raise SystemExit(f"{path}: not a Clustal alignment")
    for line in lines[1:]:
        if not line.strip() or line[0] in " \t":
            continue  # blank lines and conservation lines
        words = line.split()
        if len(words) < 2:
            raise SystemExit(f"{path}: cannot read the line {line!r}")
        name, text = words[0], words[1]
        if name not in rows:
            names.append(name)
            rows[name] = ""
        rows[name] += text
    lengths = {len(t) for t in rows.values()}
    if len(lengths) != 1:
        raise SystemExit(f"{path}: the sequences differ in length")
    return names, rows


def code_of(name):
    for ending in (".pdb.gz", ".pdb", ".ent"):
        if name.endswith(ending):
            return name[: -len(ending)]
    return name


def main(argv):
    if len(argv) != 4:
        raise SystemExit(__doc__)
    names, rows = read_clustal(argv[1])
    with open(argv[2], "w", encoding="ascii") as pir, open(argv[3], "w", encoding="ascii") as fasta:
        pir.write(f"C; converted from {argv[1].rsplit('/', 1)[-1]}\n")
        for name in names:
            code, text = code_of(name), rows[name]
            pir.write(f"\n>P1;{code}\nstructureX:{code}:FIRST:@:END::{code}::-1.00:-1.00\n")
            fasta.write(f">{code}\n")
            for i in range(0, len(text), 75):
                pir.write(text[i:i + 75] + ("*" if i + 75 >= len(text) else "") + "\n")
                fasta.write(text[i:i + 75] + "\n")


if __name__ == "__main__":
    main(sys.argv)
