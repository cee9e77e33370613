#!/usr/bin/env python3
"""korvanel-model on real chains modelled on their own structure cut down to
a part (a domain, an end left out, a middle domain left out): the everyday
job of a full-length chain on the structure of one of its domains, where
long segments that no template covers meet the covered core.

A case is an entry of the shared data, a chain and the residues kept as the
template (ranges of indices, from 1, over the chain's residues that have a
C-alpha atom; the first model, the first alternate location, ATOM records
and selenomethionines). The template is that chain written alone as chain A
with the file's numbering (MSE as MET); the alignment is the chain's whole
sequence against the template's row with gaps.

For every case, mode (--fast and the default) and seed, each model is
scored: the main-chain bonds (N-CA, CA-C, C-N) longer than 2 A (torn), the
GDT-HA of the covered residues against the chain's own structure (TMscore
on those residues alone), again without those within 3 residues of a break
of the structure (residues it lacks, which the sequence leaves out: no
model can join the two sides as they lie), and of every residue, and the
run's exit status and time (wall clock of the run, one model, --jobs 1).

The cases are the three chains of the issue that found the tears and, with
--own, four cut-down chains of our own (OWN).

Prints one line per model and a table per case and mode; exits 1 when a
run fails unexpectedly, 77 when the shared data or TMscore are missing.

usage: bench_cut_chains.py [--program PATH] [--seeds 1-5] [--modes fast,default]
                           [--at-once J] [--keep DIR] [--cases NAME,...] [--own] [--list]
       bench_cut_chains.py --case FOLDER/CODE:CHAIN:RANGES [...]   (RANGES: 1-150+363-440)"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import check_model_stereo  # noqa: E402
import evaluate_models  # noqa: E402

ONE = dict(check_model_stereo.ONE, MSE="M")

# name: (folder/code, chain, kept ranges)
CASES = {
    # A middle domain of 212 residues left out, both sides covered.
    "4c5e_A-middle": ("pdb-nr70-extra/4c5e", "A", [(1, 150), (363, 440)]),
    # The N-terminal half left out (181 residues).
    "4jhp_C-n-end": ("pdb-nr70-extra/4jhp", "C", [(182, 362)]),
    # Both ends left out (45 and 199 residues).
    "3tu3_B-both-ends": ("pdb-nr70-extra/3tu3", "B", [(46, 327)]),
}
# Cuts of our own, of chains with no break in their structure: 40% left out
# at the N end, at the C end or in the middle, or 20% at each end.
OWN = {}
for _code, _folder, _chain, _n in (("1n99", "pdb-nr70", "A", 162), ("5eov", "pdb-nr70", "A", 205),
                                   ("3q6g", "pdb-nr70", "H", 234), ("6cyn", "pdb-nr70", "H", 260)):
    _cut, _fifth = _n * 2 // 5, _n // 5
    OWN[f"{_code}_{_chain}-n-end"] = (f"{_folder}/{_code}", _chain, [(_cut + 1, _n)])
    OWN[f"{_code}_{_chain}-c-end"] = (f"{_folder}/{_code}", _chain, [(1, _n - _cut)])
    OWN[f"{_code}_{_chain}-middle"] = (f"{_folder}/{_code}", _chain, [(1, _n * 3 // 10), (_n * 7 // 10 + 1, _n)])
    OWN[f"{_code}_{_chain}-both-ends"] = (f"{_folder}/{_code}", _chain, [(_fifth + 1, _n - _fifth)])


def read_chain(path, chain):
    """[(residue name, number text, {atom: (line, xyz)})] of the chain's
    residues with a C-alpha atom, as the library reads them."""
    res, index = [], {}
    for line in check_model_stereo.first_model_records(path):
        if line[21] != chain:
            continue
        name = line[17:20]
        if line[:6] == "HETATM" and name != "MSE":
            continue
        if name not in ONE:
            continue
        alt = line[16]
        if alt not in " A1":
            continue
        key = line[22:27]
        if key not in index:
            index[key] = len(res)
            res.append((name, key.strip(), {}))
        atom = line[12:16].strip()
        if atom not in res[index[key]][2]:
            res[index[key]][2][atom] = (line, tuple(float(line[c:c + 8]) for c in (30, 38, 46)))
    return [r for r in res if "CA" in r[2]]


def write_template(path, residues, kept):
    """The kept residues (indices from 0) as chain A, the file's numbering;
    MSE written as MET."""
    with open(path, "w") as f:
        for i in sorted(kept):
            name, _, atoms = residues[i]
            for atom, (line, _) in atoms.items():
                line = line.rstrip("\n").ljust(80)
                if name == "MSE":
                    line = line[:17] + "MET" + line[20:]
                    if atom == "SE":
                        line = line[:12] + " SD " + line[16:76] + " S" + line[78:]
                f.write(("ATOM  " + line[6:21] + "A" + line[22:]).rstrip() + "\n")
        f.write("END\n")


def parse_ranges(text):
    out = []
    for part in text.split("+"):
        a, _, b = part.partition("-")
        out.append((int(a), int(b)))
    return out


def make_case(data, spec, work):
    """Writes work/tmpl.pdb and work/cut.pir for a case; returns the chain's
    residues and the covered flags."""
    code_path, chain, ranges = spec
    residues = read_chain(os.path.join(data, code_path + ".pdb.gz"), chain)
    kept = set()
    for a, b in ranges:
        kept.update(range(a - 1, min(b, len(residues))))
    write_template(os.path.join(work, "tmpl.pdb"), residues, kept)
    seq = "".join(ONE[r[0]] for r in residues)
    row = "".join(c if i in kept else "-" for i, c in enumerate(seq))
    first, last = residues[min(kept)][1], residues[max(kept)][1]
    with open(os.path.join(work, "cut.pir"), "w") as f:
        f.write(f">P1;target\nsequence:target:1:A:{len(seq)}:A::::\n{seq}*\n\n"
                f">P1;tmpl\nstructureX:tmpl:{first}:A:{last}:A::::\n{row}*\n")
    evaluate_models.write_ca(os.path.join(work, "native.pdb"), [r[2]["CA"][1] for r in residues])
    return residues, [i in kept for i in range(len(residues))]


def near_gaps(residues, reach=3):
    """Per residue, whether it lies within reach of a break of the chain's
    structure (C-alpha atoms of residues next to each other over 4.2 A
    apart: residues the structure lacks, which the target's sequence
    leaves out, so that no model can join the two as they lie)."""
    ca = [r[2]["CA"][1] for r in residues]
    near = [False] * len(ca)
    for i in range(len(ca) - 1):
        if math.dist(ca[i], ca[i + 1]) > 4.2:
            for j in range(max(0, i + 1 - reach), min(len(ca), i + 1 + reach)):
                near[j] = True
    return near


def model_residues(path):
    out = []
    for line in open(path):
        if not line.startswith(("ATOM", "HETATM")):
            continue
        number = int(line[22:26])
        if not out or out[-1][0] != number:
            out.append((number, {}))
        out[-1][1][line[12:16].strip()] = tuple(float(line[c:c + 8]) for c in (30, 38, 46))
    return out


def torn_bonds(res):
    """Main-chain bonds over 2 A: [(residue number, bond, length)]."""
    out = []
    for i, (n, atoms) in enumerate(res):
        for a, b in (("N", "CA"), ("CA", "C")):
            if a in atoms and b in atoms and math.dist(atoms[a], atoms[b]) > 2.0:
                out.append((n, f"{a}-{b}", math.dist(atoms[a], atoms[b])))
        if i + 1 < len(res) and "C" in atoms and "N" in res[i + 1][1]:
            d = math.dist(atoms["C"], res[i + 1][1]["N"])
            if d > 2.0:
                out.append((n, "C-N", d))
    return out


def score(work, model, covered, away, tag):
    """The model's torn bonds, GDT-HA (%) of its covered residues, of those
    away from the structure's breaks (away) and of every residue, and its
    TM-score."""
    res = model_residues(model)
    ca = [atoms.get("CA") for _, atoms in res]
    native = [r for r in open(os.path.join(work, "native.pdb")) if r.startswith("ATOM")]
    gdt = []
    for name, keep in (("cov", covered), ("away", [c and a for c, a in zip(covered, away)])):
        m, n = os.path.join(work, f"{tag}_{name}.pdb"), os.path.join(work, f"native_{name}.pdb")
        evaluate_models.write_ca(m, [x if keep[i] else None for i, x in enumerate(ca)])
        with open(n, "w") as f:
            f.writelines(r for r in native if keep[int(r[22:26]) - 1])
            f.write("END\n")
        gdt.append(100 * evaluate_models.tmscore(m, n)[1])
    whole = os.path.join(work, f"{tag}_all.pdb")
    evaluate_models.write_ca(whole, ca)
    tm_all, gdt_all = evaluate_models.tmscore(whole, os.path.join(work, "native.pdb"))
    return torn_bonds(res), gdt[0], gdt[1], 100 * gdt_all, tm_all


def run_one(program, case, spec, mode, seed, base, keep):
    work = os.path.join(base, f"{case}.{mode}.{seed}")
    os.makedirs(work, exist_ok=True)
    residues, covered = make_case(DATA, spec, work)
    cmd = [program, os.path.join(work, "cut.pir"), "target", "--atom-dir", work, "--out-dir", work,
           "--seed", str(seed)]
    if mode == "fast":
        cmd.append("--fast")
    t0 = time.time()
    r = subprocess.run(cmd, capture_output=True, text=True)
    elapsed = time.time() - t0
    out = {"case": case, "mode": mode, "seed": seed, "status": r.returncode, "time": elapsed,
           "line": r.stdout.strip().splitlines()[0] if r.stdout.strip() else r.stderr.strip()[-300:]}
    model = os.path.join(work, "target.0001.pdb")
    if os.path.exists(model):
        away = [not g for g in near_gaps(residues)]
        out["torn"], out["gdt_cov"], out["gdt_away"], out["gdt_all"], out["tm_all"] = score(work, model, covered, away,
                                                                                          "model")
        out["gaps"] = sum(1 for a in away if not a)
    if keep:
        dest = os.path.join(keep, f"{case}.{mode}.{seed}")
        shutil.rmtree(dest, ignore_errors=True)
        shutil.copytree(work, dest)
    shutil.rmtree(work, ignore_errors=True)
    return out


def seeds_of(text):
    a, _, b = text.partition("-")
    return list(range(int(a), int(b or a) + 1))


def main():
    global DATA
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", default=os.path.join(ROOT, "build", "release", "bin", "korvanel-model"))
    ap.add_argument("--seeds", default="1-5")
    ap.add_argument("--modes", default="fast,default")
    ap.add_argument("--at-once", type=int, default=2)
    ap.add_argument("--keep")
    ap.add_argument("--cases")
    ap.add_argument("--case", action="append", default=[], help="FOLDER/CODE:CHAIN:RANGES")
    ap.add_argument("--list", action="store_true")
    ap.add_argument("--own", action="store_true", help="also the cuts of our own chains")
    args = ap.parse_args()
    DATA = evaluate_models.shared_data_with_tmscore(ROOT)
    every = {**CASES, **OWN} if args.own else CASES
    cases = {k: v for k, v in every.items() if not args.cases or k in args.cases.split(",")}
    for c in args.case:
        path, chain, ranges = c.split(":")
        cases[f"{os.path.basename(path)}_{chain}-{ranges}"] = (path, chain, parse_ranges(ranges))
    if args.list:
        for k, v in cases.items():
            print(k, v)
        return 0
    jobs = [(c, spec, m, s) for c, spec in cases.items() for m in args.modes.split(",") for s in seeds_of(args.seeds)]
    with tempfile.TemporaryDirectory(prefix="bench_cut_chains_") as base:
        with ThreadPoolExecutor(args.at_once) as ex:
            results = list(ex.map(lambda j: run_one(args.program, *j, base, args.keep), jobs))
    failed = 0
    for r in results:
        if "torn" not in r:
            failed += 1
            print(f"{r['case']} {r['mode']} seed {r['seed']}: status {r['status']}, no model: {r['line']}")
            continue
        worst = max((d for _, _, d in r["torn"]), default=0.0)
        where = sorted({n for n, _, _ in r["torn"]})
        print(f"{r['case']} {r['mode']} seed {r['seed']}: status {r['status']} torn {len(r['torn'])}"
              f" (longest {worst:.1f} A, residues {where[:1]}..{where[-1:]}) covered GDT-HA {r['gdt_cov']:.2f}"
              f" (away from breaks {r['gdt_away']:.2f})"
              f" all {r['gdt_all']:.2f} TM {r['tm_all']:.4f} time {r['time']:.1f}s")
    print()
    print("| case | mode | models | torn | failed runs | covered GDT-HA min / mean | ... away from the structure's "
          "breaks | GDT-HA mean | time mean (s) |")
    print("|---|---|---|---|---|---|---|---|---|")
    for c in cases:
        for m in args.modes.split(","):
            rs = [r for r in results if r["case"] == c and r["mode"] == m]
            ok = [r for r in rs if "torn" in r]
            torn = sum(1 for r in ok if r["torn"])
            nonzero = sum(1 for r in rs if r["status"] != 0)
            cov = [r["gdt_cov"] for r in ok]
            away = [r["gdt_away"] for r in ok]
            print(f"| {c} | {m} | {len(ok)} | {torn} | {nonzero} | "
                  f"{min(cov, default=0):.2f} / {sum(cov) / max(len(cov), 1):.2f} | "
                  f"{min(away, default=0):.2f} / {sum(away) / max(len(away), 1):.2f} | "
                  f"{sum(r['gdt_all'] for r in ok) / max(len(ok), 1):.2f} | "
                  f"{sum(r['time'] for r in rs) / max(len(rs), 1):.1f} |")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
