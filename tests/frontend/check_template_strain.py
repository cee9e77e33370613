#!/usr/bin/env python3
"""A model of several templates that differ a little everywhere has its bond
angles no more strained than a model of one of them.

Fixture: chain A of tests/data/3c0c.pdb.gz (63 residues) as four templates
of its own sequence, each the chain bent by a smooth field of its own (three
plane waves of 18 A, 1 A amplitude, from a fixed random generator), as
homologues differ in the placement of their residues without a fault of
their own. Their C-alpha distances under 15 A differ by 2 A (median of
the largest difference between two templates), and a target made of all
four pulls each residue a little off its bond angles. The bond-angle RMSD
of the four-template model against the equilibrium values of the
installation's heavy-atom parameters (tools/check_model_stereo.py, which
reads the model file alone) must be no more than that of the model of the
first template alone.

usage: check_template_strain.py PROGRAM ROOT"""
import math
import os
import random
import sys
import tempfile

from chain_fixture import finish, model_from_templates, read_chain, sequence

TEMPLATES = 4
WAVES = 3
WAVELENGTH = 18.0   # A
AMPLITUDE = 1.0     # A
TOLERANCE = 0.05    # degrees


def bend(seed):
    """A move of every atom by a smooth field of WAVES plane waves."""
    rng = random.Random(seed)
    waves = []
    for _ in range(WAVES):
        k = [rng.gauss(0, 1) for _ in range(3)]
        a = [rng.gauss(0, 1) for _ in range(3)]
        nk, na = math.hypot(*k), math.hypot(*a)
        waves.append(([c / nk * 2 * math.pi / WAVELENGTH for c in k], [c / na * AMPLITUDE for c in a],
                      rng.uniform(0, 2 * math.pi)))

    def move(v, k, name):
        out = list(v)
        for kv, av, phase in waves:
            f = math.sin(sum(kv[i] * v[i] for i in range(3)) + phase)
            out = [out[i] + av[i] * f for i in range(3)]
        return out
    return move


def main():
    program, root = sys.argv[1], sys.argv[2]
    sys.path.insert(0, os.path.join(root, "tools"))
    import check_model_stereo as stereo
    lib = stereo.library()
    atoms = read_chain(os.path.join(root, "tests", "data", "3c0c.pdb.gz"))
    seq = sequence(atoms)
    first, last = atoms[0][0][22:27].strip(), atoms[-1][0][22:27].strip()
    templates = [(f"t{t + 1}", bend(100 + t), set(), seq) for t in range(TEMPLATES)]
    failures, rmsd = [], {}
    for label, chosen in (("one template", templates[:1]), ("four templates", templates)):
        with tempfile.TemporaryDirectory() as work:
            _, proc = model_from_templates(program, work, atoms, seq, chosen, first, last)
            if proc.returncode != 0:
                print(proc.stderr[-3000:])
                failures.append(f"{label}: the run ended with status {proc.returncode}")
                continue
            _, text, bonds, angles, close = stereo.check(os.path.join(work, "target.0001.pdb"), lib, seq)
            print(f"{label}: {text}")
            rmsd[label] = angles
            if close:
                failures.append(f"{label}: {close} heavy-atom pairs under 2.2 A")
    if len(rmsd) == 2 and not rmsd["four templates"] <= rmsd["one template"] + TOLERANCE:
        failures.append(f"the four-template model's bond-angle RMSD {rmsd['four templates']:.2f} degrees, "
                        f"the single template's {rmsd['one template']:.2f}")
    return finish(failures)


if __name__ == "__main__":
    sys.exit(main())
