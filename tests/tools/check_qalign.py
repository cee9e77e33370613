#!/usr/bin/env python3
"""Checks the multiple alignment command on the shared structures: the
structure-weighted runs on the zinc fingers and the cytochromes agree with
MUSTANG on most of its aligned residue pairs, their QUALITY_SCORE equals an
independent count (numpy) of the C-alpha pairs within the cut-off after the
least-squares superposition of each pair on the aligned positions, and the
sequence run on the cytochromes reproduces the reference alignment cytc.aln.

usage: check_qalign.py TOOL ROOT     (TOOL: the build's eval_qalign program)
Exit 77 (skipped) without the shared data, numpy or mustang.
"""
import importlib.util
import itertools
import os
import shutil
import statistics
import sys
import tempfile


def main():
    tool, root = sys.argv[1], sys.argv[2]
    data = os.path.normpath(os.path.join(root, "..", "shared", "data", "structures"))
    if not os.path.isdir(data):
        print("SKIPPED: no shared data beside the project")
        return 77
    try:
        import numpy  # noqa: F401
    except ImportError:
        print("SKIPPED: numpy is not installed")
        return 77
    if not shutil.which("mustang"):
        print("SKIPPED: mustang is not installed")
        return 77
    spec = importlib.util.spec_from_file_location("q", os.path.join(root, "bench", "eval_qalign_accuracy.py"))
    q = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(q)
    os.environ.setdefault("KORINSTALL3v0", root)
    work = tempfile.mkdtemp(prefix="korvanel_check_qalign_")
    failures = []
    try:
        for family in ("zincfingers", "cytochromes"):
            folder = os.path.join(data, family)
            d = os.path.join(work, family)
            os.makedirs(d)
            files = {}
            for f in sorted(os.listdir(folder)):
                if f.endswith(".pdb") or f.endswith(".pdb.gz"):
                    name = f.split(".pdb")[0]
                    files[name] = os.path.join(d, name + ".pdb")
                    opener = q.gzip.open if f.endswith(".gz") else open
                    with opener(os.path.join(folder, f), "rb") as src, open(files[name], "wb") as dst:
                        dst.write(src.read())
            names = list(files)
            pir = os.path.join(d, "family.pir")
            q.write_pir(pir, names, files)
            rows, qs = q.run_ours(tool, pir, "TREE", ["--atoms", d, "--weights", "1,0.05,0,0,0,0", "--quality",
                                                      "--rms", str(q.CUTOFF), "--seq-first"])
            if not rows or qs is None:
                failures.append(f"{family}: the structure run failed")
                continue
            rows = {k: v.upper() for k, v in rows.items()}
            cas = {n: q.ca_atoms(files[n]) for n in names}
            if any(len(cas[n]) != len(rows[n].replace("-", "")) for n in names):
                failures.append(f"{family}: the rows do not hold the structures' residues")
                continue
            qnp = q.numpy_quality(rows, names, cas, q.CUTOFF)
            must = q.mustang_pairs(files, names, d)
            agree = statistics.mean(
                len(q.ema.pair_set(rows, a, b) & q.ema.pair_set(must, a, b)) / max(1, len(q.ema.pair_set(must, a, b)))
                for a, b in itertools.combinations(names, 2)) if must else None
            print(f"{family}: QUALITY_SCORE {qs:.3f}, numpy {qnp:.3f}; MUSTANG pairs reproduced "
                  f"{'-' if agree is None else format(agree, '.3f')}")
            if abs(qs - qnp) > 0.01:
                failures.append(f"{family}: QUALITY_SCORE {qs} differs from the count {qnp}")
            if agree is None or agree < 0.8:
                failures.append(f"{family}: MUSTANG's pairs reproduced {agree}")
        # The sequence run on the cytochromes against the reference alignment.
        order, ref = q.ema.read_clustal(os.path.join(data, "cytochromes", "cytc.aln"))
        fa = os.path.join(work, "cytc.fa")
        with open(fa, "w") as f:
            for n in order:
                f.write(f">{n}\n{ref[n].replace('-', '')}\n")
        for how in ("TREE", "PROGRESSIVE"):
            rows, _ = q.run_ours(tool, fa, how)
            if not rows:
                failures.append(f"cytochromes: the {how} sequence run failed")
                continue
            rows = {k: v.upper() for k, v in rows.items()}
            refcols = set(q.ema.residue_columns(ref, order))
            cs = len(set(q.ema.residue_columns(rows, order)) & refcols) / len(refcols)
            print(f"cytochromes, {how} by sequence: column score {cs:.3f}")
            if cs < 0.95:
                failures.append(f"cytochromes: {how} column score {cs}")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print("FAILED:", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
