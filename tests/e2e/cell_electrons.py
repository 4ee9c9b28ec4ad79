#!/usr/bin/env python3
"""The electrons a multipolar model puts in its unit cell, by density kind, computed independently of
the program: every atom's core electrons (the CORE line of its species in the atomic tables file),
Pval and P00 (and the neutral valence count of the VALE line for the deformation density), weighted
Q/MUL, times the number of distinct operations of the space group: the operator lines, their
inverted copies under CENT and the copies of the lattice's centring vectors, an operation that
another gives up to a lattice translation counted once.

Usage: cell_electrons.py model.par kelpo.tab
Prints the counts of the total, valence and deformation densities: "TOT VAL DEF".
"""
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from par_model import CENTRING, read_model  # noqa: E402


def species_electrons(path):
    """{species: (core electrons, neutral valence count)} from the CORE and VALE lines."""
    table, name = {}, None
    for line in open(path).read().splitlines():
        words = line.split("!")[0].split()
        if not words:
            continue
        if words[0] == "CHEM":
            name = words[1]
            table[name] = [0.0, 0.0]
        elif words[0] == "CORE" and name:
            table[name][0] = sum(float(n) for n in re.findall(r"\d[spdf](\d+)", " ".join(words)))
        elif words[0] == "VALE" and name:
            table[name][1] = float(words[1])
    return table


def distinct_operations(path, ops):
    """The operations of the list, centring copies added, that differ beyond a lattice translation."""
    letter = next(line.split()[2] for line in open(path) if line.split()[:1] == ["SYMM"])
    full = list(ops) + [(r, t + np.array(v)) for v in CENTRING[letter] for r, t in ops]
    kept = []
    for r, t in full:
        d = [np.abs((t - t2) - np.round(t - t2)).max() for r2, t2 in kept if np.array_equal(r, r2)]
        if not any(x < 1e-9 for x in d):
            kept.append((r, t))
    return len(kept)


def populations(path):
    """Pval and P00 of every atom, in file order: the first two numbers of its population line."""
    lines = open(path).read().splitlines()
    found = []
    for k, line in enumerate(lines):
        if line.split()[:1] == ["ATOM"]:
            values = lines[k + 3].split()
            found.append((float(values[0]), float(values[1])))
    return found


def main():
    par, tab = sys.argv[1], sys.argv[2]
    _, ops, atoms = read_model(par)
    species = species_electrons(tab)
    n = distinct_operations(par, ops)
    tot = val = dfm = 0.0
    for atom, (pval, p00) in zip(atoms, populations(par)):
        core, nval = species[atom["chem"]]
        w = atom["q"] / (atom["mul"] or 1.0)
        tot += w * (core + pval + p00)
        val += w * (pval + p00)
        dfm += w * (pval - nval + p00)
    print("%.6f %.6f %.6f" % (n * tot, n * val, n * dfm))


if __name__ == "__main__":
    main()
