#!/usr/bin/env python3
"""What an extra domain that no template covers costs the residues a real
template covers: training pairs of shared/data/pdb-nr70-pairs (the four
fifths not held back) at --low to --high sequence identity (30-55%) whose
alignment leaves no run of more than 10 target residues uncovered, one pair
per family, by CRC-32 of the pair's name, up to --pairs; each target is
modelled from its pair's alignment as it is and as a fusion that carries
an extra domain of 120-200 residues (the sequence of another sampled
pair's target, of another family) at its N end, at its C end or between
two covered residues in its middle (in turn), against gaps of the template.

Both are scored on the target's own residues alone (GDT-HA of their
C-alpha atoms against the target's structure, TMscore, normalised by their
number), one model per seed (--seeds), and the fusion's loss is the plain
model's GDT-HA less the fusion's, averaged over the seeds. Prints one line
per pair and the mean and largest loss per program (--program, and --base
when given), with the models of the fusions whose main chain has a bond
over 2 A.

usage: eval_fusions.py --program PATH [--base PATH] [--pairs 12] [--seeds 1-3] [--fast]
                       [--low 0.30] [--high 0.55] [--jobs 2] [--keep DIR]"""
import argparse
import csv
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tools"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import evaluate_models  # noqa: E402
from bench_cut_chains import model_residues, torn_bonds  # noqa: E402
from eval_long_segments import uncovered_runs  # noqa: E402

POSITIONS = ("N end", "C end", "middle")


def crc(name):
    return zlib.crc32(name.encode())


def sample(data, args):
    with open(os.path.join(data, "pdb-nr70-pairs", "pairs.tsv")) as f:
        rows = [r for r in csv.DictReader(f, delimiter="\t") if not evaluate_models.held_back(r["pair"])]
    rows.sort(key=lambda r: crc(r["pair"]))
    pir = lambda r: os.path.join(data, "pdb-nr70-pairs", "alignments", r["pair"] + ".pir")
    pairs = [r for r in rows if args.low <= float(r["seq_identity"]) <= args.high and
             80 <= int(r["target_length"]) <= 250 and max(uncovered_runs(pir(r)), default=0) <= 10]
    pairs = evaluate_models.components_first(pairs, lambda r: r["component"])[:args.pairs]
    used = {r["component"] for r in pairs}
    domains = [r for r in rows if 120 <= int(r["target_length"]) <= 200 and r["component"] not in used]
    domains = evaluate_models.components_first(domains, lambda r: r["component"])[:len(pairs)]
    extra = []
    for r in domains:
        seq = evaluate_models.read_pir(pir(r))[0][2]
        extra.append("".join(c for c in seq if c not in "-/*"))
    return pairs, extra


