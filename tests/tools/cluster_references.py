#!/usr/bin/env python3
"""Reference results of the clustering checks, computed without the library.

  distances OUT STRUCTURE...
      The C-alpha RMS deviation of every pair of chains after least-squares
      superposition over the residues that a global alignment of their
      sequences pairs (gemmi reads the files and aligns the sequences, numpy
      superposes), written as a labelled matrix file: the number of chains,
      then per chain its file's stem in ten columns and its distances
      ("%10.4f").
  linkage MATRIX OUT
      scipy's weighted pair-group linkage of the file's distances (as
      written): one line per merge, its height and the items of the joined
      cluster (numbered from 1), in scipy's order.
  scaling MATRIX OUT
      numpy's classical scaling of the file's distances: a line of the
      eigenvalues of the double-centred squared distances (descending), then
      per entry its first two coordinates.

Exit status 77 when gemmi, numpy or scipy is missing. The unit tests'
matrix tests/data/cluster/ldh_rmsd.mat was written by
  cluster_references.py distances ldh_rmsd.mat ../shared/data/structures/ldh/*.pdb.gz
"""
import os
import sys

try:
    import gemmi
    import numpy as np
    from scipy.cluster.hierarchy import linkage
    from scipy.spatial.distance import squareform
except ImportError:
    print("cluster_references: gemmi, numpy or scipy is not installed")
    sys.exit(77)


def chain_of(path):
    """The one-letter sequence and C-alpha coordinates of the file's first chain."""
    st = gemmi.read_structure(path)
    st.setup_entities()
    chain = st[0][0]
    names, xyz = [], []
    for res in chain:
        ca = res.find_atom("CA", "*")
        if ca is None or not gemmi.find_tabulated_residue(res.name) or \
                not gemmi.find_tabulated_residue(res.name).is_amino_acid():
            continue
        names.append(res.name)
        xyz.append(ca.pos.tolist())
    return names, np.array(xyz, dtype=float)


def rmsd(a, b):
    """RMS deviation after the least-squares superposition of b onto a."""
    pa, pb = a - a.mean(axis=0), b - b.mean(axis=0)
    u, s, vt = np.linalg.svd(pb.T @ pa)
    d = np.sign(np.linalg.det(u @ vt))
    rot = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((pb @ rot - pa) ** 2).sum(axis=1).mean()))


def paired(names_a, names_b):
    """Index pairs of the residues that the global sequence alignment matches."""
    result = gemmi.align_string_sequences(names_a, names_b, [])
    ia = ib = 0
    pairs = []
    for op in result.cigar_str().replace("M", "M ").replace("I", "I ").replace("D", "D ").split():
        n, kind = int(op[:-1]), op[-1]
        for _ in range(n):
            if kind == "M":
                pairs.append((ia, ib))
                ia += 1
                ib += 1
            elif kind == "I":
                ia += 1
            else:
                ib += 1
    return pairs


def read_matrix(path):
    with open(path) as f:
        n = int(f.readline().split()[0])
        labels, rows = [], []
        for _ in range(n):
            line = f.readline().rstrip("\n")
            labels.append(line[:10])
            rows.append([float(v) for v in line[10:].split()[:n]])
    return labels, np.array(rows, dtype=float)


def distances(out, paths):
    chains = [chain_of(p) for p in paths]
    n = len(paths)
    d = np.zeros((n, n))
    for i in range(n):
        for j in range(i + 1, n):
            pairs = paired(chains[i][0], chains[j][0])
            a = chains[i][1][[p for p, _ in pairs]]
            b = chains[j][1][[q for _, q in pairs]]
            d[i, j] = d[j, i] = rmsd(a, b)
    with open(out, "w") as f:
        f.write("%4d\n" % n)
        for i, p in enumerate(paths):
            code = os.path.basename(p).split(".")[0][:10]
            f.write("%-10s" % code + "".join("%10.4f" % v for v in d[i]) + "\n")


def weighted_linkage(matrix, out):
    _, d = read_matrix(matrix)
    z = linkage(squareform(d, checks=False), method="weighted")
    n = len(d)
    members = {i: [i + 1] for i in range(n)}
    with open(out, "w") as f:
        for k, (a, b, h, _) in enumerate(z):
            joined = sorted(members[int(a)] + members[int(b)])
            members[n + k] = joined
            f.write("%.7f %s\n" % (h, " ".join(map(str, joined))))


def classical_scaling(matrix, out):
    _, d = read_matrix(matrix)
    n = len(d)
    j = np.eye(n) - np.ones((n, n)) / n
    b = -0.5 * j @ (d ** 2) @ j
    w, v = np.linalg.eigh(b)
    order = np.argsort(w)[::-1]
    w, v = w[order], v[:, order]
    x = v[:, :2] * np.sqrt(np.maximum(w[:2], 0.0))
    with open(out, "w") as f:
        f.write(" ".join("%.7g" % e for e in w) + "\n")
        for row in x:
            f.write("%.7g %.7g\n" % tuple(row))


def main():
    if len(sys.argv) < 4:
        print(__doc__)
        return 2
    mode = sys.argv[1]
    if mode == "distances":
        distances(sys.argv[2], sys.argv[3:])
    elif mode == "linkage":
        weighted_linkage(sys.argv[2], sys.argv[3])
    elif mode == "scaling":
        classical_scaling(sys.argv[2], sys.argv[3])
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main())
