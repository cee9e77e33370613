#!/usr/bin/python3
"""Independent numpy computation of the pseudocount PSSM of a small profile
under the three weighting schemes, written to tests/data/pssm_reference.txt
(one block per scheme: the scheme's name, then one line of 20 integers per
position). Run from the project root; the unit test compares the library's
tables with the file."""
import numpy as np

ORDER = "ACDEFGHIKLMNPQRSTVWY"
MEMBERS = ["ACDEF-GH", "ACDEW-GH", "SCDKF--H", "-CNEF-GY", "AC-EFAGH"]
BG = np.array([0.074, 0.025, 0.054, 0.054, 0.047, 0.074, 0.026, 0.068, 0.058, 0.099,
               0.025, 0.045, 0.039, 0.034, 0.052, 0.057, 0.051, 0.073, 0.013, 0.032])
LAMBDA, IOFF = 0.3, 2


def irr():
    m = np.zeros((21, 21), dtype=int)
    for a in range(1, 22):
        for b in range(1, 22):
            m[a - 1, b - 1] = 4 if a == b else (a + b) % 5 - 2
    return m


def types():
    # 1..20 standard, 21 gap; t[i, j] position i, member j
    return np.array([[ORDER.index(c) + 1 if c != "-" else 21 for c in s] for s in MEMBERS]).T


def window(t, group):
    npos = t.shape[0]
    ibeg, iend = 0, npos
    for c in group:
        std = np.nonzero(t[:, c] <= 20)[0]
        if len(std):
            ibeg = max(ibeg, std[0] + 1)
            iend = min(iend, std[-1] + 1)
    return ibeg, iend


def hh0(t):
    npos, nseq = t.shape
    cnt = np.array([[np.sum(t[i] == a) for a in range(1, 22)] for i in range(npos)])
    nd = np.array([np.sum(cnt[i, :20] > 0) for i in range(npos)])
    raw = np.zeros(nseq)
    for j in range(nseq):
        for i in range(npos):
            if t[i, j] <= 20:
                raw[j] += 1.0 / (cnt[i, t[i, j] - 1] * nd[i])
    w = raw / raw.sum()
    f = np.zeros((npos, 20))
    for i in range(npos):
        for j in range(nseq):
            if t[i, j] <= 20:
                f[i, t[i, j] - 1] += w[j]
    return f / w.sum(), nd


def hh1_or_psic(t, psic):
    npos, nseq = t.shape
    w = np.zeros((npos, nseq))
    for i in range(npos):
        keys = sorted(set(int(x) for x in t[i] if x <= 20)) if psic else [None]
        for a in keys:
            group = [j for j in range(nseq) if (t[i, j] == a if psic else t[i, j] <= 20)]
            if not group:
                continue
            ibeg, iend = window(t, group)
            ps = range(ibeg - 1, iend)
            cnt = {p: {b: sum(1 for c in group if t[p, c] == b) for b in range(1, 22)} for p in ps}
            ndiff = {p: sum(1 for b in range(1, 22) if cnt[p][b] > 0) for p in ps}
            if psic:
                mean = sum(ndiff[p] for p in ps) / (iend - ibeg + 1)
                neff = np.log(1 - mean / 20) / np.log(0.95)
                for c in group:
                    w[i, c] = neff / len(group)
            else:
                for c in group:
                    w[i, c] = sum(1.0 / (ndiff[p] * cnt[p][t[p, c]]) for p in ps) / (iend - ibeg + 1)
    f = np.zeros((npos, 20))
    for i in range(npos):
        for j in range(nseq):
            if t[i, j] <= 20:
                f[i, t[i, j] - 1] += w[i, j]
    nd = np.array([len(set(int(x) for x in t[i] if x <= 20)) for i in range(npos)])
    return f, nd


def pssm(f, nd):
    m = irr()
    e = np.exp(LAMBDA * (m[:20, :20] + IOFF))
    out = np.zeros((f.shape[0], 20), dtype=int)
    for i in range(f.shape[0]):
        if nd[i] == 0:
            out[i, :] = -IOFF
            continue
        alpha, beta = nd[i] - 1.0, 10.0
        for j in range(20):
            g = np.sum(f[i] * BG[j] * e[j])
            q = (alpha * f[i, j] + beta * g) / (alpha + beta)
            s = np.log(q / BG[j]) / LAMBDA
            out[i, j] = int(np.sign(s) * np.floor(abs(s) + 0.5)) - IOFF
    return out


def main():
    t = types()
    with open("tests/data/pssm_reference.txt", "w") as fh:
        for name, (f, nd) in (("HH0", hh0(t)), ("HH1", hh1_or_psic(t, False)), ("PSIC", hh1_or_psic(t, True))):
            fh.write(name + "\n")
            for row in pssm(f, nd):
                fh.write(" ".join(str(v) for v in row) + "\n")


if __name__ == "__main__":
    main()