def fused_rows(tseq, mseq, extra, position):
    """The rows with the extra domain (target row) against gaps (template
    row), and per target residue of the fusion whether it is one of the
    target's own."""
    gap = "-" * len(extra)
    if position == "N end":
        cut = 0
    elif position == "C end":
        cut = len(tseq)
    else:
        # Between two covered residues nearest the middle of the row.
        cols = [c for c in range(len(tseq) - 1) if tseq[c] not in "-/" and mseq[c] not in "-/" and
                tseq[c + 1] not in "-/" and mseq[c + 1] not in "-/"]
        cut = min(cols, key=lambda c: abs(c - len(tseq) // 2)) + 1
    t = tseq[:cut] + extra + tseq[cut:]
    m = mseq[:cut] + gap + mseq[cut:]
    own = []
    for c, x in enumerate(t):
        if x not in "-/":
            own.append(not (cut <= c < cut + len(extra)))
    return t, m, own


def model(program, pir, code, data, pair, work, seed, fast):
    cmd = [program, pir, code, "--atom-dir", os.path.join(data, pair["target_folder"]), "--atom-dir",
           os.path.join(data, pair["template_folder"]), "--out-dir", work, "--seed", str(seed)]
    if fast:
        cmd.append("--fast")
    r = subprocess.run(cmd, capture_output=True, text=True)
    path = os.path.join(work, code + ".0001.pdb")
    return path if os.path.exists(path) else None, r.returncode


def own_gdt(path, own, native, work, tag):
    """GDT-HA (%) of the model's own residues against the target's C-alpha
    atoms (native: one per own residue, None where the structure lacks it)."""
    res = model_residues(path)
    ca = [atoms.get("CA") for (_, atoms), o in zip(res, own) if o]
    m, n = os.path.join(work, tag + ".m.pdb"), os.path.join(work, tag + ".n.pdb")
    evaluate_models.write_ca(m, [x if native[i] is not None else None for i, x in enumerate(ca)])
    evaluate_models.write_ca(n, native)
    return 100 * evaluate_models.tmscore(m, n)[1], len(torn_bonds(res))


def one(args, data, program, pair, extra, position, seed, base_dir):
    entries = evaluate_models.read_pir(os.path.join(data, "pdb-nr70-pairs", "alignments", pair["pair"] + ".pir"))
    (tcode, tfields, tseq), (mcode, mfields, mseq) = entries[0], entries[1]
    tpath = os.path.join(data, pair["target_folder"], pair["target"] + ".pdb.gz")
    native = [r[1] for r in evaluate_models.chain_residues(tpath, tfields[3], tfields[2].strip(), tfields[4].strip())]
    out = {}
    for kind in ("plain", "fused"):
        work = os.path.join(base_dir, f"{os.path.basename(program)}.{pair['pair']}.{kind}.{seed}")
        os.makedirs(work, exist_ok=True)
        if kind == "plain":
            t, m, own = tseq, mseq, [True] * sum(1 for c in tseq if c not in "-/")
        else:
            t, m, own = fused_rows(tseq, mseq, extra, position)
        pir = os.path.join(work, "pair.pir")
        with open(pir, "w") as f:
            f.write(f">P1;{tcode}\nsequence:{tcode}::::::::\n{t}*\n\n>P1;{mcode}\n{':'.join(mfields)}\n{m}*\n")
        path, status = model(program, pir, tcode, data, pair, work, seed, args.fast)
        if path is None or len(native) != sum(own):
            return None
        out[kind] = own_gdt(path, own, native, work, kind)
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--base")
    ap.add_argument("--pairs", type=int, default=12)
    ap.add_argument("--seeds", default="1-3")
    ap.add_argument("--fast", action="store_true")
    ap.add_argument("--low", type=float, default=0.30)
    ap.add_argument("--high", type=float, default=0.55)
    ap.add_argument("--jobs", type=int, default=2)
    ap.add_argument("--keep")
    args = ap.parse_args()
    data = evaluate_models.shared_data_with_tmscore(ROOT)
    a, _, b = args.seeds.partition("-")
    seeds = list(range(int(a), int(b or a) + 1))
    pairs, extras = sample(data, args)
    programs = [p for p in (args.program, args.base) if p]
    work = args.keep or tempfile.mkdtemp(prefix="eval_fusions_")
    jobs = [(p, i, s) for p in programs for i in range(len(pairs)) for s in seeds]
    with ThreadPoolExecutor(args.jobs) as ex:
        done = list(ex.map(lambda j: one(args, data, j[0], pairs[j[1]], extras[j[1]], POSITIONS[j[1] % 3], j[2], work),
                           jobs))
    results = {}
    for (p, i, s), r in zip(jobs, done):
        results.setdefault((p, i), []).append(r)
    summary = {}
    for i, pair in enumerate(pairs):
        text = f"{pair['pair']} ({float(pair['seq_identity']) * 100:.0f}%, {POSITIONS[i % 3]}, {len(extras[i])} more)"
        for p in programs:
            rs = [r for r in results[(p, i)] if r]
            if not rs:
                text += f"; {os.path.basename(p)}: no model"
                continue
            loss = statistics.mean(r["plain"][0] - r["fused"][0] for r in rs)
            torn = sum(r["fused"][1] > 0 for r in rs)
            summary.setdefault(p, []).append((loss, torn))
            text += (f"; {p}: plain {statistics.mean(r['plain'][0] for r in rs):.2f}, fused "
                     f"{statistics.mean(r['fused'][0] for r in rs):.2f}, loss {loss:+.2f}, torn {torn}")
        print(text, flush=True)
    print()
    for p in programs:
        losses = [x for x, _ in summary.get(p, [])]
        if losses:
            print(f"{p}: {len(losses)} fusions, loss of the target's own residues mean {statistics.mean(losses):+.2f}, "
                  f"largest {max(losses):+.2f}, smallest {min(losses):+.2f} GDT-HA; fused models torn "
                  f"{sum(t for _, t in summary[p])} of {len(losses) * len(seeds)}")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
